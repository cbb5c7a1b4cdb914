// The cell glyph table: literal code points for each region of code page 437, and the way
// back from typed characters to cell bytes.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace console {
namespace {

// Checks the mapping between cell bytes and characters in three directions: byte to Unicode glyph,
// glyph back to byte, and byte to an ASCII substitute. The forward lookup is compared with literal
// code points, so an error in the table cannot hide behind a matching error in the way back. The
// round trip then covers the upper half, and a last sweep keeps each substitute printable.
struct GlyphCase {
    std::uint8_t byte;
    char32_t glyph;
};

TEST(Cp437, GlyphsOfEachRegion) {
    const GlyphCase cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'},
        {0x0D, U'\u266A'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
        {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x81, U'\u00FC'},
        {0x9E, U'\u20A7'}, {0xA5, U'\u00D1'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
        {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xCD, U'\u2550'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDF, U'\u2580'},
        {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const GlyphCase& c : cases)
        EXPECT_EQ(cp437Glyph(c.byte), c.glyph) << "byte " << int(c.byte);
}

// Two bytes sharing a glyph could not both map back, so distinctness is tested together with the
// return trip.
TEST(Cp437, EveryUpperGlyphIsDistinctAndMapsBack) {
    std::set<char32_t> seen;
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph at " << byte;
        EXPECT_EQ(cp437ByteFor(glyph), byte);
    }
}

TEST(Cp437, CharactersWithoutACellAreRefused) {
    // The first two characters do have glyphs, at 0x41 and 0x01, yet the way back gives no byte
    // for them.
    for (char32_t c : {U'A', U'\u263A', U'\u20AC', U'\u4E2D', U'\U0001F600'})
        EXPECT_FALSE(cp437ByteFor(c).has_value()) << static_cast<unsigned>(c);
    EXPECT_EQ(cp437ByteFor(U'\u00E9'), 0x82);
}

// What a terminal that shows only ASCII gets for cells the line-drawing set has no piece for.
TEST(Cp437, AsciiStandIns) {
    const struct {
        std::uint8_t byte;
        char shown;
    } cases[] = {
        {0x00, ' '}, {0x41, 'A'}, {0x7E, '~'}, {0x82, 'e'}, {0x9A, 'U'}, {0xA4, 'n'},
        {0xC9, '+'}, {0xCD, '='}, {0xB3, '|'}, {0xC4, '-'}, {0xDB, '#'}, {0xE1, 'B'},
        {0xF8, 'o'}, {0xFF, ' '}, {0x01, 'o'}, {0x1A, '>'}, {0x7F, '^'},
    };
    for (const auto& c : cases) EXPECT_EQ(asciiStandIn(c.byte), c.shown) << int(c.byte);
    // The table above samples 17 bytes; this covers all 256. The range 0x20 to 0x7E keeps control
    // codes and DEL from reaching a terminal.
    for (int byte = 0; byte < 256; ++byte) {
        const char shown = asciiStandIn(static_cast<std::uint8_t>(byte));
        EXPECT_TRUE(shown >= 0x20 && shown < 0x7F) << byte;
    }
}

}  // namespace
}  // namespace console
