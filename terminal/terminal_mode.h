// The dumb terminal on the second serial port: typed keys are shown and sent, received bytes
// are shown, Esc gives the channel back to the transceiver.
#pragma once

#include <cstdint>

namespace terminal {

void runTerminalMode();
void onTerminalReceive();

// Shows one typed or received byte at the cursor: CR, LF, BS and BEL act on the cursor or the
// speaker, every other byte appears as its code page 437 glyph.
void showByte(std::uint8_t byte);

}  // namespace terminal
