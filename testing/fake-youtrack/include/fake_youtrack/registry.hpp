#pragma once
// A loopback fake of the package registry that publishes tolv builds.
//
//   fake_youtrack::FakeRegistry registry;
//   registry.publish("tolv-linux-x86_64", {.bytes = data, .sidecar = FakeRegistry::gnu_sidecar(data, name),
//                                          .last_modified = FakeRegistry::http_date(epoch_seconds)});
//   ... run `tolv version update --url <registry.base_url()>` ...
//   registry.requests();   // "HEAD /api/packages/quorvik/generic/tolvane/latest/tolv-linux-x86_64", ...
//
// Files are served at <base>/<version>/<asset> and their checksums at the same URL plus
// ".sha256". It also answers requests sent to it as an HTTP proxy (absolute URLs in the
// request line), whatever host they name, so a build with another registry host can be
// pointed at it through HTTP_PROXY.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_youtrack {

struct ReleaseAsset {
    std::string bytes;
    // Text served at "<asset URL>.sha256"; none: that URL answers 404.
    std::optional<std::string> sidecar;
    // Value of the Last-Modified header of the asset; none: no such header.
    std::optional<std::string> last_modified;
    // Status of the asset's GET and HEAD.
    int status = 200;
    // Announce the whole length but send only the first half, then close the connection.
    bool truncated = false;
};

class FakeRegistry {
public:
    // Path of the package on the registry.
    static constexpr std::string_view package_path = "/api/packages/quorvik/generic/tolvane";

    FakeRegistry();
    ~FakeRegistry();
    FakeRegistry(const FakeRegistry&) = delete;
    FakeRegistry& operator=(const FakeRegistry&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/api/packages/quorvik/generic/tolvane"
    std::string base_url() const;
    // "http://127.0.0.1:<port>", for HTTP_PROXY.
    std::string origin() const;

    // Serves `asset` at <base>/<version>/<name>, replacing what was there.
    void publish(const std::string& name, ReleaseAsset asset, const std::string& version = "latest");

    // Answers <base>/<path> (say "latest/tolv-linux-x86_64.sha256") with "302 Found" to
    // `location`, in place of what is published there.
    void redirect(const std::string& path, const std::string& location);

    // "METHOD /path" of every request so far, in order (absolute request URLs reduced to their path).
    std::vector<std::string> requests() const;

    // Stops listening; idempotent. Afterwards the port refuses.
    void stop();

    // Checksum files in the two common layouts.
    static std::string sha256_hex(std::string_view bytes);
    static std::string gnu_sidecar(std::string_view bytes, std::string_view name);  // "<hex>  name\n"
    static std::string bsd_sidecar(std::string_view bytes, std::string_view name);  // "SHA256 (name) = <hex>\n"
    // "Wed, 01 Jan 2025 00:00:00 GMT"
    static std::string http_date(std::int64_t epoch_seconds);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace fake_youtrack
