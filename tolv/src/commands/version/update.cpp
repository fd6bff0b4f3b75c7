#include "commands/version/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "commands/context.hpp"
#include "commands/version/freshness.hpp"
#include "platform/process.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/log.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::version::update {

namespace fs = std::filesystem;
using youtrack_client::Error;

namespace {

[[noreturn]] void throw_context_os(std::string context, int err) {
    throw Error(std::move(context), std::make_exception_ptr(platform::os_error(err)));
}

}  // namespace

void check_writable(const fs::path& dir) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const fs::path probe = dir / fmt::format(".tolv-update-probe-{}-{}", ::getpid(), nanos < 0 ? 0 : nanos);
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM) {
            throw Error(fmt::format("permission denied: cannot write to {}. Re-run from an Administrator prompt, or move "
                                    "the binary to a directory you own (e.g. `~/.local/bin/tolv`).",
                                    dir.string()));
        }
        throw_context_os(fmt::format("probe write access for {}", dir.string()), err);
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

std::optional<std::string> first_hex_64(std::string_view text) {
    // Skip leading white space, then take the word up to the next white space.
    std::size_t i = 0;
    auto space_at = [&](std::size_t at) -> std::size_t {
        const auto cp = youtrack_client::decode_utf8(text.substr(at));
        if (!cp) return 0;
        return youtrack_client::is_unicode_whitespace(cp->value) ? cp->length : 0;
    };
    while (i < text.size()) {
        const std::size_t n = space_at(i);
        if (n == 0) break;
        i += n;
    }
    const std::size_t start = i;
    while (i < text.size()) {
        if (space_at(i) != 0) break;
        ++i;
    }
    const std::string word = youtrack_client::ascii_lower(text.substr(start, i - start));
    if (word.size() != 64) return std::nullopt;
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return word;
}

std::optional<std::string> parse_sha256_sidecar(std::string_view text) {
    if (const auto eq = text.rfind('='); eq != std::string_view::npos) {
        if (auto digest = first_hex_64(youtrack_client::trim_unicode(text.substr(eq + 1)))) return digest;
    }
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto digest = first_hex_64(youtrack_client::trim_unicode(line))) return digest;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return std::nullopt;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw Error("SHA-256 is not available");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int k = 0; k < length; ++k) {
        out += hex[digest[k] >> 4];
        out += hex[digest[k] & 0xF];
    }
    return out;
}

std::string verify_installed_binary(const fs::path& path) {
    const platform::Captured run = youtrack_client::with_context(
        fmt::format("spawn {} --version", path.string()), [&] { return platform::run_captured(path, {"--version"}); });
    if (!run.success()) {
        const std::string err(youtrack_client::trim_unicode(youtrack_client::utf8_lossy(run.err)));
        throw Error(fmt::format("{} --version exited with {}: {}", path.string(), run.status_text(),
                                err.empty() ? "no stderr" : err));
    }
    std::string out(youtrack_client::trim_unicode(youtrack_client::utf8_lossy(run.out)));
    if (out.empty())
        throw Error(fmt::format("{} --version produced no output (expected the version banner)", path.string()));
    return out;
}

fs::path staging_path(const fs::path& executable) {
    fs::path staged = executable;
    staged.replace_extension("new");
    return staged;
}


