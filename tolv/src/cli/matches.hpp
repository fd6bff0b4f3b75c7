#pragma once
// The parse result of one command level: the values found for each argument id, where they
// came from, and the chosen subcommand with its own parse result. Records are filled from it
// by id; a filling that asks for something the result lacks raises `FillError`.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "youtrack_client/error.hpp"

namespace tolv::cli {

// Ordered from least to most explicit.
enum class ValueSource { Default = 0, Env = 1, CommandLine = 2 };

struct MatchedArg {
    std::vector<std::string> values;  // raw texts, already checked against the value type
    ValueSource source = ValueSource::Default;
    std::uint32_t occurrences = 0;     // times given on the command line (counts, flags)
};

// The filling of a record disagrees with the tree (a fault of the program, reported like a
// usage error).
class FillError : public youtrack_client::Error {
public:
    using youtrack_client::Error::Error;
};

class Matches {
public:
    Matches() = default;
    Matches(Matches&&) noexcept = default;
    Matches& operator=(Matches&&) noexcept = default;

    // Ids in the order they were first recorded (command line order first, then env and defaults).
    const std::vector<std::pair<std::string, MatchedArg>>& args() const { return args_; }
    const MatchedArg* get(std::string_view id) const;
    MatchedArg* get_mut(std::string_view id);
    MatchedArg& entry(const std::string& id);
    void set(const std::string& id, MatchedArg arg);

    const std::optional<std::string>& subcommand_name() const { return sub_name_; }
    const Matches* subcommand_matches() const { return sub_.get(); }
    Matches* subcommand_matches_mut() { return sub_.get(); }
    void set_subcommand(std::string name, Matches m);

    // Record filling, by id. Each throws FillError with the messages of the tree's contract.
    bool flag(std::string_view id) const;
    std::uint8_t count(std::string_view id) const;
    std::string text(std::string_view id) const;
    std::optional<std::string> opt_text(std::string_view id) const;
    std::vector<std::string> texts(std::string_view id) const;
    std::filesystem::path path(std::string_view id) const;
    std::optional<std::filesystem::path> opt_path(std::string_view id) const;
    std::uint32_t u32(std::string_view id) const;
    std::optional<std::uint32_t> opt_u32(std::string_view id) const;
    std::uint64_t u64(std::string_view id) const;
    std::optional<bool> opt_bool(std::string_view id) const;

    // The chosen subcommand, or FillError "a subcommand is required but one was not provided".
    std::pair<std::string, const Matches*> required_subcommand() const;

private:
    std::vector<std::pair<std::string, MatchedArg>> args_;
    std::optional<std::string> sub_name_;
    std::unique_ptr<Matches> sub_;
};

// Messages of the filling contract.
[[noreturn]] void fail_missing_argument(std::string_view id);
[[noreturn]] void fail_unknown_subcommand(std::string_view name);
[[noreturn]] void fail_missing_subcommand();

// Strict decimal conversion: one optional leading "+", then ASCII digits only.
// Returns an error text in the parser's words, or nullopt on success.
std::optional<std::string> parse_u64_text(std::string_view text, std::uint64_t max, std::uint64_t& out);

}  // namespace tolv::cli
