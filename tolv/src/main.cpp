#include "cli/cli.hpp"

int main(int argc, char** argv) {
    tolv::cli::Cli cli = tolv::cli::Cli::parse(argc, argv);
    (void)cli;
    return 0;
}
