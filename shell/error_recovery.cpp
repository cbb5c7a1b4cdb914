// Error recovery: the error tone, one line that says what is wrong, Enter, and the failing
// operation attempted again. Line errors (57) never reach it: the link's routine boundaries
// abandon the routine and poll instead.
#include "shell/error_recovery.h"

#include <array>
#include <functional>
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

constexpr char escapeKey = '\x1b';
// How long a prompt of the table waits for the operator before it names what failed.
constexpr double namingDelaySeconds = 3.0;
constexpr char controlC = '\x03';

int commandPromptScopes = 0;
bool programUp = false;
// The failure the last prompt was about, to tell a failure that came back after Enter.
Condition lastCondition = Condition::illegalFunctionCall;
std::string lastSubject;
bool seenOne = false;

const RecoveryPrompt* promptFor(Condition condition) {
    for (const RecoveryPrompt& row : recoveryTable)
        for (int i = 0; i < row.conditionCount; ++i)
            if (row.conditions[static_cast<std::size_t>(i)] == condition) return &row;
    return nullptr;
}

bool cameBack(const console::Failure& failure) {
    const bool same =
        seenOne && lastCondition == failure.condition() && lastSubject == failure.subject();
    seenOne = true;
    lastCondition = failure.condition();
    lastSubject = failure.subject();
    return same;
}

// A row of the window from column 1, cut at column 80 so that it never scrolls.
void writeRow(int row, const std::string& text) {
    console::moveCursor(row, 1);
    console::writeText(std::string_view(text).substr(0, console::columns));
}

// The two bottom rows of the window, below whatever the prompt occupies: what failed and the
// ways out. The cursor goes back to the top row for the prompt.
void nameTheFailure(const console::Failure& failure) {
    const console::ConsoleState& s = console::state();
    const int top = s.windowTop;
    const int bottom = s.windowBottom;
    if (bottom - top < 3) return;
    std::string what = failure.subject().empty() ? std::string() : failure.subject() + ": ";
    what += failure.what();
    writeRow(bottom - 1, what);
    writeRow(bottom, commandPromptScopes > 0
                         ? "Enter tries again, Esc returns to the command prompt, QUIT ends rigdx"
                         : "Enter tries again, QUIT or Ctrl-C ends rigdx");
    console::moveCursor(top, 1);
}

// Before the program is up, a station file that is not there is a start-up failure like a
// missing settings file: one line and the start-up failure's status.
[[noreturn]] void endProgram(const console::Failure& failure) {
    const bool missingAtStartUp = !programUp && failure.condition() == Condition::fileNotFound;
    throw ProgramEnd{missingAtStartUp ? startUpFailureStatus : quitStatus, failureLine(failure)};
}

// A condition that comes back on every attempt would hold the operator here for good: the
// quit answer and Ctrl-C end the program before anything more is written, and at the command
// prompt Esc gives up what was running.
void actOn(const console::LineAnswer& answer, const console::Failure& failure) {
    if (answer.leftWith == escapeKey) throw CommandAbandoned{failure.subject()};
    if (answer.leftWith == controlC || console::upperCase(answer.text) == quitAnswer)
        endProgram(failure);
}

}  // namespace

CommandPromptScope::CommandPromptScope() {
    ++commandPromptScopes;
}

CommandPromptScope::~CommandPromptScope() {
    --commandPromptScopes;
}

void installErrorRecovery() {
    console::installRecoveryHandler(recoverFromFailure);
}

void markProgramUp() {
    programUp = true;
}

void resetRecovery() {
    programUp = false;
    seenOne = false;
    lastSubject.clear();
}

void recoverFromFailure(const console::Failure& failure) {
    console::clearWindow();
    commands::errorTone();
    const std::string leaveKeys =
        commandPromptScopes > 0 ? std::string{escapeKey, controlC} : std::string{controlC};
    const RecoveryPrompt* row = promptFor(failure.condition());
    // The general prompt's words name nothing, so it names what failed at once; a prompt of
    // the table does so once its failure comes back after the operator's answer, or when the
    // operator has not answered it for a few seconds.
    const bool again = cameBack(failure);
    if (!row || again) nameTheFailure(failure);
    if (row) {
        const std::function<void()> later = [&failure] {
            console::ConsoleState& s = console::state();
            const int cursorRow = s.row;
            const int cursorColumn = s.column;
            const bool pendingWrap = s.pendingWrap;
            nameTheFailure(failure);
            s.row = cursorRow;
            s.column = cursorColumn;
            s.pendingWrap = pendingWrap;
        };
        // A typed file name is not used: the system's file names are fixed, and opening a
        // path the operator typed could read or replace some other file.
        actOn(console::readLineOrLeave(row->prompt, row->questionMark, false, leaveKeys,
                                       namingDelaySeconds, again ? nullptr : later),
              failure);
        return;
    }
    console::writeText("ERROR # ");
    console::writeNumberLine(static_cast<float>(console::code(failure.condition())));
    actOn(console::readLineOrLeave("HIT ENTER TO RESUME", true, false, leaveKeys), failure);
}

std::string failureLine(const console::Failure& failure) {
    std::string line = "rigdx: ";
    if (!failure.subject().empty()) line += failure.subject() + ": ";
    line += failure.what();
    line += " (error " + std::to_string(console::code(failure.condition())) + ")";
    // A device that could not be found or opened: the doctor tells where the port leads, who
    // may open it and who holds it.
    const std::string& subject = failure.subject();
    if (failure.condition() == Condition::deviceUnavailable &&
        (subject.find(" (/dev/") != std::string::npos ||
         subject.find(" (-> /dev/") != std::string::npos))
        line += "; rigdx-doctor explains";
    return line;
}

}  // namespace shell
