// Outgoing encodings (digit pairs, frequency data), the mode table, and the two senders of a
// frequency and a mode. Neither asks for the new status: that is the caller's choice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace riglink {

struct Mode {
    char key;
    std::uint8_t code;
    const char* displayName;
    const char* directoryText;
};

inline constexpr std::array<Mode, 6> modeTable{{
    {'L', 0x00, "LSB ", "LSB"},
    {'U', 0x01, "USB ", "USB"},
    {'A', 0x02, "AM  ", "AM"},
    {'C', 0x03, "CW  ", "CW"},
    {'R', 0x04, "RTTY", "RTTY"},
    {'F', 0x05, "FM  ", "FM"},
}};

inline constexpr const char* noneText = " NONE";

const Mode* modeForKey(std::string_view key);
std::optional<std::uint8_t> modeCodeForText(std::string_view text);

std::uint8_t encodeBcdPair(double value);
// The four frequency bytes, or nullopt when the rounded value needs more than eight digits.
std::optional<std::array<std::uint8_t, 4>> encodeFrequency(std::string_view kilohertzText);

// Sends the frequency; false, with nothing sent, when eight digits cannot hold it.
bool tuneFrequency(std::string_view kilohertzText);
void sendMode(std::uint8_t code);

}  // namespace riglink
