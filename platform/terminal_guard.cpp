// The terminal's state across the run: curses started and stopped, and a signal-safe restore
// (prepared reset bytes and saved termios written with plain system calls) for signals.
#include "platform/terminal_guard.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "platform/last_words.h"
#include "platform/posix_files.h"

namespace platform {
namespace {

// Plain data only: filled by the guard, read by signal handlers.
struct SavedTerminal {
    volatile sig_atomic_t active = 0;
    bool haveTermios = false;
    termios lineSettings;
    std::array<char, 256> resetBytes;
    std::size_t resetLength = 0;
};
SavedTerminal saved;
SCREEN* cursesScreen = nullptr;

// Every signal whose default is to end the program: each restores the terminal and removes an
// unfinished save first.
constexpr std::array<int, 12> endingSignals{SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                                            SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::array<int, 7> crashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                          SIGILL,  SIGTRAP, SIGSYS};
constexpr std::size_t signalStackBytes = std::size_t{64} * 1024;

// Appends a terminfo string without its padding marks ($<5> and the like).
void appendCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                p = close;
                continue;
            }
        }
        if (saved.resetLength < saved.resetBytes.size()) saved.resetBytes[saved.resetLength++] = *p;
    }
}

extern "C" void onEndingSignal(int signalNumber) {
    writeLastWords();  // a keyed transmitter first
    removeUnfinishedSaveNow();
    restoreTerminalNow();
    // Die of the signal itself, so the parent sees why the program ended.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installHandlers(std::vector<char>& stack) {
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    sigaltstack(&alternate, nullptr);  // so a stack overflow can still restore the terminal
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : endingSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int s : endingSignals) sigaction(s, &action, nullptr);
    for (int s : crashSignals) sigaction(s, &action, nullptr);
}

void removeHandlers() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : endingSignals) sigaction(s, &action, nullptr);
    for (int s : crashSignals) sigaction(s, &action, nullptr);
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
}

}  // namespace

void restoreTerminalNow() {
    if (!saved.active) return;
    saved.active = 0;
    std::size_t done = 0;
    while (done < saved.resetLength) {
        const ssize_t n =
            ::write(STDOUT_FILENO, saved.resetBytes.data() + done, saved.resetLength - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (saved.haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.lineSettings);
}

namespace {

// True when one of the locale variables that decide the character set is set.
bool localeNamed() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

void takeCharacterSet() {
    // Only the character set comes from the operator's locale: numbers are written and read
    // with a decimal point (screen, files, frames), whatever the language says.
    std::setlocale(LC_CTYPE, "");
    // No locale named at all (a container, a bare ssh session) says nothing about the
    // terminal, which is UTF-8 nearly everywhere. A locale that is named, C included, is the
    // operator's word for the terminal: the screen then draws lines with the terminal's own
    // line-drawing set (see CursesScreen).
    if (!localeNamed()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The program draws by moving the cursor; a terminal without that (TERM=dumb, a printer)
// would get every cell on its last line. Asked before curses writes anything.
void refuseTerminalsWithoutCursor() {
    const char* term = std::getenv("TERM");
    const bool unset = term == nullptr || *term == '\0';
    // Without TERM there is no terminal type to look up at all: say that, not a made-up name.
    if (unset)
        console::raise(console::Condition::deviceUnavailable, "terminal",
                       "TERM is not set; set it to the terminal's type, such as "
                       "xterm-256color");
    const std::string name = term;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
        console::raise(console::Condition::deviceUnavailable, "terminal",
                       "TERM=" + name + " is not known here");
    const char* cup = tigetstr(const_cast<char*>("cup"));
    const bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    cur_term = nullptr;
    if (!addressable)
        console::raise(console::Condition::deviceUnavailable, "terminal",
                       "TERM=" + name + " cannot move the cursor; rigdx needs one that can");
}

}  // namespace

TerminalGuard::TerminalGuard() : signalStack_(signalStackBytes) {
    takeCharacterSet();
    refuseTerminalsWithoutCursor();
    saved.haveTermios = tcgetattr(STDIN_FILENO, &saved.lineSettings) == 0;
    cursesScreen = newterm(nullptr, stdout, stdin);
    if (cursesScreen == nullptr) console::raise(console::Condition::deviceUnavailable, "terminal");
    active_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors()) start_color();

    saved.resetLength = 0;
    appendCapability("sgr0");
    appendCapability("cnorm");
    appendCapability("clear");
    appendCapability("rmcup");
    saved.active = 1;
    installHandlers(signalStack_);
}

TerminalGuard::~TerminalGuard() {
    restore();
}

void TerminalGuard::restore() {
    if (!active_) return;
    active_ = false;
    removeHandlers();
    saved.active = 0;
    endwin();
    delscreen(cursesScreen);
    cursesScreen = nullptr;
    if (saved.haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved.lineSettings);
}

}  // namespace platform
