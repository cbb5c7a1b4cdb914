// Number texts as the console writes and reads them: a sign position, up to 7 (16) significant
// digits, plain or exponent form; and the reading of a leading decimal number.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "console/console.h"

namespace console {
namespace {

std::string formatNumber(double value, int significant, char exponentLetter, double largest) {
    if (value == 0) return " 0";
    const char sign = value < 0 ? '-' : ' ';
    double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) magnitude = largest;
    // std::to_chars, unlike printf, never takes a decimal comma from the process's locale.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                       std::chars_format::scientific, significant - 1);
    std::string text(buffer, written.ptr);
    std::size_t e = text.find('e');
    int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = static_cast<int>(digits.size());
    const int fractionDigits = count - 1 - exponent;

    // Built by appending onto the sign: GCC 12 at -O3 misreads "literal" + temporary string.
    std::string out(1, sign);
    if (exponent + 1 <= significant && fractionDigits <= significant) {
        if (exponent >= 0) {
            const auto integerDigits = static_cast<std::size_t>(std::min(count, exponent + 1));
            out.append(digits, 0, integerDigits);
            out.append(static_cast<std::size_t>(std::max(0, exponent + 1 - count)), '0');
            if (count > exponent + 1) {
                out += '.';
                out.append(digits, integerDigits);
            }
        } else {
            out += '.';
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out.append(digits, 1);
    }
    char expText[16];
    std::snprintf(expText, sizeof expText, "%c%c%02d", exponentLetter, exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    out += expText;
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string numberText(float value) {
    return formatNumber(static_cast<double>(value), 7, 'E', 1.701412e38);
}

std::string numberText(double value) {
    return formatNumber(value, 16, 'D', std::numeric_limits<double>::max());
}

ScannedNumber scanNumber(std::string_view text, std::size_t pos) {
    ScannedNumber result;
    result.end = pos;
    std::size_t i = pos;
    auto skipBlanks = [&] {
        while (i < text.size() && isBlank(text[i])) ++i;
    };
    skipBlanks();
    std::string clean;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') clean += '-';
        ++i;
        skipBlanks();
    }
    bool digits = false;
    bool point = false;
    std::size_t end = pos;
    for (;;) {
        std::size_t j = i;
        while (j < text.size() && isBlank(text[j])) ++j;
        if (digits || point) {
            // Blanks inside a number are ignored, but only when the number goes on after them.
            if (j < text.size() && (isDigit(text[j]) || (text[j] == '.' && !point))) i = j;
        }
        if (i < text.size() && isDigit(text[i])) {
            clean += text[i++];
            digits = true;
            end = i;
        } else if (i < text.size() && text[i] == '.' && !point) {
            clean += text[i++];
            point = true;
            if (digits) end = i;
        } else {
            break;
        }
    }
    if (!digits) return result;
    // Exponent: E or D in either case, an optional sign, digits.
    std::size_t j = i;
    while (j < text.size() && isBlank(text[j])) ++j;
    if (j < text.size() && (text[j] == 'E' || text[j] == 'e' || text[j] == 'D' || text[j] == 'd')) {
        std::string exponent = "e";
        ++j;
        end = j;
        while (j < text.size() && isBlank(text[j])) ++j;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
            exponent += text[j++];
            end = j;
        }
        bool expDigits = false;
        for (;;) {
            while (j < text.size() && isBlank(text[j]) && expDigits) {
                std::size_t k = j;
                while (k < text.size() && isBlank(text[k])) ++k;
                if (k < text.size() && isDigit(text[k]))
                    j = k;
                else
                    break;
            }
            if (j < text.size() && isDigit(text[j])) {
                // Leading zeros add nothing; past eleven digits the value is 0 or out of range.
                const bool leadingZero =
                    text[j] == '0' && exponent.find_first_of("123456789") == std::string::npos;
                if (!leadingZero && exponent.size() < 12) exponent += text[j];
                ++j;
                end = j;
                expDigits = true;
            } else {
                break;
            }
        }
        if (expDigits) clean += exponent;
    }
    result.found = true;
    // The digits are plain ASCII with a point; from_chars reads them whatever the locale says.
    // A value past the range reads as infinity, as strtod would give it.
    const bool negative = !clean.empty() && clean[0] == '-';
    const char* first = clean.data() + (negative ? 1 : 0);
    double value = 0;
    const auto parsed = std::from_chars(first, clean.data() + clean.size(), value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it is out of range: tell large from tiny.
        const std::size_t e = clean.find('e');
        const bool tiny = e != std::string::npos && clean.find('-', e) != std::string::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    result.value = negative ? -value : value;
    result.end = end;
    return result;
}

double textValue(std::string_view text) {
    return scanNumber(text).value;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace console
