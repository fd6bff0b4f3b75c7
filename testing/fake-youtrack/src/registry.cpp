#include "fake_youtrack/registry.hpp"

#include <httplib.h>
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace fake_youtrack {

// The mutex guards files, redirects, requests and stopped, which the handler thread and the test
// thread share. listener_done lets the constructor stop waiting if listen_after_bind returns
// without ever running.
struct FakeRegistry::Impl {
    httplib::Server http;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, ReleaseAsset> files;  // by path below the package, "latest/tolv-linux-x86_64"
    std::map<std::string, std::string> redirects;  // Location by path below the package
    std::vector<std::string> requests;
    bool stopped = false;
    std::atomic<bool> listener_done{false};
};

namespace {

// The request's path, also when it came as an absolute URL through a proxy.
std::string path_of(const httplib::Request& req) {
    std::string path = req.path;
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0) {
        const auto start = path.find("://") + 3;
        const auto slash = path.find('/', start);
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    return path;
}

}  // namespace

FakeRegistry::FakeRegistry() : impl_(std::make_unique<Impl>()) {
    // The lookup happens under the lock, and the asset is copied out. The response is then built
    // after the lock is released, so publish() and requests() are not held up by it.
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = path_of(req);
        std::optional<ReleaseAsset> asset;
        std::optional<std::string> location;
        bool sidecar = false;
        {
            std::lock_guard lock(impl_->mutex);
            // Every request is logged, including those outside the package prefix and those that
            // end in 404. The method is logged too, so HEAD and GET show up as separate entries.
            impl_->requests.push_back(req.method + " " + path);
            const std::string prefix = std::string(package_path) + "/";
            if (path.rfind(prefix, 0) == 0) {
                std::string rest = path.substr(prefix.size());
                // A redirect takes precedence over a published file at the same path.
                if (auto to = impl_->redirects.find(rest); to != impl_->redirects.end()) {
                    location = to->second;
                } else if (auto it = impl_->files.find(rest); it != impl_->files.end()) {
                    asset = it->second;
                } else if (rest.size() > 7 && rest.ends_with(".sha256")) {
                    rest.resize(rest.size() - 7);
                    if (auto it2 = impl_->files.find(rest); it2 != impl_->files.end()) {
                        asset = it2->second;
                        sidecar = true;
                    }
                }
            }
        }
        if (location) {
            res.status = 302;
            res.set_header("Location", *location);
            return;
        }
        // Asking for the sidecar of a file published without one gives the same 404 as a missing
        // file.
        if (!asset || (sidecar && !asset->sidecar)) {
            res.status = 404;
            res.set_content("{\"errors\":[{\"message\":\"package file does not exist\"}]}", "application/json");
            return;
        }
        if (sidecar) {
            res.status = 200;
            res.set_content(*asset->sidecar, "text/plain; charset=utf-8");
            return;
        }
        // The published status applies to the main file, so a test can serve an error code with
        // any body.
        res.status = asset->status;
        if (asset->last_modified) res.set_header("Last-Modified", *asset->last_modified);
        // A truncated asset announces its full length but sends only the first half. For 10 bytes,
        // Content-Length is 10 and 5 bytes go out before the provider fails. HEAD falls through to
        // set_content, so it reports the same full length.
        if (asset->truncated && req.method != "HEAD") {
            auto half = std::make_shared<std::string>(asset->bytes.substr(0, asset->bytes.size() / 2));
            // Failing the provider after the first part makes httplib close the connection.
            res.set_content_provider(asset->bytes.size(), "application/octet-stream",
                                     [half](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Assets of 0 or 1 byte have an empty half, so nothing is
                                         // written before the provider fails.
                                         if (offset == 0 && !half->empty()) sink.write(half->data(), half->size());
                                         return false;
                                     });
            return;
        }
        res.set_content(asset->bytes, "application/octet-stream");
    };
    // The character class matches any path, newlines included, so this single GET handler serves
    // every request.
    const std::string any = "[\\s\\S]*";
    impl_->http.Get(any, serve);
    // Binding to port 0 lets the system pick a free port. A value of zero or below means the bind
    // failed.
    port_ = impl_->http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fake registry: cannot bind 127.0.0.1");
    impl_->thread = std::thread([this] {
        impl_->http.listen_after_bind();
        impl_->listener_done = true;
    });
    while (!impl_->http.is_running() && !impl_->listener_done) std::this_thread::yield();
}

