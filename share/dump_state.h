// The text of `\dump_state`: the rig's capabilities as Hamlib's NET rigctl backend reads them
// when it opens (protocol version 1: the fixed lines, then "key=value" lines up to "done").
#pragma once

#include <cstdint>
#include <string>

namespace share {

struct RigFacts {
    std::int64_t lowestHz = 0;
    std::int64_t highestHz = 0;
    // How long the slowest answer may take; the client waits this plus half a second.
    int timeoutMs = 0;
    // What a client may ask beyond frequency, mode and VFO.
    bool transmit = false;  // T keys the rig
    bool sMeter = false;    // l STRENGTH
};

std::string dumpState(const RigFacts& facts);

}  // namespace share
