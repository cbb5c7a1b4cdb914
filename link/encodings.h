// Outgoing encodings (digit pairs, frequency data) and the two senders of a
// frequency and a mode. Neither asks for the new status: that is the caller's choice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riglink {

inline constexpr const char* noneText = " NONE";

// The digit pair (tens in the high four bits) of `value` rounded to a whole number, ties to
// the even one; for values from 0 to 99.
std::uint8_t encodeBcdPair(double value);
// The digit pair of the whole channel `channel` rounds to, halves upward, so that steps of one
// from a fraction reach one channel after another; nullopt for what no pair can carry.
std::optional<std::uint8_t> encodeChannel(double channel);
// The four frequency bytes, or nullopt when the rounded value needs more than eight digits.
std::optional<std::array<std::uint8_t, 4>> encodeFrequency(std::string_view kilohertzText);

// Sends the frequency; false, with nothing sent, when eight digits cannot hold it.
bool tuneFrequency(std::string_view kilohertzText);
void sendMode(std::uint8_t code);

}  // namespace riglink