FakeRegistry::~FakeRegistry() { stop(); }

// Only the first call gets past the flag. httplib's stop and the join run outside the lock,
// because the handler thread takes that same mutex.
void FakeRegistry::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped) return;
        impl_->stopped = true;
    }
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeRegistry::origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

std::string FakeRegistry::base_url() const { return origin() + std::string(package_path); }

void FakeRegistry::publish(const std::string& name, ReleaseAsset asset, const std::string& version) {
    std::lock_guard lock(impl_->mutex);
    // Keys join version and name, for example "latest/tolv-linux-x86_64". Publishing the same pair
    // again replaces the earlier asset.
    impl_->files[version + "/" + name] = std::move(asset);
}

void FakeRegistry::redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(impl_->mutex);
    // The path is relative to the package, in the same form as the keys in `files`. Setting it
    // again replaces the earlier location.
    impl_->redirects[path] = location;
}

std::vector<std::string> FakeRegistry::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

// Computed here, apart from tolv's own SHA-256: the registry is the oracle of tolv's check.
std::string FakeRegistry::sha256_hex(std::string_view bytes) {
#ifdef _WIN32
    // The 32-byte digest and the fixed length are the size of a SHA-256 hash.
    unsigned char digest[32];
    const unsigned int length = sizeof digest;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most 4 GiB at a time.
    for (std::string_view rest = bytes; ok && !rest.empty();) {
        // Each call hashes at most 0x40000000 bytes (1 GiB), which is safely below ULONG's limit.
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(rest.size(), 0x40000000));
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())), n, 0));
        rest.remove_prefix(n);
    }
    // `ok` is chained so the hash is finished only if every earlier call succeeded. Both handles
    // are released either way before the error is thrown.
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, length, 0));
    if (hash) ::BCryptDestroyHash(hash);
    if (algorithm) ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) throw std::runtime_error("fake registry: SHA-256 through BCrypt failed");
#else
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256, EVP_Digest sets `length` to 32.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
#endif
    std::string out;
    // Each byte becomes two lowercase hex digits, so the result is 64 characters long.
    for (unsigned int k = 0; k < length; ++k) out += fmt::format("{:02x}", digest[k]);
    return out;
}

std::string FakeRegistry::gnu_sidecar(std::string_view bytes, std::string_view name) {
    // GNU coreutils form: the hex digest, two spaces, the file name and a newline.
    return fmt::format("{}  {}\n", sha256_hex(bytes), name);
}

std::string FakeRegistry::bsd_sidecar(std::string_view bytes, std::string_view name) {
    // BSD form: "SHA256 (name) = digest" followed by a newline.
    return fmt::format("SHA256 ({}) = {}\n", name, sha256_hex(bytes));
}

// Formats a time as the fixed GMT form used in HTTP headers. For example, 0 gives "Thu, 01 Jan
// 1970 00:00:00 GMT".
std::string FakeRegistry::http_date(std::int64_t epoch_seconds) {
    const std::time_t t = static_cast<std::time_t>(epoch_seconds);
    std::tm tm{};
#ifdef _WIN32
    // gmtime_s takes the output first and the time second, the reverse of gmtime_r.
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_year counts from 1900, and tm_wday and tm_mon are zero-based, which matches the two name
    // tables.
    return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", days[tm.tm_wday], tm.tm_mday, months[tm.tm_mon],
                       tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace fake_youtrack
