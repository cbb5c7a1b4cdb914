// The dumb terminal on the second serial port.
#pragma once

namespace terminal {

void runTerminalMode();
void onTerminalReceive();

}  // namespace terminal
