// Pieces shared by the front-panel commands: the range checks of the transceiver's profile, the
// one-key mode menu that keys M and L both show, and storing a channel.
#pragma once

#include <string_view>

#include "civ/civ.h"

namespace commands {

// The active profile's coverage and its highest memory channel (the first is 1).
bool withinCoverage(float kilohertz);
float lastChannel();
// True on a profile whose frequency field holds every hertz (five bytes): what is typed goes
// out to the hertz, where the first rig took seven significant digits.
bool tunesToTheHertz();
// A kilohertz text inside the coverage, read as the profile's frequencies are typed.
bool acceptsKilohertzText(std::string_view text);

// Clears the command area and draws the six-row mode menu; the cursor rests on row 25.
void showModeMenu();

// Waits (offering check points) for one of the mode keys, upper-cased. Every other key is
// ignored without a sound; Enter gives nullptr when `enterLeaves`, else it is ignored too.
const civ::Mode* waitForModeKey(bool enterLeaves);

}  // namespace commands
