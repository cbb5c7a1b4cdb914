// The controls of the newer rigs beyond frequency, mode and split: the meters, the levels, RIT
// and XIT, CW text and power. Each goes through the one exchange where the profile has it and
// sends nothing where it has not (`lacking`, or no value).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "link/exchange.h"

namespace riglink {

// 15h with a meter's sub-command (S-meter, power, SWR, ALC, COMP): 0 to 255.
std::optional<int> readMeter(std::uint8_t meter);

// 14h with a level's sub-command (RF power, AF, key speed): 0 to 255.
std::optional<int> readLevel(std::uint8_t level);
Outcome setLevel(std::uint8_t level, int value);

// 21 00: the RIT/XIT offset in hertz, -9999 to 9999.
std::optional<int> readRitOffset();
Outcome setRitOffset(int hertz);
// 21 01 (RIT) or 21 02 (XIT) on or off.
std::optional<bool> readRitXitOn(std::uint8_t which);
Outcome setRitXitOn(std::uint8_t which, bool on);

// 17h: the text keyed in CW, at most 30 characters a frame; FFh stops what is being sent.
inline constexpr std::size_t cwFrameCharacters = 30;
Outcome sendCw(std::string_view text);
Outcome stopCw();

// 1A 03 (1A 02 on the rig that has them there): the width of the filter in use, for the mode
// in use; none where the profile has no widths or the mode carries none (FM).
std::vector<int> filterWidthsOf(std::uint8_t mode);  // the widths it can set, narrowest first
std::optional<int> readFilterWidth(std::uint8_t mode);
// The width of `filterWidthsOf` nearest `hertz` (the wider of two as near), set.
int nearestFilterWidth(std::uint8_t mode, int hertz);
Outcome setFilterWidth(std::uint8_t mode, int hertz);

// 18 01 after the wake-up preamble a sleeping rig needs, or 18 00.
Outcome setPower(bool on);

}  // namespace riglink
