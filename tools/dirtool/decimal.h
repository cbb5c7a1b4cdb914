// Exact decimal numbers for frequency texts: a CSV frequency in MHz or Hz becomes a kHz text
// and back without passing through binary floating point, so no rounding noise appears.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dirtool {

// digits x 10^exponent, with no leading or trailing zeros in `digits`; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    // Ten to the power `places` times this number.
    Decimal shifted(int places) const;
    // Plain positional text without exponent or trailing zeros: "14074", "7040.5", "0.25".
    std::string plainText() const;
};

struct FixedText {
    std::string text;
    bool exact = true;  // false when digits beyond `decimals` were rounded away
};
// Exactly `decimals` places, rounded half away from zero: "7.040500", "14074000".
FixedText fixedText(const Decimal& number, int decimals);

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const Decimal& a, const Decimal& b);

struct LeadingDecimal {
    Decimal number;
    std::size_t end = 0;  // the position after the number
};
// The number a text begins with (blanks before it skipped): an optional sign, digits with an
// optional point, an optional exponent (E or D). Nothing when the text does not begin so.
std::optional<LeadingDecimal> leadingDecimal(std::string_view text);
// A text that is one number and nothing else, blanks around it allowed.
std::optional<Decimal> parseDecimal(std::string_view text);

}  // namespace dirtool
