#include "commands/version/update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/process.hpp"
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

}  // namespace tolv::commands::version::update
