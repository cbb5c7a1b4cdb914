// Digit pairs, frequency data and the two senders.
#include "link/encodings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"

namespace riglink {
std::uint8_t encodeBcdPair(double value) {
    const double tens = std::floor(value / 10);
    const double byte = std::nearbyint(tens * 16 + (value - tens * 10));
    return static_cast<std::uint8_t>(static_cast<int>(byte) & 0xFF);
}

std::optional<std::vector<std::uint8_t>> encodeFrequency(std::string_view kilohertzText,
                                                         int frequencyBytes) {
    const int digitCount = 2 * frequencyBytes;
    const double limit = std::pow(10.0, digitCount) - 1;
    const double hertz = std::round(std::fabs(console::textValue(kilohertzText) * 1000));
    if (!(hertz <= limit)) return std::nullopt;
    std::string digits(static_cast<std::size_t>(digitCount), '0');
    const auto whole = static_cast<std::uint64_t>(hertz);
    char text[24];
    const auto end = std::to_chars(text, text + std::size(text), whole).ptr;
    std::copy(text, end, digits.end() - (end - text));
    std::vector<std::uint8_t> data;
    for (int first = digitCount - 2; first >= 0; first -= 2) {
        const auto at = static_cast<std::size_t>(first);
        data.push_back(encodeBcdPair((digits[at] - '0') * 10 + (digits[at + 1] - '0')));
    }
    return data;
}

bool tuneFrequency(std::string_view kilohertzText) {
    const auto data = encodeFrequency(kilohertzText, records::rigProfile().frequencyBytes);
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
