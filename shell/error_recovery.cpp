// Error recovery: the error tone, one line that says what is wrong, Enter, and the failing
// operation attempted again. Line errors (57) never reach it: the link's routine boundaries
// abandon the routine and poll instead.
#include "shell/error_recovery.h"

#include <array>
#include <string>

#include "commands/tones.h"
#include "console/console.h"
#include "shell/startup.h"

namespace shell {
namespace {

using console::Condition;

struct RecoveryPrompt {
    std::array<Condition, 3> conditions;
    int conditionCount;
    const char* prompt;
    bool questionMark;
};

// Tested from the top; a condition in no row gets the general prompt.
constexpr std::array<RecoveryPrompt, 7> recoveryTable{{
    {{Condition::deviceTimeout, Condition::deviceFault, Condition::outOfPaper},
     3,
     "Device not ready. Fix and press ENTER",
     false},
    {{Condition::fileNotFound}, 1, "File not found. New file name:", true},
    {{Condition::diskMediaError}, 1, "Bad Disk. Replace and press ENTER", false},
    {{Condition::diskFull, Condition::tooManyFiles},
     2,
     "Disk full. Replace and press ENTER",
     false},
    {{Condition::badFileName}, 1, "Bad file name. New file name", true},
    {{Condition::permissionDenied}, 1, "Disk write protected. Change and press ENTER", false},
    {{Condition::diskNotReady}, 1, "Disk not ready. Fix and press ENTER", false},
}};

const RecoveryPrompt* promptFor(Condition condition) {
    for (const RecoveryPrompt& row : recoveryTable)
        for (int i = 0; i < row.conditionCount; ++i)
            if (row.conditions[static_cast<std::size_t>(i)] == condition) return &row;
    return nullptr;
}

// A condition that comes back on every attempt would hold the operator here for good; the
// quit answer ends the program before anything more is written.
void leaveIfAsked(const std::string& answer) {
    if (console::upperCase(answer) == quitAnswer) throw ProgramEnd{quitStatus};
}

}  // namespace

void installErrorRecovery() {
    console::installRecoveryHandler(recoverFromFailure);
}

void recoverFromFailure(const console::Failure& failure) {
    console::clearWindow();
    commands::errorTone();
    if (const RecoveryPrompt* row = promptFor(failure.condition())) {
        // A typed file name is not used: the system's file names are fixed, and opening a
        // path the operator typed could read or replace some other file.
        leaveIfAsked(console::readLine(row->prompt, row->questionMark, false));
        return;
    }
    console::writeText("ERROR # ");
    console::writeNumberLine(static_cast<float>(console::code(failure.condition())));
    leaveIfAsked(console::readLine("HIT ENTER TO RESUME", true, false));
}

}  // namespace shell
