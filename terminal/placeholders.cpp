// Terminal mode is not built yet.
#include "terminal/terminal_mode.h"

namespace terminal {
void runTerminalMode() {}
void onTerminalReceive() {}
}  // namespace terminal
