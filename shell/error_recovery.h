// The one recovery procedure for failures after start-up has installed it, and the answer that
// lets the operator leave a prompt whose condition comes back on every attempt.
#pragma once

#include "console/failure.h"

namespace shell {

// Typed at any recovery prompt (any case), ends the program at once without writing anything.
inline constexpr const char* quitAnswer = "QUIT";
inline constexpr int quitStatus = 3;

void installErrorRecovery();
void recoverFromFailure(const console::Failure& failure);

}  // namespace shell
