#include "cli/PasswordPrompt.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace Orvane {

namespace {

// The terminal settings to put back if a signal ends the program while echo
// is off. Only the prompt writes them, before it installs the handlers.
struct termios GSavedTerminal;

extern "C" void RestoreTerminalAndRaise(int Signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &GSavedTerminal);
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

// Not SIGTSTP: a stopped prompt keeps echo off until it resumes reading.
constexpr int cSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo off for its lifetime; the previous settings and signal handlers come
// back on every way out.
class TNoEcho {
public:
    TNoEcho() {
        if (::tcgetattr(STDIN_FILENO, &GSavedTerminal) != 0) return;
        struct sigaction Action = {};
        Action.sa_handler = RestoreTerminalAndRaise;
        sigemptyset(&Action.sa_mask);
        for (size_t I = 0; I < std::size(cSignals); ++I) sigaction(cSignals[I], &Action, &FOld[I]);
        struct termios Quiet = GSavedTerminal;
        Quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        Quiet.c_lflag |= ECHONL;
        FActive = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Quiet) == 0;
        if (!FActive) RestoreHandlers();
    }
    ~TNoEcho() {
        if (!FActive) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &GSavedTerminal);
        RestoreHandlers();
    }
    TNoEcho(const TNoEcho&) = delete;
    TNoEcho& operator=(const TNoEcho&) = delete;
    bool Active() const { return FActive; }

private:
    void RestoreHandlers() {
        for (size_t I = 0; I < std::size(cSignals); ++I) sigaction(cSignals[I], &FOld[I], nullptr);
    }
    bool FActive = false;
    struct sigaction FOld[std::size(cSignals)] = {};
};

} // namespace

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool PromptPassword(const std::string& Prompt, std::string& Password) {
    std::fputs(Prompt.c_str(), stderr);
    std::fflush(stderr);
    TNoEcho NoEcho;
    // Without echo control we would show the password: better not ask.
    if (!NoEcho.Active()) return false;
    Password.clear();
    for (;;) {
        char C = 0;
        const ssize_t N = ::read(STDIN_FILENO, &C, 1);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) return false;
        if (N == 0) return !Password.empty();
        if (C == '\n') return true;
        if (C != '\r') Password += C;
    }
}

} // namespace Orvane