namespace {

constexpr std::string_view kLogTarget = "tolv::commands::version::update";

std::string chain_on_one_line(const std::exception& e) {
    std::string out;
    for (const auto& m : youtrack_client::error_chain(e)) out += (out.empty() ? "" : ": ") + m;
    return out;
}

// Updates are code this program will run, and the checksum comes from the same origin as the
// file: over plain HTTP both could be swapped in transit, so only loopback may use it.
void require_safe_transport(const std::string& url) {
    const auto sep = url.find("://");
    const std::string scheme = youtrack_client::ascii_lower(url.substr(0, sep == std::string::npos ? 0 : sep));
    if (scheme != "http") return;
    std::string_view rest = std::string_view(url).substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host = rest;
    if (host.starts_with("[")) {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    const std::string h = youtrack_client::ascii_lower(host);
    if (h == "localhost" || h == "[::1]" || h.starts_with("127.")) return;
    throw Error(fmt::format("refusing to download an update over plain HTTP from {}; use an https:// URL", url));
}

youtrack_client::http::Response fetch(Context& ctx, const std::string& url) {
    youtrack_client::http::Request request;
    request.url = url;
    request.env = &ctx.env();
    return youtrack_client::with_context(fmt::format("GET {}", url), [&] { return youtrack_client::http::send(request); });
}

std::string download(Context& ctx, const std::string& url) {
    auto response = fetch(ctx, url);
    if (const auto kind = youtrack_client::http::classify_status(response.status);
        kind == youtrack_client::http::StatusClass::ClientError || kind == youtrack_client::http::StatusClass::ServerError) {
        throw Error(fmt::format("download {}", url),
                    std::make_exception_ptr(Error(fmt::format("HTTP {} from {}", youtrack_client::http::status_text(response.status), url))));
    }
    if (response.body_error)
        throw Error(fmt::format("read body from {}", url), std::make_exception_ptr(Error(*response.body_error)));
    return std::move(response.body);
}

void verify_checksum(Context& ctx, const std::string& sidecar_url, std::string_view bytes) {
    const auto response = fetch(ctx, sidecar_url);
    if (youtrack_client::http::classify_status(response.status) != youtrack_client::http::StatusClass::Success)
        throw Error(fmt::format("no checksum sidecar at {} (HTTP {})", sidecar_url,
                                youtrack_client::http::status_text(response.status)));
    if (response.body_error)
        throw Error(fmt::format("read body from {}", sidecar_url), std::make_exception_ptr(Error(*response.body_error)));
    const std::string text = youtrack_client::utf8_lossy(response.body);
    const auto expected = parse_sha256_sidecar(text);
    if (!expected)
        throw Error(fmt::format("sidecar at {} did not contain a SHA-256 digest: {}", sidecar_url,
                                youtrack_client::trim_unicode(text)));
    const std::string actual = sha256_hex(bytes);
    if (actual != *expected)
        throw Error(fmt::format("checksum mismatch: expected {} (from {}), got {}. Refusing to install. Re-run `tolv "
                                "version update` later, or fetch the binary manually.",
                                *expected, sidecar_url, actual));
    youtrack_client::log::debug(kLogTarget, fmt::format("checksum verified: {}", actual));
}

// Writes the verified download beside the executable, with the executable's permissions, and
// flushes it to disk. A failed write removes what it left.
void write_staging(const fs::path& staging, std::string_view bytes, mode_t mode) {
    try {
        ::unlink(staging.c_str());
        const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        if (fd < 0) throw platform::os_error(errno);
        int err = 0;
        std::string_view left = bytes;
        while (!left.empty() && err == 0) {
            const ssize_t n = ::write(fd, left.data(), left.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            else left.remove_prefix(static_cast<std::size_t>(n));
        }
        if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err != 0) {
            ::unlink(staging.c_str());
            throw platform::os_error(err);
        }
    } catch (...) {
        youtrack_client::rethrow_with_context(fmt::format("write {}", staging.string()));
    }
}

}  // namespace

void run(Context& ctx, const cli::UpdateArgs& args) {
    const std::string base = args.url && !youtrack_client::trim_unicode(*args.url).empty() ? *args.url : builtin_base_url();
    const std::string url = build_download_url(base, asset_name(base));
    require_safe_transport(url);

    const fs::path exe = youtrack_client::with_context("locate current binary", [] { return platform::current_executable(); });
    if (!exe.has_parent_path() || exe.parent_path().empty())
        throw Error(fmt::format("current binary {} has no parent dir", exe.string()));
    const fs::path dir = exe.parent_path();
    check_writable(dir);

    ctx.line(fmt::format("Updating from {}", url));
    if (args.dry_run) {
        ctx.line("(dry-run) would download and replace the running binary");
        return;
    }

    if (!args.force) {
        try {
            const RemoteFreshness freshness = fetch_remote_freshness(url, &ctx.env());
            if (freshness.remote_stamp && !freshness.remote_is_newer) {
                ctx.line(fmt::format("Already up to date (built {}). Pass `--force` to reinstall anyway.", build_stamp()));
                return;
            }
        } catch (const std::exception& e) {
            youtrack_client::log::debug(kLogTarget,
                                        fmt::format("freshness check failed, continuing with download: {}", chain_on_one_line(e)));
        }
    }

    const std::string bytes = download(ctx, url);
    verify_checksum(ctx, url + ".sha256", bytes);

    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0)
        throw Error("locate current binary", std::make_exception_ptr(platform::os_error(errno)));
    const fs::path staging = staging_path(exe);
    write_staging(staging, bytes, st.st_mode & 0777);

    // The staged file runs once before it replaces anything: a build that does not start on
    // this machine must not take the place of one that does.
    std::string banner_of_new;
    try {
        banner_of_new = youtrack_client::with_context(fmt::format("smoke test of the new binary at {}", staging.string()),
                                                      [&] { return verify_installed_binary(staging); });
    } catch (...) {
        ::unlink(staging.c_str());
        throw;
    }

    if (::rename(staging.c_str(), exe.c_str()) != 0) {
        const int err = errno;
        throw Error(fmt::format("swap {} into place at {}", staging.string(), exe.string()),
                    std::make_exception_ptr(platform::os_error(err)));
    }

    std::string_view shown = banner_of_new;
    if (shown.starts_with("tolv ")) shown.remove_prefix(5);
    ctx.line(fmt::format("Updated {}", exe.string()));
    ctx.line(fmt::format("  from: {}", banner()));
    ctx.line(fmt::format("  to:   {}", shown));
}

}  // namespace tolv::commands::version::update
