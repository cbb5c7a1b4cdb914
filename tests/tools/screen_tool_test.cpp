// The screen image builder: code page 437 mapping, the file layout, and the refusal of
// malformed picture texts and colour layouts with the line and column at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/screen_source.h"

namespace {

using tools::CellBytes;
using tools::SourceError;

// Checks the path of a screen image in both directions: picture text and colour layout each parse
// into cells, screenImage joins these into file bytes, decodeScreenImage takes them apart again
// and previewText turns them into rows of text. The parsers accept exactly 25 rows, so rowsOf,
// which ends each row with a newline, supplies the rows around the one under test. Malformed
// sources must throw SourceError with line and column counted from 1; damaged image files must
// throw std::runtime_error.
std::string rowsOf(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; ++i) text += row + "\n";
    return text;
}

// A colour layout with legend `a = 7 on 0` and a grid of 'a', with `rowText` as grid row 1.
std::string layoutWithFirstRow(const std::string& legend, const std::string& rowText) {
    return legend + rowText + "\n" + rowsOf(24, std::string(80, 'a'));
}

std::string hexPrefix(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < bytes.size(); ++i) {
        // Two hex digits and the terminating null fit, since a byte never prints wider than FF.
        char text[4];
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        if (!out.empty()) out += ' ';
        out += text;
    }
    return out;
}

TEST(Cp437, MapsGlyphsToTheirBytes) {
    // The mapping is many to one: ß and β share 0xE1, so neither can be told from the byte alone.
    // The no-break space has its own byte, 0xFF, apart from the plain blank 0x20.
    const std::pair<const char*, int> cases[] = {
        {" ", 0x20}, {"A", 0x41}, {"~", 0x7E}, {"⌂", 0x7F}, {"☺", 0x01},
        {"▼", 0x1F}, {"♪", 0x0D}, {"Ç", 0x80}, {"é", 0x82}, {"ÿ", 0x98},
        {"₧", 0x9E}, {"░", 0xB0}, {"│", 0xB3}, {"╔", 0xC9}, {"═", 0xCD},
        {"╗", 0xBB}, {"█", 0xDB}, {"▀", 0xDF}, {"▄", 0xDC}, {"ß", 0xE1},
        {"β", 0xE1}, {"µ", 0xE6}, {"°", 0xF8}, {"■", 0xFE}, {"\u00A0", 0xFF},
    };
    for (const auto& [glyph, byte] : cases) {
        // The glyph opens row 1, so its byte lands in cell 0; the 24 empty rows only complete the
        // count.
        const std::string text = std::string(glyph) + "\n" + rowsOf(24, "");
        const CellBytes cells = tools::parsePictureText(text, "t.txt");
        EXPECT_EQ(cells[0], byte) << glyph;
    }
}

