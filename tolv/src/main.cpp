// The process entry: parse, set up logging and the output modes, dispatch, report.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "logging.hpp"
#include "platform/signals.hpp"
#include "platform/startup.hpp"
#include "presentation/text.hpp"
#include "report.hpp"
#include "youtrack_client/env.hpp"
#include "youtrack_client/http.hpp"

namespace tolv {

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit a write must fail with an error, so that the writer removes its
    // temporary file; by default the process would die there, leaving a partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    platform::prepare_standard_streams();
    platform::exit_130_on_interrupt();
    platform::remove_temporary_files_on_interrupt();
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    std::vector<const char*> arg_texts;
    for (const std::string& arg : args) arg_texts.push_back(arg.c_str());
    // Parsing needs no HTTP, so help, version and usage errors skip the TLS library's start-up.
    cli::Cli cli = cli::Cli::parse(static_cast<int>(arg_texts.size()), arg_texts.data());
    if (auto failure = youtrack_client::http::global_init()) {
        std::cerr << "Failed building the Runtime: " << *failure << std::endl;
        return 101;
    }
    const youtrack_client::Env& env = youtrack_client::Env::process();
    init_tracing(cli.verbose, env);
    commands::Context ctx(commands::Io::standard(), env,
                          commands::Globals{std::move(cli.config), std::move(cli.instance), cli.quiet, cli.dry_run});
    try {
        commands::dispatch(ctx, cli.subcommand);
        std::cout.flush();
        return 0;
    } catch (const youtrack_client::Error&) {
        std::cout.flush();
        std::cerr << error_report(std::current_exception()) << std::flush;
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "Error: internal error: " << presentation::visible(e.what()) << std::endl;
        return 101;
    } catch (...) {
        std::cerr << "Error: internal error" << std::endl;
        return 101;
    }
}

}  // namespace tolv

int main(int argc, char** argv) { return tolv::main(argc, argv); }
