#pragma once
// Shared helpers of the command-line tests: parse an argument list in-process with a fixed
// environment, and reach into the parsed records.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "cli/cli.hpp"

namespace tolv::cli::testing {

using Env = std::map<std::string, std::string>;

inline ParseOutcome run(std::vector<std::string> args, const Env& env = {}) {
    args.insert(args.begin(), "tolv");
    return parse_command_line(args, [env](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

inline std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += (out.empty() ? "" : " ") + ("'" + a + "'");
    return out;
}

// Parses and expects success; fails the test (and returns a dummy) otherwise.
inline Cli parsed(const std::vector<std::string>& args, const Env& env = {}) {
    ParseOutcome o = run(args, env);
    EXPECT_TRUE(o.cli.has_value()) << "argv: " << joined(args) << "\nstatus " << o.exit_status << "\nstderr:\n"
                                   << o.err << "\nstdout:\n"
                                   << o.out;
    if (!o.cli) return Cli{};
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    return std::move(*o.cli);
}

// One command line and what a part of its parsed `Cli` (by default all of it) must hold.
template <class Part = Cli>
struct PartCase {
    std::vector<std::string> args;
    std::function<void(const Part&)> check;
};
using Case = PartCase<Cli>;

inline void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        c.check(parsed(c.args));
    }
}

// Checks the part that `part_of` picks from each parsed `Cli`.
template <class Part>
void run_cases(const std::vector<PartCase<Part>>& cases, const Part& (*part_of)(const Cli&)) {
    for (const PartCase<Part>& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Cli cli = parsed(c.args);
        c.check(part_of(cli));
    }
}

// The alternative `T` held by a variant-carrying enumeration, or a test failure.
template <class T, class Enum>
const T& held(const Enum& e) {
    const T* p = std::get_if<T>(&e.value);
    if (p == nullptr) {
        ADD_FAILURE() << "unexpected variant index " << e.value.index();
        static const T fallback{};
        return fallback;
    }
    return *p;
}

}  // namespace tolv::cli::testing
