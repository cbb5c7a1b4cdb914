// Puts the terminal into curses mode (raw keys, no echo, no line signals) for the guard's
// lifetime and gives it back on every way out: return, exception, SIGTERM, SIGHUP, SIGINT,
// SIGQUIT and crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE), which then take their default action.
#pragma once

#include <memory>
#include <vector>

namespace platform {

class TerminalGuard {
  public:
    // Raises deviceUnavailable ("terminal") when the terminal cannot be used.
    TerminalGuard();
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Leaves curses mode now (idempotent); the destructor calls it too.
    void restore();

  private:
    std::vector<char> signalStack_;
    bool active_ = false;
};

// Writes the terminal's reset sequences and the saved line settings back; safe in a signal
// handler. Does nothing when no guard is active.
void restoreTerminalNow();

}  // namespace platform
