// The directory tool's exact decimal conversions and its CSV record reader and writer.
#include <gtest/gtest.h>

#include "tools/dirtool/csv.h"
#include "tools/dirtool/decimal.h"

namespace {

using dirtool::parseDecimal;

// Checks the two text layers under the directory tool: decimal numbers and CSV records. Numbers
// are parsed from text, moved by powers of ten, rounded to fixed places or compared, and the
// results are checked as text so that no binary floating-point error can slip in. CSV text is
// split into records that remember the line they began on, and single fields are quoted again for
// writing. Parsing can fail, so a result has to be checked before it is used.
TEST(DirtoolDecimal, MegahertzAndHertzBecomeKilohertzWithoutTrailingZeros) {
    // shift is a power of ten: 3 turns MHz into kHz, -3 turns Hz into kHz, 0 only normalizes. So
    // 7.0405 with 3 gives 7040.5.
    struct Case {
        const char* text;
        int shift;
        const char* kilohertz;
    };
    const Case cases[] = {
        {"14.074000", 3, "14074"},   {"7.0405", 3, "7040.5"},   {"0.1", 3, "100"},
        {"29.99999", 3, "29999.99"}, {" 3.573 ", 3, "3573"},    {"1.4E1", 3, "14000"},
        {"14074000", -3, "14074"},   {"7040500", -3, "7040.5"}, {"123456.7", -3, "123.4567"},
        {"100000", -3, "100"},       {"0.000", 3, "0"},         {"512.04", 0, "512.04"},
        {"-3.5", 3, "-3500"},        {".5", 3, "500"},          {"10.", 3, "10000"},
        {"0.0001", 3, "0.1"},
    };
    for (const Case& c : cases) {
        const auto number = parseDecimal(c.text);
        ASSERT_TRUE(number) << c.text;
        EXPECT_EQ(number->shifted(c.shift).plainText(), c.kilohertz) << c.text;
    }
    // A number needs at least one digit, so a lone point fails while .5 and 10. pass. 1e99 is well
    // formed but refused, unlike 1.4E1.
    for (const char* bad : {"", "  ", "abc", "14.074 MHz", "1,5", "--1", "1e99", "."})
        EXPECT_FALSE(parseDecimal(bad)) << bad;
}

TEST(DirtoolDecimal, FixedPlacesRoundHalfAwayFromZeroAndSayWhenInexact) {
    struct Case {
        const char* text;
        int decimals;
        const char* fixed;
        bool exact;
    };
    // exact turns false as soon as a digit other than zero is dropped, even if the text then shows
    // only zeros: 0.0000001 at 6 places gives 0.000000 and false. Rounding can carry through all
    // digits, as from 9.9999995 to 10.000000.
    const Case cases[] = {
        {"7.0405", 6, "7.040500", true},
        {"14.25", 6, "14.250000", true},
        {"0.1", 6, "0.100000", true},
        {"123456.7", 0, "123457", false},
        {"123456.4", 0, "123456", false},
        {"0.1234565", 6, "0.123457", false},
        {"9.9999995", 6, "10.000000", false},
        {"29999990", 0, "29999990", true},
        {"0", 2, "0.00", true},
        {"0.0000001", 6, "0.000000", false},
        {"-2.5", 0, "-3", false},
    };
    for (const Case& c : cases) {
        const dirtool::FixedText f = dirtool::fixedText(*parseDecimal(c.text), c.decimals);
        EXPECT_EQ(f.text, c.fixed) << c.text;
        EXPECT_EQ(f.exact, c.exact) << c.text;
    }
}

TEST(DirtoolDecimal, ComparesExactly) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Only the value counts, not the spelling: trailing zeros, an exponent or a minus before zero
    // make no difference.
    const Case cases[] = {
        {"29999.99", "29999.99", 0},
        {"29999.990", "29999.99", 0},
        {"29999.991", "29999.99", 1},
        {"99.99", "100", -1},
        {"100", "1e2", 0},
        {"-5", "3", -1},
        {"-5", "-3", -1},
        {"0", "-0", 0},
        {"0.001", "0", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dirtool::compare(*parseDecimal(c.a), *parseDecimal(c.b)), c.order)
            << c.a << " vs " << c.b;
}

TEST(DirtoolDecimal, LeadingNumberStopsBeforeOtherText) {
    const auto leading = dirtool::leadingDecimal("  14250 KHZ");
    ASSERT_TRUE(leading);
    EXPECT_EQ(leading->number.plainText(), "14250");
    // end is the index just after the number: two blanks and five digits make 7. The caller can
    // take the text from there on as the unit.
    EXPECT_EQ(leading->end, 7u);
    EXPECT_FALSE(dirtool::leadingDecimal("KHZ 14250"));
}

TEST(DirtoolCsv, QuotedFieldsKeepCommasQuotesAndLineBreaks) {
    // The input starts with a UTF-8 byte order mark, which must not become part of the first
    // column name, and mixes CRLF with LF.
    const auto records = dirtool::parseCsv(
        "\xEF\xBB\xBFName,Frequency\r\n"
        "\"Club, East\",7.040500\r\n"
        "\r\n"
        "\"The \"\"Net\"\"\",3.940\n"
        "\"two\nlines\",14.2\n"
        "plain , 5\n"
        "\"open,1");
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"Name", "Frequency"}));
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"Club, East", "7.040500"}));
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"The \"Net\"", "3.940"}));
    EXPECT_EQ(records[2].line, 4);
    EXPECT_EQ(records[3].fields, (std::vector<std::string>{"two\nlines", "14.2"}));
    EXPECT_EQ(records[3].line, 5);
    EXPECT_EQ(records[4].fields, (std::vector<std::string>{"plain ", " 5"}));
    EXPECT_EQ(records[4].line, 7);
    EXPECT_TRUE(records[5].unterminatedQuote);
    EXPECT_EQ(records[5].line, 8);
    EXPECT_FALSE(records[4].unterminatedQuote);
}

// A comma, a quote or a leading blank calls for quotes, and quotes inside are doubled. An empty
// field is written as nothing.
TEST(DirtoolCsv, FieldsAreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(dirtool::csvField("NET"), "NET");
    EXPECT_EQ(dirtool::csvField("Club, East"), "\"Club, East\"");
    EXPECT_EQ(dirtool::csvField("The \"Net\""), "\"The \"\"Net\"\"\"");
    EXPECT_EQ(dirtool::csvField(" padded"), "\" padded\"");
    EXPECT_EQ(dirtool::csvField(""), "");
}

}  // namespace
