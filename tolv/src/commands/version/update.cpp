#include "commands/version/version.hpp"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/process.hpp"
#include "platform/self_replace.hpp"
#include "platform/sha256.hpp"
#include "platform/signals.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/http.hpp"
#include "youtrack_client/log.hpp"
#include "youtrack_client/text.hpp"

namespace tolv::commands::version::update {

namespace fs = std::filesystem;
using youtrack_client::Error;

void check_writable(const fs::path& dir) {
    const auto failure = platform::probe_write_access(dir);
    if (!failure) return;
    if (failure->denied) {
        throw Error(fmt::format("permission denied: cannot write to {}. Re-run from an Administrator prompt, or move "
                                "the binary to a directory you own (e.g. `{}`).",
                                dir.string(), platform::owned_executable_example()));
    }
    throw Error(fmt::format("probe write access for {}", dir.string()), std::make_exception_ptr(failure->error));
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

namespace {

// "60 s", or "300 ms" for a limit of less than whole seconds.
std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{} s", limit.count() / 1000);
    return fmt::format("{} ms", limit.count());
}

}  // namespace

std::string verify_installed_binary(const fs::path& path, std::chrono::milliseconds limit) {
    const platform::Captured run = youtrack_client::with_context(
        fmt::format("spawn {} --version", path.string()), [&] { return platform::run_captured(path, {"--version"}, limit); });
    // Ended at the limit, its status is the one it was ended with: not its answer.
    if (run.timed_out)
        throw Error(fmt::format("{} --version did not finish within {} and was stopped", path.string(), duration_text(limit)));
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
    // An executable whose own extension is "new" would be its own staging file, which the
    // update removes when it fails: it gets a second "new" instead. Letter case is not looked
    // at, as file systems that ignore it would not.
    const fs::path extension = executable.extension();
    const auto& ext = extension.native();
    const auto is = [&](std::size_t at, char letter) { return ext[at] == letter || ext[at] == letter - 'a' + 'A'; };
    const bool already_new = ext.size() == 4 && ext[0] == '.' && is(1, 'n') && is(2, 'e') && is(3, 'w');
    fs::path staged = executable;
    if (already_new) staged += ".new";
    else staged.replace_extension("new");
    return staged;
}


namespace {

constexpr std::string_view kLogTarget = "tolv::commands::version::update";

std::string chain_on_one_line(const std::exception& e) {
    std::string out;
    for (const auto& m : youtrack_client::error_chain(e)) out += (out.empty() ? "" : ": ") + m;
    return out;
}

constexpr int kMaxRedirects = 10;

// Updates are code this program will run, and the checksum comes from the same place as the
// file: over plain HTTP both could be swapped in transit, so only loopback may use it. The URL
// is read as the request reads it, so the decision and the connection cannot disagree.
void require_safe_transport(const std::string& url) {
    if (youtrack_client::http::is_plain_http_off_loopback(url))
        throw Error(fmt::format("refusing to download an update over plain HTTP from {}; use an https:// URL", url));
}

// A GET that follows redirects only while they keep to the first URL's rule: a redirect within
// one origin keeps its scheme and host, every other hop is looked at here before it is taken.
youtrack_client::http::Response fetch(Context& ctx, const std::string& url) {
    return youtrack_client::with_context(fmt::format("GET {}", url), [&] {
        youtrack_client::http::Request request;
        request.url = url;
        request.env = &ctx.env();
        request.cross_origin_redirects = false;
        for (int hops = 0;; ++hops) {
            auto response = youtrack_client::http::send(request);
            if (!response.refused_redirect) return response;
            const std::string& next = *response.refused_redirect;
            if (youtrack_client::http::is_plain_http_off_loopback(next))
                throw Error(fmt::format("refusing to follow a redirect to plain HTTP at {}; an update comes only over https", next));
            if (hops == kMaxRedirects) throw Error(fmt::format("Maximum ({}) redirects followed", kMaxRedirects));
            request.url = next;
        }
    });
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
    const std::string actual = platform::sha256_hex(bytes);
    if (actual != *expected)
        throw Error(fmt::format("checksum mismatch: expected {} (from {}), got {}. Refusing to install. Re-run `tolv "
                                "version update` later, or fetch the binary manually.",
                                *expected, sidecar_url, actual));
    youtrack_client::log::debug(kLogTarget, fmt::format("checksum verified: {}", actual));
}

// Anything that already has the staging file's name (a build fetched by hand, a link to
// nowhere, what an update that was killed left) was not made by this run, and the update
// neither removes nor replaces it: it stops before anything is downloaded and says what to do.
void require_free_staging_name(const fs::path& staging) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(staging, ec).type();
    if (type == fs::file_type::not_found) return;
    if (ec)
        throw Error(fmt::format("look for {}", staging.string()),
                    std::make_exception_ptr(youtrack_client::os_error(ec.value())));
    throw Error(fmt::format("{} already exists beside the executable and was not made by this update; move it away or "
                            "remove it, then run `tolv version update` again",
                            staging.string()));
}

// Writes the verified download beside the executable, with the executable's permissions, and
// flushes it to disk, as a file that only this run made; `remove_on_interrupt` is set up for it
// in the same step. A failed write removes what it left.
void write_staging(const fs::path& staging, std::string_view bytes, fs::perms mode,
                   std::optional<platform::RemoveOnInterrupt>& remove_on_interrupt) {
    youtrack_client::with_context(fmt::format("write {}", staging.string()),
                                  [&] { platform::write_new_executable(staging, bytes, mode, remove_on_interrupt); });
}

// Removes what this run staged, and its interrupt clean-up with it in one step: the clean-up
// never outlives the file to find another one under its name.
void remove_staged(const fs::path& staging, std::optional<platform::RemoveOnInterrupt>& remove_on_interrupt) {
    const platform::DeferInterrupts removing;
    std::error_code ignored;
    fs::remove(staging, ignored);
    remove_on_interrupt.reset();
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

    // What the update does is its result, so quiet mode shows it too. The source is named
    // before anything is fetched, so that a failure below reads under it.
    ctx.report(ChangeReport().line(fmt::format("Updating from {}", url)).shown_when_quiet());
    if (args.dry_run) {
        ctx.report(ChangeReport().line("(dry-run) would download and replace the running binary").shown_when_quiet());
        return;
    }

    if (!args.force) {
        try {
            const RemoteFreshness freshness = fetch_remote_freshness(url, &ctx.env());
            if (freshness.remote_stamp && !freshness.remote_is_newer) {
                ctx.report(ChangeReport()
                               .line(fmt::format("Already up to date (built {}). Pass `--force` to reinstall anyway.", build_stamp()))
                               .shown_when_quiet());
                return;
            }
        } catch (const std::exception& e) {
            youtrack_client::log::debug(kLogTarget,
                                        fmt::format("freshness check failed, continuing with download: {}", chain_on_one_line(e)));
        }
    }

    const fs::path staging = staging_path(exe);
    require_free_staging_name(staging);

    const std::string bytes = download(ctx, url);
    verify_checksum(ctx, url + ".sha256", bytes);

    std::error_code status_error;
    const fs::perms mode = fs::status(exe, status_error).permissions();
    if (status_error)
        throw Error("locate current binary", std::make_exception_ptr(youtrack_client::os_error(status_error.value())));
    // From the moment the staging file is made until the swap, an interrupt removes it (after the
    // smoke test's program has been ended), as a failure does.
    std::optional<platform::RemoveOnInterrupt> remove_on_interrupt;
    write_staging(staging, bytes, mode, remove_on_interrupt);

    // The staged file runs once before it replaces anything: a build that does not start on
    // this machine must not take the place of one that does.
    std::string banner_of_new;
    try {
        banner_of_new = youtrack_client::with_context(fmt::format("smoke test of the new binary at {}", staging.string()),
                                                      [&] { return verify_installed_binary(staging); });
    } catch (...) {
        remove_staged(staging, remove_on_interrupt);
        throw;
    }

    {
        // Once the staged file has the executable's name, its own name is free for anyone's
        // file: the interrupt clean-up ends in the same step.
        const platform::DeferInterrupts swapping;
        youtrack_client::with_context(fmt::format("swap {} into place at {}", staging.string(), exe.string()),
                                      [&] { platform::replace_running_executable(staging, exe); });
        remove_on_interrupt.reset();
    }

    std::string_view shown = banner_of_new;
    if (shown.starts_with("tolv ")) shown.remove_prefix(5);
    ctx.report(ChangeReport()
                   .line(fmt::format("Updated {}", exe.string()))
                   .line(fmt::format("  from: {}", banner()))
                   .line(fmt::format("  to:   {}", shown))
                   .shown_when_quiet());
}

}  // namespace tolv::commands::version::update
