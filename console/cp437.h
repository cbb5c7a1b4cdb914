// Code page 437: the glyph of every cell byte as a Unicode code point, and the way back for
// typed characters. The screen shows cells through it; the keyboard maps UTF-8 input with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace console {

// The glyph of a cell byte. 0x00 and 0x20 are blanks; the control range shows its PC glyphs.
char32_t cp437Glyph(std::uint8_t byte);

// The cell byte (0x80-0xFF) whose glyph is `codePoint`, for typed non-ASCII characters.
std::optional<std::uint8_t> cp437ByteFor(char32_t codePoint);

// A plain ASCII character that stands in for a cell byte's glyph on a terminal that shows no
// other characters: the byte itself for printable ASCII, the base letter of an accented one,
// '+', '-', '|' for lines and corners, '#' for blocks.
char asciiStandIn(std::uint8_t byte);

// The UTF-8 bytes of a code point.
std::string utf8Of(char32_t codePoint);

}  // namespace console
