#include "commands/dispatch.hpp"

#include <fmt/format.h>

#include "commands/auth/auth.hpp"
#include "commands/list.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::commands {

namespace {
template <class... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;
}  // namespace

void not_implemented(std::string_view command) {
    throw youtrack_client::Error(fmt::format("`tolv {}` is not implemented yet", command));
}

void dispatch(cli::Cli cli, Io& io) {
    const auto& config = cli.config;
    const auto& instance = cli.instance;
    cli.subcommand.visit(overloaded{
        [&](cli::Commands::Auth& c) { auth::run(c.subcommand, config, instance, io); },
        [&](cli::Commands::List& c) { list::run(c, config, instance, io); },
        [&](cli::Commands::Board&) { not_implemented("board"); },
        [&](cli::Commands::Sprint&) { not_implemented("sprint"); },
        [&](cli::Commands::Issue&) { not_implemented("issue"); },
        [&](cli::Commands::Config&) { not_implemented("config"); },
        [&](cli::Commands::Work&) { not_implemented("work"); },
        [&](cli::Commands::User&) { not_implemented("user"); },
        [&](cli::Commands::Project&) { not_implemented("project"); },
        [&](cli::Commands::Article&) { not_implemented("article"); },
        [&](cli::Commands::Open&) { not_implemented("open"); },
        [&](cli::Commands::Search&) { not_implemented("search"); },
        [&](cli::Commands::Completions&) { not_implemented("completions"); },
        [&](cli::Commands::Version&) { not_implemented("version"); },
    });
}

}  // namespace tolv::commands
