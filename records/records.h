// The records of the whole run, read and written by every layer above: settings, status line
// and control flags, and the profile of the transceiver. Plain aggregates; `resetRecords` puts them
// back as at program entry.
#pragma once

#include <string>

#include "civ/civ.h"
#include "records/rig_state.h"

namespace records {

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
    // The one channel number: the memory channel selected last as the operator gave it (0:
    // none); the rig's channel is its whole number (riglink::selectedChannel).
    float selectedMemory = 0;
    // Keys # and &: no status poll, the line shows what was sent instead of what was read.
    bool statusDisabled = false;
};

// The source texts of the two VFOs (key V), which the shared port reads back too.
inline constexpr const char* vfoSourceTexts[2] = {"VFO 'A '", "VFO 'B '"};
// The source text while the rig is in memory mode.
inline constexpr const char* memorySourceText = "MEMORY ";

// Which of the commands that send a run of frames is running; each is set only by FlagScope.
struct ControlFlags {
    bool programmingMemory = false;
    bool browsingDirectory = false;
    bool steppingMemory = false;
};

// Sets one of the control flags for the length of a scope and clears it however the scope
// ends, so a failure that unwinds a command never leaves a short path switched on.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
};

Settings& settings();
// The transceiver being controlled; every frame, channel number and range check follows it.
civ::RigProfile& rigProfile();
StatusLine& statusLine();
ControlFlags& controlFlags();

void resetRecords();

}  // namespace records
