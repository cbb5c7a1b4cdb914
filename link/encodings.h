// Outgoing encodings (digit pairs, frequency data) and the two senders of a
// frequency and a mode. Neither asks for the new status: that is the caller's choice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace riglink {

inline constexpr const char* noneText = " NONE";

// The digit pair (tens in the high four bits) of `value` rounded to a whole number, ties to
// the even one; for values from 0 to 99.
std::uint8_t encodeBcdPair(double value);
// The digit pair of the whole channel `channel` rounds to, halves upward, so that steps of one
// from a fraction reach one channel after another; nullopt for what no pair can carry.
std::optional<std::uint8_t> encodeChannel(double channel);
// The whole hertz of a kilohertz text as the console reads a number ("7040.5": 7040500).
std::int64_t hertzOfKilohertzText(std::string_view kilohertzText);
// The frequency in hertz as `frequencyBytes` (4 or 5) packed BCD bytes, least significant
// pair first; nullopt when the rounded value needs more digits than they hold (8 or 10).
std::optional<std::vector<std::uint8_t>> encodeFrequency(std::string_view kilohertzText,
                                                         int frequencyBytes = 4);

// Sends the frequency in the active profile's bytes; false, with nothing sent, when they
// cannot hold it.
bool tuneFrequency(std::string_view kilohertzText);
bool tuneHertz(std::int64_t hertz);
void sendMode(std::uint8_t code);

}  // namespace riglink
