#ifdef _WIN32
// A stand-in program for the tests of the Windows layer, started as a child process:
//   args ARG...        each argument as "<bytes>:<text>" on a line of its own, as received
//   secret PROMPT      reads a secret with the prompt and prints it between brackets
//   replace STAGED     makes STAGED the file of this running program
//   exit CODE          ends with CODE
//   --version          answers as a build of tolv would, with the exit status, standard output
//                      and standard error appended to its executable after a marker line
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process.hpp"
#include "platform/self_replace.hpp"
#include "platform/startup.hpp"
#include "platform/terminal.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

int main(int argc, char** argv) {
    using namespace tolv::platform;
    prepare_standard_streams();
    const std::vector<std::string> args = program_arguments(argc, argv);
    if (args.size() < 2) return 2;
    const std::string& command = args[1];
    if (command == "--version") {
        // The answer is the last marker's: the marker's text also stands in the program's data.
        std::ifstream self(current_executable(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(self), {});
        const std::string marker = "\n--tolv-test-answer--\n";
        const auto at = bytes.rfind(marker);
        if (at == std::string::npos) return 2;
        const std::string answer = bytes.substr(at + marker.size());
        const auto out_at = answer.find('\0');
        const auto err_at = out_at == std::string::npos ? out_at : answer.find('\0', out_at + 1);
        if (err_at == std::string::npos) return 2;
        const std::string out = answer.substr(out_at + 1, err_at - out_at - 1);
        const std::string err = answer.substr(err_at + 1);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fwrite(err.data(), 1, err.size(), stderr);
        return std::atoi(answer.c_str());
    }
    try {
        if (command == "args") {
            for (std::size_t i = 2; i < args.size(); ++i) std::printf("%zu:%s\n", args[i].size(), args[i].c_str());
        } else if (command == "secret" && args.size() == 3) {
            std::printf("[%s]\n", read_secret_line(args[2]).c_str());
        } else if (command == "replace" && args.size() == 3) {
            replace_running_executable(std::filesystem::path(youtrack_client::win32::to_wide(args[2])), current_executable());
            std::printf("replaced\n");
        } else if (command == "exit" && args.size() == 3) {
            return std::atoi(args[2].c_str());
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    return 0;
}
#endif
