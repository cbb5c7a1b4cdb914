// Exact decimal arithmetic on digit strings: parsing, shifting by powers of ten, comparing and
// rounding to a fixed number of places.
#include "tools/dirtool/decimal.h"

#include <algorithm>

namespace dirtool {
namespace {

// Exponents beyond this are no frequency; refusing them keeps digit strings small.
constexpr int exponentLimit = 40;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Gives each value one form: no zeros at either end of the digits, with trailing ones moved into
// the exponent. "014500" at exponent -2 becomes "145" at 0. Digits that are all zeros, or none,
// give the default Decimal whatever the sign and exponent.
Decimal normalised(bool negative, std::string digits, int exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {};
    digits.erase(0, first);
    const std::size_t last = digits.find_last_not_of('0');
    // Must come before the erase below, which changes the size it counts from.
    exponent += static_cast<int>(digits.size() - 1 - last);
    digits.erase(last + 1);
    return {negative, std::move(digits), exponent};
}

// The magnitude's digits written at exponent `at` (at most the number's own exponent).
std::string digitsAt(const Decimal& number, int at) {
    // A larger `at` would make the difference negative and the cast a huge length.
    return number.digits + std::string(static_cast<std::size_t>(number.exponent - at), '0');
}

// Writes both numbers at the lower exponent and compares the strings. For 14.5 and 9 these are
// "145" and "90". The longer is greater because normalised digits have no leading zeros; at equal
// length, text order is numeric order.
int compareMagnitude(const Decimal& a, const Decimal& b) {
    if (a.isZero() || b.isZero()) return a.isZero() == b.isZero() ? 0 : (a.isZero() ? -1 : 1);
    const int at = std::min(a.exponent, b.exponent);
    const std::string x = digitsAt(a, at);
    const std::string y = digitsAt(b, at);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

Decimal Decimal::shifted(int places) const {
    Decimal result = *this;
    if (!isZero()) result.exponent += places;
    return result;
}

// With digits 145, exponent 2 gives 14500, -2 gives 1.45 and -5 gives 0.00145.
std::string Decimal::plainText() const {
    if (isZero()) return "0";
    std::string text = negative ? "-" : "";
    if (exponent >= 0) return text + digits + std::string(static_cast<std::size_t>(exponent), '0');
    const std::size_t fraction = static_cast<std::size_t>(-exponent);
    if (fraction >= digits.size())
        return text + "0." + std::string(fraction - digits.size(), '0') + digits;
    return text + digits.substr(0, digits.size() - fraction) + "." +
           digits.substr(digits.size() - fraction);
}

// Rounds the magnitude and adds the sign last, so halves go away from zero: -0.125 to two places
// is -0.13. `exact` tells whether a nonzero digit was lost.
FixedText fixedText(const Decimal& number, int decimals) {
    // The whole number of units of 10^-decimals, as a digit string.
    std::string units;
    bool exact = true;
    const int scale = number.exponent + decimals;
    if (number.isZero()) {
        units = "0";
    } else if (scale >= 0) {
        units = number.digits + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const std::size_t cut = static_cast<std::size_t>(-scale);
        std::string padded = number.digits;
        // Leaves at least one digit before the cut, so 0.004 to two places splits into "0" and
        // "4".
        if (padded.size() < cut + 1) padded.insert(0, cut + 1 - padded.size(), '0');
        units = padded.substr(0, padded.size() - cut);
        const std::string dropped = padded.substr(padded.size() - cut);
        exact = dropped.find_first_not_of('0') == std::string::npos;
        // The carry runs left through nines. 9.996 to two places has units 999, which become 000
        // and then 1000, giving 10.00.
        if (dropped.front() >= '5') {
            std::size_t i = units.size();
            while (i > 0 && units[i - 1] == '9') units[--i] = '0';
            if (i == 0)
                units.insert(units.begin(), '1');
            else
                ++units[i - 1];
        }
    }
    const std::size_t places = static_cast<std::size_t>(decimals);
    if (units.size() < places + 1) units.insert(0, places + 1 - units.size(), '0');
    std::string text = units.substr(0, units.size() - places);
    if (places > 0) text.append(".").append(units, units.size() - places);
    // A negative number rounded to nothing is written without its sign: -0.004 gives 0.00.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    if (number.negative && !zero) text.insert(0, 1, '-');
    return {text, exact};
}

// Signs decide first, with zero counted as not negative. Between two negatives the larger
// magnitude is the smaller number, hence the reversal.
int compare(const Decimal& a, const Decimal& b) {
    const bool aNegative = a.negative && !a.isZero();
    const bool bNegative = b.negative && !b.isZero();
    if (aNegative != bNegative) return aNegative ? -1 : 1;
    const int magnitude = compareMagnitude(a, b);
    return aNegative ? -magnitude : magnitude;
}

std::optional<LeadingDecimal> leadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    int exponent = 0;
    bool any = false;
    while (i < text.size() && isDigit(text[i])) {
        digits += text[i++];
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            digits += text[i++];
            --exponent;
            any = true;
        }
    }
    if (!any) return std::nullopt;
    std::size_t end = i;
    // Without digits after the letter, `end` stays before it: 12E reads as 12 and leaves the E to
    // the caller.
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        bool minus = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) minus = text[j++] == '-';
        int value = 0;
        bool expDigits = false;
        while (j < text.size() && isDigit(text[j])) {
            // Capping at 400 keeps a long run of digits from overflowing the int while staying
            // above the limit of 40, so it is still refused.
            value = std::min(value * 10 + (text[j++] - '0'), 10 * exponentLimit);
            expDigits = true;
        }
        if (expDigits) {
            if (value > exponentLimit) return std::nullopt;
            exponent += minus ? -value : value;
            end = j;
        }
    }
    return LeadingDecimal{normalised(negative, digits, exponent), end};
}

std::optional<Decimal> parseDecimal(std::string_view text) {
    const std::optional<LeadingDecimal> leading = leadingDecimal(text);
    if (!leading) return std::nullopt;
    // Trailing blanks are allowed; 145.5 MHz is refused.
    for (std::size_t i = leading->end; i < text.size(); ++i)
        if (!isBlank(text[i])) return std::nullopt;
    return leading->number;
}

}  // namespace dirtool
