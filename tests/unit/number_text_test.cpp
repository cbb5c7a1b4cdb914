// Number texts and the reading of numbers, checked against literal texts.
#include <gtest/gtest.h>

#include "console/console.h"

namespace {

using console::numberText;
using console::textValue;

// A space stands where a minus sign would, and the zero before the decimal point is dropped. Seven
// digits is the limit: 1234567 prints whole, while 12345678 turns to an exponent. Small values do
// so only when their digits don't fit, so .05 stays plain but 0.01234567 does not.
TEST(NumberText, SinglePrecision) {
    const std::pair<float, const char*> cases[] = {
        {0.5f, " .5"},
        {10.0f, " 10"},
        {-2.0f, "-2"},
        {0.0f, " 0"},
        {1.0f, " 1"},
        {12.0f, " 12"},
        {-3.0f, "-3"},
        {2.5f, " 2.5"},
        {0.05f, " .05"},
        {1e8f, " 1E+08"},
        {1e-8f, " 1E-08"},
        {14025.555f, " 14025.55"},
        {14025.5f, " 14025.5"},
        {1234567.0f, " 1234567"},
        {12345678.0f, " 1.234568E+07"},
        {0.1234567f, " .1234567"},
        {0.01234567f, " 1.234567E-02"},
        {21000.0f, " 21000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(numberText(value), text) << value;
}

// The argument's type picks the format: a double gets up to 16 digits and a D exponent. Dropping
// an f suffix in the table above would therefore change the expected text.
TEST(NumberText, DoublePrecision) {
    EXPECT_EQ(numberText(0.5), " .5");
    EXPECT_EQ(numberText(512039.99999999994), " 512039.9999999999");
    EXPECT_EQ(numberText(1e17), " 1D+17");
    EXPECT_EQ(numberText(-1234567890.5), "-1234567890.5");
}

// Blanks are skipped even between digits, so "1 2" reads as 12. D works as E does, and an exponent
// letter without digits is ignored. Text that doesn't start with a number gives 0, with no sign of
// failure.
TEST(TextValue, ReadsTheLeadingNumber) {
    const std::pair<const char*, double> cases[] = {
        {"12abc", 12},
        {"1 2", 12},
        {"", 0},
        {" .5", 0.5},
        {"abc", 0},
        {"-14250", -14250},
        {"7040.5", 7040.5},
        {"1E3", 1000},
        {"2d2", 200},
        {"\t 42", 42},
        {"14250 KHZ", 14250},
        {"1.5e", 1.5},
        {"FD03", 0},
        {"00502514", 502514},
        {"1E0000000000001", 10},
        {"1E-00000000000002", 0.01},
        {"5E000", 5},
    };
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(textValue(text), value) << text;
}

TEST(UpperCase, OnlyLettersChange) {
    EXPECT_EQ(console::upperCase("abz#&1Q"), "ABZ#&1Q");
}

TEST(ParseAnswers, TextAndNumberRules) {
    // A bare comma makes the answer invalid, while quotes keep it as text. After the closing quote
    // only blanks may follow.
    EXPECT_FALSE(console::parseTextAnswer("A,B").ok);
    EXPECT_EQ(console::parseTextAnswer("\"A,B\"").text, "A,B");
    EXPECT_EQ(console::parseTextAnswer("  X  ").text, "X");
    EXPECT_FALSE(console::parseTextAnswer("\"A\" B").ok);
    EXPECT_TRUE(console::parseTextAnswer("\"A\"  ").ok);

    // Stricter than textValue, which reads 12 from the same text. An empty answer is still valid
    // and counts as 0.
    EXPECT_FALSE(console::parseNumberAnswer("12abc").ok);
    EXPECT_TRUE(console::parseNumberAnswer("").ok);
    EXPECT_EQ(console::parseNumberAnswer("").number, 0);
    EXPECT_EQ(console::parseNumberAnswer("  7  ").number, 7);
    EXPECT_FALSE(console::parseNumberAnswer("1,2").ok);
    EXPECT_FALSE(console::parseNumberAnswer("abc").ok);
}

}  // namespace
