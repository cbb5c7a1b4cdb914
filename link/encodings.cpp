// Digit pairs, frequency data and the two senders.
#include "link/encodings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "link/rig_link.h"

namespace riglink {
std::uint8_t encodeBcdPair(double value) {
    const double tens = std::floor(value / 10);
    const double byte = std::nearbyint(tens * 16 + (value - tens * 10));
    return static_cast<std::uint8_t>(static_cast<int>(byte) & 0xFF);
}

std::optional<std::array<std::uint8_t, 4>> encodeFrequency(std::string_view kilohertzText) {
    const double hertz = std::round(std::fabs(console::textValue(kilohertzText) * 1000));
    if (!(hertz <= 99999999.0)) return std::nullopt;
    char digits[9] = "00000000";
    const auto whole = static_cast<std::uint32_t>(hertz);
    char text[9];
    const auto end = std::to_chars(text, text + sizeof text, whole).ptr;
    std::copy(text, end, digits + 8 - (end - text));
    auto pair = [&](int first) {
        return encodeBcdPair((digits[first] - '0') * 10 + (digits[first + 1] - '0'));
    };
    return std::array<std::uint8_t, 4>{pair(6), pair(4), pair(2), pair(0)};
}

bool tuneFrequency(std::string_view kilohertzText) {
    const auto data = encodeFrequency(kilohertzText);
    // Eight digits cannot hold it: send no frequency rather than a wrong one.
    if (!data) return false;
    sendFrame(civ::Command::setFrequency, *data);
    return true;
}

void sendMode(std::uint8_t code) {
    const std::array<std::uint8_t, 1> data{code};
    sendFrame(civ::Command::setMode, data);
}

}  // namespace riglink
