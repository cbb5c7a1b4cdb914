// UTF-8 decoding and encoding for the tool's texts, and the way to and from code page 437
// through the console's one table.
#include "tools/dirtool/text437.h"

#include "console/cp437.h"

namespace dirtool {
namespace {

// A U+FFFD that really stands in the text decodes to this value with length 3, so only this value
// together with length 1 marks a bad byte.
constexpr char32_t replacement = U'\uFFFD';

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// The character at `text[at]`; a byte that starts no valid sequence counts as one bad character.
Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, which is under 80h, and
    // is refused as overlong.
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        lowest = 0x10000;
    } else {
        return {replacement, 1};
    }
    // A sequence cut short by the end of the text gives up only its lead byte, so a final E2 82
    // yields two bad characters, one for each byte.
    if (at + length > text.size()) return {replacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return {replacement, 1};
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 29h = E9h.
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {replacement, 1};
    return {value, length};
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (d.codePoint == replacement && d.length == 1) return false;
        i += d.length;
    }
    return true;
}

}  // namespace

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = decodeAt(utf8, i);
        out.push_back(d.codePoint);
        i += d.length;
    }
    return out;
}

std::string utf8FromCp437(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes under 80h pass unchanged, control codes included; they are not turned into glyphs.
        if (byte < 0x80)
            out += c;
        else
            out += console::utf8Of(console::cp437Glyph(byte));
    }
    return out;
}

std::string utf8OrLatin1(std::string_view text) {
    // The choice is made for the whole text: one bad byte makes every byte ISO 8859-1, so a C3 A9
    // elsewhere in it becomes two characters.
    if (isValidUtf8(text)) return std::string(text);
    std::string out;
    for (const char c : text) out += console::utf8Of(static_cast<unsigned char>(c));
    return out;
}

std::size_t characterCount(std::string_view utf8) {
    return codePoints(utf8).size();
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> splitFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        // After the last separator `end` is npos, and substr cuts the huge length to the rest of
        // the line. "a;;b" gives three fields, "a;" two with an empty last one, and an empty line
        // one empty field.
        fields.push_back(trimmed(line.substr(start, end - start)));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

}  // namespace dirtool
