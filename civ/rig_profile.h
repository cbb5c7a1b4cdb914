// What the controller needs to know about one transceiver model. Pure.
#pragma once

#include <cstdint>

namespace civ {

// One bit per key of the mode menu, in its order: L U A C R F.
inline constexpr std::uint8_t modeLsb = 0x01, modeUsb = 0x02, modeAm = 0x04, modeCw = 0x08,
                              modeRtty = 0x10, modeFm = 0x20;
inline constexpr std::uint8_t allMenuModes = 0x3F;

struct RigProfile {
    const char* name;
    std::uint8_t rigAddress;
    std::uint8_t controllerAddress;
    int baud;
    int frequencyBytes;
    int memoryChannels;  // numbered from 1
    // Both bounds included. Single precision: an operator's typed number is held that way.
    float lowestKilohertz;
    float highestKilohertz;
    bool modeFilterByte = false;  // its 04h answer carries a filter byte after the mode
    bool transceiverId = false;   // it answers "read transceiver ID" (19h 00h)
    std::uint8_t menuModes = allMenuModes;
};

inline constexpr RigProfile firstRig{"IC-735", 0x04, 0x02, 1200, 4, 12, 100.0f, 29999.99f};

}  // namespace civ
