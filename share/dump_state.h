// The text of `\dump_state`: the rig's capabilities as Hamlib's NET rigctl backend reads them
// when it opens (protocol version 1: the fixed lines, then "key=value" lines up to "done").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "civ/civ.h"

namespace share {

struct RigFacts {
    std::int64_t lowestHz = 0;
    std::int64_t highestHz = 0;
    // How long the slowest answer may take; the client waits this plus half a second.
    int timeoutMs = 0;
    // What a client may ask beyond frequency, mode and VFO.
    bool transmit = false;  // T keys the rig
    bool sMeter = false;    // l STRENGTH
    // What the rig is and has; the first rig without them.
    const civ::RigProfile* profile = nullptr;
    std::uint64_t levelsRead = 0;
    std::uint64_t levelsSet = 0;
    bool ritXit = false;
};

std::string dumpState(const RigFacts& facts);

// Hamlib's mode bits of the modes the rig takes, data modes among them where it has them.
std::uint64_t modeBits(const civ::RigProfile& profile);
// The rig's modes by Hamlib's names, with their filters' passbands ("\tCW\tNormal: 500.0 Hz,...").
std::string modesText(const civ::RigProfile& profile);
// The caps as rigctl prints them, the lines a client looks at.
std::string capsText(const RigFacts& facts, const civ::RigProfile& profile);
// A CRC-32 of the text, as Hamlib signs the rig information.
std::uint32_t crc32Of(std::string_view text);

}  // namespace share
