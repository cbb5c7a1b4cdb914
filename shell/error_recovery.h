// The one recovery procedure for failures after start-up has installed it.
#pragma once

#include "console/failure.h"

namespace shell {

void installErrorRecovery();
void recoverFromFailure(const console::Failure& failure);

}  // namespace shell
