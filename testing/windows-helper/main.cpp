#ifdef _WIN32
// A stand-in program for the tests of the Windows layer, started as a child process:
//   args ARG...        each argument as "<bytes>:<text>" on a line of its own, as received
//   secret PROMPT      reads a secret with the prompt and prints it between brackets
//   replace STAGED     makes STAGED the file of this running program
//   exit CODE          ends with CODE
//   --version          answers as a build of tolv would, with the exit status, standard output
//                      and standard error appended to its executable after a marker line. A
//                      negative status: -1 waits a minute instead; -2 starts a program that
//                      waits a minute, prints "child <process id>" and waits too; -3 starts that
//                      program, prints the same line, then answers with status 0; -4 starts that
//                      program, writes "<own process id> <its process id>" to a file named as
//                      its executable with ".started" added, and waits a minute
//   sleep              waits a minute
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.hpp"
#include "platform/self_replace.hpp"
#include "platform/startup.hpp"
#include "platform/terminal.hpp"
#include "youtrack_client/error.hpp"
#include "youtrack_client/win32.hpp"

#include <windows.h>

namespace {

// Starts this program with "sleep", sharing nothing with it; its process id.
DWORD start_sleeping_child() {
    const std::wstring self = tolv::platform::current_executable().wstring();
    std::wstring line = L"\"" + self + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info)) {
        throw youtrack_client::win32::system_error(::GetLastError());
    }
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
}

// Says that the program and the one it started run, to a test that cannot read its output:
// the file appears whole, under its name, only once it is written.
void tell_started(DWORD child) {
    const std::filesystem::path self = tolv::platform::current_executable();
    std::filesystem::path file = self, partial = self;
    file += L".started";
    partial += L".started.part";
    std::ofstream(partial, std::ios::binary) << ::GetCurrentProcessId() << ' ' << child << '\n';
    std::filesystem::rename(partial, file);
}

}  // namespace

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
        int status = std::atoi(answer.c_str());
        if (status == -2 || status == -3) {
            std::printf("child %lu\n", static_cast<unsigned long>(start_sleeping_child()));
            std::fflush(stdout);
        }
        if (status == -4) tell_started(start_sleeping_child());
        if (status == -3) status = 0;
        if (status < 0) std::this_thread::sleep_for(std::chrono::minutes(1));
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fwrite(err.data(), 1, err.size(), stderr);
        return status;
    }
    if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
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
