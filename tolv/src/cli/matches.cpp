/*
 * Holds and reads the argument values recorded for one command level, and turns bad or missing
 * values into FillError exceptions. Matches keeps id/value pairs in insertion order, found by
 * linear search, plus at most one nested Matches for the chosen subcommand. text, flag, u32, u64,
 * path and required_subcommand throw when a value is missing, while the opt_ forms return
 * std::nullopt. The numeric readers share parse_u64_text through convert.
 */
#include "cli/matches.hpp"

#include <charconv>
#include <limits>

#include "youtrack_client/paths.hpp"

namespace tolv::cli {

void fail_missing_argument(std::string_view id) {
    throw FillError("the following required argument was not provided: " + std::string(id));
}

void fail_unknown_subcommand(std::string_view name) {
    throw FillError("the subcommand '" + std::string(name) + "' wasn't recognized");
}

void fail_missing_subcommand() { throw FillError("a subcommand is required but one was not provided"); }

// Returns an error text, or std::nullopt on success with the value in out; on error out is left
// untouched. One leading '+' is accepted, and any other non-digit, including '-', fails before
// from_chars runs. With max 255: "+42" gives 42, "" or "+" give the empty-string error, and "300"
// gives "300 is not in 0..=255".
std::optional<std::string> parse_u64_text(std::string_view text, std::uint64_t max, std::uint64_t& out) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::string("cannot parse integer from empty string");
    for (char c : digits)
        if (c < '0' || c > '9') return std::string("invalid digit found in string");
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    // A value that overflows 64 bits and one above max produce the same range message, built from
    // the original text.
    if (ec == std::errc::result_out_of_range || value > max) {
        return std::string(text) + " is not in 0..=" + std::to_string(max);
    }
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::string("invalid digit found in string");
    out = value;
    return std::nullopt;
}

const MatchedArg* Matches::get(std::string_view id) const {
    for (const auto& [k, v] : args_)
        if (k == id) return &v;
    return nullptr;
}

MatchedArg* Matches::get_mut(std::string_view id) {
    for (auto& [k, v] : args_)
        if (k == id) return &v;
    return nullptr;
}

// Returns the existing entry for id or appends an empty one, so ids stay unique and keep the order
// of first insertion.
MatchedArg& Matches::entry(const std::string& id) {
    if (MatchedArg* m = get_mut(id)) return *m;
    args_.emplace_back(id, MatchedArg{});
    return args_.back().second;
}

void Matches::set(const std::string& id, MatchedArg arg) { entry(id) = std::move(arg); }

// Replaces any earlier subcommand; the nested Matches is owned here through a unique_ptr.
void Matches::set_subcommand(std::string name, Matches m) {
    sub_name_ = std::move(name);
    sub_ = std::make_unique<Matches>(std::move(m));
}

// A flag counts as set only when its first stored value is exactly "true". An id with no entry or
// no values throws instead of returning false.
bool Matches::flag(std::string_view id) const {
    const MatchedArg* m = get(id);
    if (m == nullptr || m->values.empty()) fail_missing_argument(id);
    return m->values.front() == "true";
}

// Parses the stored value as u64 and clamps it into uint8_t, so 3 stays 3 and 300 becomes 255.
std::uint8_t Matches::count(std::string_view id) const {
    std::uint64_t n = u64(id);
    return static_cast<std::uint8_t>(n > 255 ? 255 : n);
}

std::string Matches::text(std::string_view id) const {
    const MatchedArg* m = get(id);
    if (m == nullptr || m->values.empty()) fail_missing_argument(id);
    return m->values.front();
}

std::optional<std::string> Matches::opt_text(std::string_view id) const {
    const MatchedArg* m = get(id);
    if (m == nullptr || m->values.empty()) return std::nullopt;
    return m->values.front();
}

// Returns every stored value; an absent id gives an empty vector rather than an error.
std::vector<std::string> Matches::texts(std::string_view id) const {
    const MatchedArg* m = get(id);
    if (m == nullptr) return {};
    return m->values;
}

std::filesystem::path Matches::path(std::string_view id) const { return youtrack_client::path_from_utf8(text(id)); }

std::optional<std::filesystem::path> Matches::opt_path(std::string_view id) const {
    std::optional<std::string> t = opt_text(id);
    if (!t) return std::nullopt;
    return youtrack_client::path_from_utf8(*t);
}

namespace {

// Stored values are parsed again on every read, and a failure throws FillError naming the value
// and the id.
std::uint64_t convert(std::string_view id, const std::string& text, std::uint64_t max) {
    std::uint64_t out = 0;
    if (parse_u64_text(text, max, out)) {
        // The parser checked the value already; a failure here means tree and record disagree.
        throw FillError("invalid value '" + text + "' stored for " + std::string(id));
    }
    return out;
}

}  // namespace

std::uint32_t Matches::u32(std::string_view id) const {
    return static_cast<std::uint32_t>(convert(id, text(id), std::numeric_limits<std::uint32_t>::max()));
}

// An absent value gives nullopt, but a present value out of the uint32 range still throws.
std::optional<std::uint32_t> Matches::opt_u32(std::string_view id) const {
    std::optional<std::string> t = opt_text(id);
    if (!t) return std::nullopt;
    return static_cast<std::uint32_t>(convert(id, *t, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t Matches::u64(std::string_view id) const {
    return convert(id, text(id), std::numeric_limits<std::uint64_t>::max());
}

// Only the exact texts "true" and "false" are accepted; any other stored text throws.
std::optional<bool> Matches::opt_bool(std::string_view id) const {
    std::optional<std::string> t = opt_text(id);
    if (!t) return std::nullopt;
    if (*t == "true") return true;
    if (*t == "false") return false;
    throw FillError("invalid value '" + *t + "' stored for " + std::string(id));
}

// Throws when no subcommand was set. The returned pointer is owned by this Matches and is valid
// only as long as it lives.
std::pair<std::string, const Matches*> Matches::required_subcommand() const {
    if (!sub_name_ || !sub_) fail_missing_subcommand();
    return {*sub_name_, sub_.get()};
}

}  // namespace tolv::cli
