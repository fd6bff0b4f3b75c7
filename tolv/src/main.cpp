// The process entry: parse, set up logging and the output modes, dispatch, report.
#include <cstdio>
#include <exception>
#include <iostream>

#include "cli/cli.hpp"
#include "commands/dispatch.hpp"
#include "logging.hpp"
#include "report.hpp"
#include "runtime.hpp"
#include "youtrack_client/http.hpp"

namespace tolv {

int main(int argc, char** argv) {
    // Parsing needs no HTTP, so help, version and usage errors skip the TLS library's start-up.
    cli::Cli cli = cli::Cli::parse(argc, argv);
    if (auto failure = youtrack_client::http::global_init()) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", failure->c_str());
        return 101;
    }
    init_tracing(cli.verbose);
    runtime::install(cli.quiet, cli.dry_run);
    commands::Io io = commands::Io::standard();
    try {
        commands::dispatch(std::move(cli), io);
        std::cout.flush();
        return 0;
    } catch (const youtrack_client::Error&) {
        std::cout.flush();
        std::cerr << error_report(std::current_exception()) << std::flush;
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "Error: internal error: " << e.what() << std::endl;
        return 101;
    } catch (...) {
        std::cerr << "Error: internal error" << std::endl;
        return 101;
    }
}

}  // namespace tolv

int main(int argc, char** argv) { return tolv::main(argc, argv); }
