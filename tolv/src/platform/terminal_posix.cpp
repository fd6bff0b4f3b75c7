#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "platform/signals.hpp"
#include "platform/terminal.hpp"
#include "youtrack_client/error.hpp"

namespace tolv::platform {

std::optional<std::size_t> stdout_terminal_width() {
    if (!isatty(STDOUT_FILENO)) return std::nullopt;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return static_cast<std::size_t>(ws.ws_col);
    return std::nullopt;
}

bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }

namespace {

std::string read_line_fd(int fd) {
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw youtrack_client::os_error(errno);
        }
        if (n == 0) {
            if (line.empty()) throw youtrack_client::Error("end of input before a line was read");
            break;
        }
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The terminal settings from before the prompt, for the signal handler: an interrupted prompt
// must not leave the user's terminal without echo.
termios g_terminal_before_prompt{};
int g_prompt_fd = -1;

void restore_prompt_terminal() noexcept {
    if (g_prompt_fd >= 0) tcsetattr(g_prompt_fd, TCSANOW, &g_terminal_before_prompt);
    // Ctrl-\ ends the program with a core dump, and the core would hold what was typed of the
    // token so far: no core is written once the prompt is interrupted.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

}  // namespace

std::string read_secret_line(const std::string& prompt) {
    // Without a terminal (a script piping the token in) one line of standard input is the answer.
    if (!isatty(STDIN_FILENO)) {
        std::string line;
        if (!std::getline(std::cin, line)) throw youtrack_client::Error("end of input before a line was read");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    const int io = fd >= 0 ? fd : STDIN_FILENO;
    (void)!write(fd >= 0 ? fd : STDERR_FILENO, prompt.data(), prompt.size());
    termios old{};
    const bool have_termios = tcgetattr(io, &old) == 0;
    std::optional<InterruptCleanup> restore_on_interrupt;
    if (have_termios) {
        g_terminal_before_prompt = old;
        g_prompt_fd = io;
        restore_on_interrupt.emplace(restore_prompt_terminal);
        termios silent = old;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        silent.c_lflag |= ECHONL;
        tcsetattr(io, TCSAFLUSH, &silent);
    }
    std::string line;
    try {
        line = read_line_fd(io);
    } catch (...) {
        if (have_termios) tcsetattr(io, TCSAFLUSH, &old);
        restore_on_interrupt.reset();
        g_prompt_fd = -1;
        if (fd >= 0) close(fd);
        throw;
    }
    if (have_termios) tcsetattr(io, TCSAFLUSH, &old);
    restore_on_interrupt.reset();
    g_prompt_fd = -1;
    if (fd >= 0) close(fd);
    return line;
}

}  // namespace tolv::platform