TEST(Cp437, EveryByteButZeroComesBackThroughItsGlyph) {
    // Byte 0 is left out because it is shown as a blank, and a blank maps to 0x20, so 0 cannot
    // survive the round trip.
    for (int byte = 1; byte < 256; ++byte) {
        const auto back =
            tools::cp437OfUnicode(tools::unicodeOfCp437(static_cast<std::uint8_t>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
    EXPECT_EQ(tools::unicodeOfCp437(0x00), U' ');
    EXPECT_FALSE(tools::cp437OfUnicode(U'\u20AC').has_value());  // euro sign: not in the page
}

TEST(ScreenImage, HeaderThenCharacterAndAttributePairs) {
    // One row, 23 empty rows and a last row of 79 blanks and Z make 25, with Z in the very last
    // cell.
    const std::string picture = "AB\n" + rowsOf(23, "") + std::string(79, ' ') + "Z\n";
    const std::string layout =
        layoutWithFirstRow("a = 7 on 0\nb = yellow on blue\n", "b" + std::string(79, 'a'));
    const std::vector<std::uint8_t> image = tools::screenImage(
        tools::parsePictureText(picture, "p.txt"), tools::parseColourLayout(layout, "p.col"));
    // 7 header bytes plus 2000 cells of two bytes each.
    ASSERT_EQ(image.size(), 4007u);
    // The header ends in the data length, low byte first: A0 0F is 0x0FA0 = 4000. Then come the
    // pairs: 41 1E is A in yellow on blue, 42 07 is B in the colours of 'a', and 20 07 is a
    // filled-in blank.
    EXPECT_EQ(hexPrefix(image, 13), "FD 00 B8 00 00 A0 0F 41 1E 42 07 20 07");
    EXPECT_EQ(image[4005], 0x5A);  // row 25, column 80
    EXPECT_EQ(image[4006], 0x07);
}

TEST(PictureText, AcceptsCrLfAndFillsShortRowsWithBlanks) {
    std::string picture;
    // Only the second row holds text. Its x is cell 80, and cell 81 must be a blank, which shows
    // that the CR is not stored as a character.
    for (int i = 0; i < 25; ++i) picture += i == 1 ? "x\r\n" : "\r\n";
    const CellBytes cells = tools::parsePictureText(picture, "p.txt");
    EXPECT_EQ(cells[80], 'x');
    EXPECT_EQ(cells[81], 0x20);
    EXPECT_EQ(cells[0], 0x20);
}

TEST(PictureText, RefusesMalformedSourcesNamingLineAndColumn) {
    struct Case {
        std::string source;
        int line, column;
        const char* reason;
    };
    // Apart from the two row-count cases, every source has 25 rows, so only the intended fault can
    // be reported. A missing row is reported on the line after the last one, an extra row on its
    // own line, and an overlong row at column 81, the first that does not fit.
    const Case cases[] = {
        {rowsOf(24, ""), 25, 1, "only 24 rows"},
        {rowsOf(26, ""), 26, 1, "more than 25 rows"},
        {"\n\n" + std::string(81, '-') + "\n" + rowsOf(22, ""), 3, 81, "longer than 80"},
        {"abcd\tx\n" + rowsOf(24, ""), 1, 5, "tab"},
        {"ab\u20AC\n" + rowsOf(24, ""), 1, 3, "U+20AC has no code page 437"},
        {"\xC3\n" + rowsOf(24, ""), 1, 1, "cut short"},
        {"ok\xFFok\n" + rowsOf(24, ""), 1, 3, "invalid UTF-8"},
        {"\xC0\xAF\n" + rowsOf(24, ""), 1, 1, "invalid UTF-8"},  // overlong '/'
        {"a\x01\n" + rowsOf(24, ""), 1, 2, "control character"},
        // Columns count characters, not bytes: the box corner is three bytes.
        {"╔" + std::string(79, '=') + "x\n" + rowsOf(24, ""), 1, 81, "longer than 80"},
    };
    for (const Case& c : cases) {
        try {
            tools::parsePictureText(c.source, "title.txt");
            // Reached only when the parser returns without throwing, so a wrongly accepted source
            // cannot pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const SourceError& e) {
            EXPECT_EQ(e.file(), "title.txt");
            EXPECT_EQ(e.line(), c.line) << c.reason;
            EXPECT_EQ(e.column(), c.column) << c.reason;
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
            // A reverse search limited to position 0 matches only at the start, so the message
            // must begin with, for example, "title.txt:25:1: ".
            EXPECT_EQ(std::string(e.what()).rfind("title.txt:" + std::to_string(c.line) + ":" +
                                                      std::to_string(c.column) + ": ",
                                                  0),
                      0u);
        }
    }
}

TEST(ColourLayout, LegendGivesAttributeBytes) {
    const std::string legend =
        "# comment\n"
        "\n"
        "a = 7 on 0\n"
        "b = yellow on blue\n"
        "c = 15 on 4 blink\n"
        "d=0 on 7\n"
        "   e  =  LightCyan  ON  Black  \n"
        "f = white on lightgrey\n";
    const CellBytes cells =
        tools::parseColourLayout(layoutWithFirstRow(legend, "abcdef" + std::string(74, 'a')), "l");
    // An attribute is background * 16 + foreground, plus 0x80 for blink: 15 on 4 blink is 0x40 +
    // 0x0F + 0x80 = 0xCF. Names ignore case, so LightCyan on Black gives 0x0B.
    const int expected[] = {0x07, 0x1E, 0xCF, 0x70, 0x0B, 0x7F};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cells[i], expected[i]) << i;
    EXPECT_EQ(cells[1999], 0x07);
}

TEST(ColourLayout, RefusesMalformedSourcesNamingLineAndColumn) {
    const std::string a = "a = 7 on 0\n";
    const std::string fullRow(80, 'a');
    struct Case {
        std::string source;
        int line, column;
        const char* reason;
    };
    const Case cases[] = {
        {layoutWithFirstRow(a + "b = purple on 0\n", fullRow), 2, 5, "unknown colour 'purple'"},
        {layoutWithFirstRow(a + "b = 7 on 8\n", fullRow), 2, 10, "background must be 0 to 7"},
        {layoutWithFirstRow(a + "b = 16 on 0\n", fullRow), 2, 5, "foreground must be 0 to 15"},
        {layoutWithFirstRow(a + "b = 7 0\n", fullRow), 2, 7, "FOREGROUND on BACKGROUND"},
        {layoutWithFirstRow(a + "b = 7 on 0 bold\n", fullRow), 2, 12, "'blink'"},
        {layoutWithFirstRow(a + "bc = 7 on 0\n", fullRow), 2, 2, "exactly one letter"},
        {layoutWithFirstRow(a + "a = 7 on 1\n", fullRow), 2, 1, "already in the legend"},
        {layoutWithFirstRow(a, std::string(40, 'a') + "x" + std::string(39, 'a')), 2, 41,
         "'x' is not in the legend"},
        {layoutWithFirstRow(a, std::string(79, 'a')), 2, 80, "79 letters"},
        {layoutWithFirstRow(a, std::string(81, 'a')), 2, 81, "longer than 80"},
        {layoutWithFirstRow(a, "aaa aaaa" + std::string(72, 'a')), 2, 4, "blank in the grid"},
        {a + rowsOf(24, fullRow), 26, 1, "grid has 24 rows"},
        {a + rowsOf(26, fullRow), 27, 1, "more than 25 grid rows"},
        {a + fullRow + "\nb = 7 on 0\n" + rowsOf(24, fullRow), 3, 1, "before the grid"},
    };
    for (const Case& c : cases) {
        try {
            tools::parseColourLayout(c.source, "title.col");
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const SourceError& e) {
            EXPECT_EQ(e.line(), c.line) << c.reason;
            EXPECT_EQ(e.column(), c.column) << c.reason;
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(ScreenImage, DecodesAndPreviewsAsUtf8Rows) {
    const std::string picture = "╔═╗ RIGDX\n" + rowsOf(24, "");
    const std::string layout = layoutWithFirstRow("a = 7 on 0\nb = 14 on 1\nc = 12 on 0 blink\n",
                                                  "bbbcc" + std::string(75, 'a'));
    const std::vector<std::uint8_t> file = tools::screenImage(
        tools::parsePictureText(picture, "p"), tools::parseColourLayout(layout, "l"));
    const tools::DecodedImage image = tools::decodeScreenImage(file, "X.SCR");
    EXPECT_EQ(image.characters[0], 0xC9);
    // Cell 3 is the blank after the box corner, coloured by 'c': 12 on 0 with blink is 0x0C +
    // 0x80.
    EXPECT_EQ(image.attributes[3], 0x8C);

    const std::string plain = tools::previewText(image, false);
    // Nine characters and 71 blanks: the preview keeps trailing blanks, so the row is a full 80
    // columns.
    EXPECT_EQ(plain.substr(0, plain.find('\n')), "╔═╗ RIGDX" + std::string(71, ' '));
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 25);

    const std::string coloured = tools::previewText(image, true);
    // An escape sequence appears only where the attribute changes, so the blank and R share one.
    // Each begins with 0, a reset, which keeps the blink of 'c' from running on into IGDX.
    EXPECT_EQ(coloured.rfind("\x1b[0;93;44m╔═╗\x1b[0;91;40;5m R\x1b[0;37;40mIGDX", 0), 0u);
}

TEST(ScreenImage, DecodeRefusesFilesThatDoNotHoldTheirData) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {0xFD, 0x00, 0xB8},                                      // header cut short
        {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x04, 0x00, 0x41, 0x07},  // n = 4, two bytes present
        {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x01, 0x10},              // n = 4097, over one page
    };
    for (const auto& file : bad)
        EXPECT_THROW(tools::decodeScreenImage(file, "X.SCR"), std::runtime_error);
}

}  // namespace
