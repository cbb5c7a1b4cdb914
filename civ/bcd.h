// Packed BCD as CI-V carries numbers: two decimal digits a byte, the tens in the high four
// bits. Frequencies go least significant pair first; channels, meters and the like most
// significant first. The one codec of the project: pure, every reader and writer uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace civ {

enum class DigitOrder { lowFirst, highFirst };

// The byte of two digits for 0 to 99; nullopt outside.
std::optional<std::uint8_t> bcdByte(int value);
// The number a byte's two digits stand for; nullopt when either half is past 9.
std::optional<int> bcdValue(std::uint8_t byte);

// `value` in `byteCount` bytes; nullopt when it is negative or needs more digits.
std::optional<std::vector<std::uint8_t>> encodeBcd(std::int64_t value, int byteCount,
                                                   DigitOrder order);
// The number the bytes hold; nullopt when a byte is not two digits or there are none.
std::optional<std::int64_t> decodeBcd(std::span<const std::uint8_t> bytes, DigitOrder order);

// A frequency in hertz as a frequency field of `byteCount` (4 or 5) bytes.
std::optional<std::vector<std::uint8_t>> encodeFrequencyField(std::int64_t hertz, int byteCount);
// The hertz of a frequency field; nullopt unless it has exactly `byteCount` valid bytes.
std::optional<std::int64_t> decodeFrequencyField(std::span<const std::uint8_t> field,
                                                 int byteCount);

}  // namespace civ
