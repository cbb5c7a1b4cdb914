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
    // Whole first: rounding the finished byte would carry a units digit of 9.5 up to 10 (0Ah).
    // Outside 0 to 99 (and for a value that is no number) the nearest pair, never a wrong byte.
    const double bounded = value >= 0 ? std::min(value, 99.0) : 0.0;
    const int whole = static_cast<int>(std::nearbyint(bounded));
    return static_cast<std::uint8_t>((whole / 10) * 16 + whole % 10);
}

std::optional<std::uint8_t> encodeChannel(double channel) {
    const double whole = std::round(channel);
    if (!(whole >= 0 && whole <= 99)) return std::nullopt;
    return encodeBcdPair(whole);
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
