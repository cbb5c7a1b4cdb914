// The shared records of the whole run: settings, status line and control flags. Plain
// aggregates; `resetSharedState` puts them back as at program entry.
#pragma once

#include <string>

namespace shell {

struct Settings {
    float controllerPort = 1;
    float terminalPort = 2;
    float colorMonitor = 1;
    float keyBeeps = 1;
    float scanDelay = 2;
};

struct StatusLine {
    std::string vfoText;
    std::string sourceText;
    std::string modeText;
    float selectedMemory = 0;
};

struct ControlFlags {
    int statusDisabled = 0;
    int programmingMemory = 0;
    int browsingDirectory = 0;
    int steppingMemory = 0;
};

// Sets one of the control flags for the length of a scope and clears it however the scope
// ends, so a failure that unwinds a command never leaves a short path switched on.
class FlagScope {
  public:
    explicit FlagScope(int& flag) : flag_(flag) { flag_ = 1; }
    ~FlagScope() { flag_ = 0; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    int& flag_;
};

Settings& settings();
StatusLine& statusLine();
ControlFlags& controlFlags();

// Everything back to program entry: shared records, console, link, directory, recovery.
void resetSharedState();

}  // namespace shell
