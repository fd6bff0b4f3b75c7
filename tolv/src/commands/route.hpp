#pragma once
// Routing of a command group to its runners.
//
//   route(commands,
//         [&](const cli::AuthCommands::Login& a) { login::run(ctx, a); },
//         [&](const cli::AuthCommands::List& a) { list::run(ctx, a); });
//
// The handlers form one overload set visited over the group's variant, so a subcommand added
// to the command line without a handler here is a compile error, not a silent fall-through.
// Handlers take their alternative's exact type; a generic (auto) handler would defeat that.
#include <utility>
#include <variant>

namespace tolv::commands {

template <class... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

// Visits a command-line enumeration (any record with a `value` variant).
template <class Group, class... Handlers>
decltype(auto) route(Group&& group, Handlers&&... handlers) {
    return std::visit(overloaded{std::forward<Handlers>(handlers)...}, std::forward<Group>(group).value);
}

}  // namespace tolv::commands
