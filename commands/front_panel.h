// Pieces shared by the front-panel commands: the transceiver's coverage check and the one-key
// mode menu that keys M and L both show.
#pragma once

#include "link/encodings.h"

namespace commands {

// 100 to 29999.99 kHz, both bounds included, compared in single precision.
bool withinCoverage(float kilohertz);

// Clears the command area and draws the six-row mode menu; the cursor rests on row 25.
void showModeMenu();

// Waits (offering check points) for one of the mode keys, upper-cased. Every other key is
// ignored without a sound; Enter gives nullptr when `enterLeaves`, else it is ignored too.
const riglink::Mode* waitForModeKey(bool enterLeaves);

}  // namespace commands
