// The packed BCD codec.
#include "civ/bcd.h"

#include <algorithm>

namespace civ {

// Converts between non-negative numbers and packed BCD, two digits a byte. The single-byte pair
// does the digit work, the buffer pair loops over it in either byte order, and the frequency pair
// fixes the low-first order on top. Input that does not fit comes back as nullopt, and no state is
// kept.
std::optional<std::uint8_t> bcdByte(int value) {
    if (value < 0 || value > 99) return std::nullopt;
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

std::optional<int> bcdValue(std::uint8_t byte) {
    const int tens = byte >> 4;
    const int units = byte & 0x0F;
    if (tens > 9 || units > 9) return std::nullopt;
    return tens * 10 + units;
}

std::optional<std::vector<std::uint8_t>> encodeBcd(std::int64_t value, int byteCount,
                                                   DigitOrder order) {
    if (value < 0 || byteCount < 1) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(byteCount));
    // Least significant pair first, turned round at the end for the other order.
    for (std::uint8_t& byte : bytes) {
        // Dereferenced without a test: value is not negative here, so the remainder stays within 0
        // to 99.
        byte = *bcdByte(static_cast<int>(value % 100));
        value /= 100;
    }
    // Whatever is left did not fit: 100 in one byte writes 00 and leaves 1.
    if (value != 0) return std::nullopt;
    if (order == DigitOrder::highFirst) std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

std::optional<std::int64_t> decodeBcd(std::span<const std::uint8_t> bytes, DigitOrder order) {
    // Past 18 digits a value would not fit the result.
    if (bytes.empty() || bytes.size() > 9) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Either order yields the most significant pair first, so low-first 00 00 25 14 is read
        // from its end and grows 14, 1425, 142500, 14250000.
        const std::uint8_t byte =
            order == DigitOrder::highFirst ? bytes[i] : bytes[bytes.size() - 1 - i];
        const auto pair = bcdValue(byte);
        if (!pair) return std::nullopt;
        value = value * 100 + *pair;
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> encodeFrequencyField(std::int64_t hertz, int byteCount) {
    return encodeBcd(hertz, byteCount, DigitOrder::lowFirst);
}

std::optional<std::int64_t> decodeFrequencyField(std::span<const std::uint8_t> field,
                                                 int byteCount) {
    if (byteCount < 1 || field.size() != static_cast<std::size_t>(byteCount)) return std::nullopt;
    return decodeBcd(field, DigitOrder::lowFirst);
}

}  // namespace civ
