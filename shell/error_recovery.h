// The one recovery procedure for failures after start-up has installed it, and the answers
// that let the operator leave a prompt whose condition comes back on every attempt.
#pragma once

#include <string>

#include "console/failure.h"

namespace shell {

// Typed at any recovery prompt (any case), ends the program at once without writing anything;
// Ctrl-C there does the same.
inline constexpr const char* quitAnswer = "QUIT";
inline constexpr int quitStatus = 3;
// A station file missing before the program is up ends it as any start-up failure does.
inline constexpr int startUpFailureStatus = 1;

// Thrown when the operator leaves a recovery prompt with Esc while the command loop runs: what
// was running is given up and the command prompt comes back. `subject` names what failed.
struct CommandAbandoned {
    std::string subject;
};

// While one lives, a recovery prompt offers Esc back to the command prompt.
class CommandPromptScope {
  public:
    CommandPromptScope();
    ~CommandPromptScope();
    CommandPromptScope(const CommandPromptScope&) = delete;
    CommandPromptScope& operator=(const CommandPromptScope&) = delete;
};

void installErrorRecovery();
void recoverFromFailure(const console::Failure& failure);

// The program has reached its command loop: from now on a quit is no start-up failure.
void markProgramUp();
// Back to program entry: not up, no failure seen.
void resetRecovery();

// The line that names a failure on standard error: "rigdx: COM1 (/dev/ttyS0): device
// unavailable (error 68)", with a pointer to the port doctor where a device was not found.
std::string failureLine(const console::Failure& failure);

}  // namespace shell
