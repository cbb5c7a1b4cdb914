// Reading picture texts and colour layouts, code page 437, and the screen image file layout.
// Every refusal names the line and column of the source where it went wrong, so a picture can
// be fixed in an editor without counting cells by hand.
#include "tools/screen_source.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "console/cp437.h"

namespace tools {

namespace {

// Look-alikes an editor may produce for glyphs of the table.
struct Alias {
    // Compared with a decoded code point, so each entry matches exactly one character.
    char32_t character;
    std::uint8_t byte;
};
// cp437OfUnicode consults this list only after its search of the glyph table has failed, so an
// entry here cannot override a character the table already holds.
constexpr std::array<Alias, 3> aliases = {{
    {0x03B2, 0xE1},  // Greek beta for the sharp s glyph
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Greek omega
}};

struct ColourName {
    std::string_view name;
    int number;
};
// Names are in lower case because colourOf lowers the word before comparing. Both spellings of
// grey map to the same number. Numbers 8 to 15 pass for a foreground but exceed the limit of 7
// that colourOf is given for a background.
constexpr std::array<ColourName, 18> colourNames = {{
    {"black", 0},
    {"blue", 1},
    {"green", 2},
    {"cyan", 3},
    {"red", 4},
    {"magenta", 5},
    {"brown", 6},
    {"lightgrey", 7},
    {"lightgray", 7},
    {"darkgrey", 8},
    {"darkgray", 8},
    {"lightblue", 9},
    {"lightgreen", 10},
    {"lightcyan", 11},
    {"lightred", 12},
    {"lightmagenta", 13},
    {"yellow", 14},
    {"white", 15},
}};

// One decoded character of a source line and the column it stands in.
struct SourceChar {
    char32_t character;
    // 1-based, so the cell index within a row is column - 1.
    int column;
};

// Splits a source into lines (LF or CR LF); a final line end does not begin another line.
std::vector<std::string_view> splitLines(std::string_view source) {
    // The views point into the caller's source, so that text must outlive the result.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < source.size()) {
        // A line break directly after another gives an empty line, which is how blank picture rows
        // arrive: "a\n\nb\n" yields "a", "" and "b". An empty source yields no lines at all.
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(start, end - start);
        // One CR is dropped, and only at the end of the line; a CR elsewhere stays in and
        // parsePictureText refuses it as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string hexOf(char32_t character) {
    // Four digits are a minimum, not a limit: U+0007 is padded and U+1F600 keeps its five digits.
    // Even eight digits with the prefix and the terminator need only 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// Decodes one line of UTF-8; columns count characters, not bytes.
std::vector<SourceChar> decodeLine(std::string_view line, const std::string& file, int lineNo) {
    // Each entry's column is its index plus 1, so callers can use the size plus 1 as the column
    // just past the end of the line.
    std::vector<SourceChar> out;
    std::size_t i = 0;
    int column = 1;
    while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // Number of continuation bytes still to read; it also selects the lower bound in the range
        // check below.
        int extra = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07;
        } else {
            throw SourceError(file, lineNo, column, "invalid UTF-8 byte");
        }
        // The last byte of the sequence is at i + extra, so this test must come before the loop
        // that reads that far.
        if (i + extra >= line.size() && extra > 0) {
            throw SourceError(file, lineNo, column, "UTF-8 sequence cut short");
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            if ((next & 0xC0) != 0x80)
                throw SourceError(file, lineNo, column, "invalid UTF-8 sequence");
            // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and (3 << 6) | 29h
            // is E9h.
            value = (value << 6) | (next & 0x3F);
        }
        constexpr std::array<char32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
        // Refuses values written with more bytes than they need, such as C0 80, which decodes to 0
        // although two-byte forms start at 80h. Surrogates and values above 10FFFFh are not
        // characters either.
        if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            throw SourceError(file, lineNo, column, "invalid UTF-8 sequence");
        }
        out.push_back({value, column});
        i += 1 + extra;
        ++column;
    }
    return out;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

struct Token {
    std::string text;
    int column;
};

// Splits at runs of spaces and tabs. A token's column is firstColumn plus its byte offset, which
// equals the character column for ASCII text.
std::vector<Token> tokensOf(std::string_view text, int firstColumn) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        tokens.push_back(
            {std::string(text.substr(start, i - start)), firstColumn + static_cast<int>(start)});
    }
    return tokens;
}

std::string lowerCase(std::string text) {
    // Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8
    // characters pass through untouched.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A colour given as a number or a name; `highest` is 15 for foregrounds, 7 for backgrounds.
int colourOf(const Token& token, int highest, const std::string& file, int lineNo) {
    const std::string word = lowerCase(token.text);
    int number = -1;
    // all_of is true for an empty range, so without the empty test an empty word would reach stoi,
    // which throws.
    if (!word.empty() &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than two digits become 99, which is above either limit, so a long number gets the
        // normal range error instead of an overflow exception from stoi. "07" is read as 7, while
        // "007" is refused.
        number = word.size() <= 2 ? std::stoi(word) : 99;
    } else {
        const auto named = std::find_if(colourNames.begin(), colourNames.end(),
                                        [&](const ColourName& n) { return n.name == word; });
        if (named == colourNames.end()) {
            throw SourceError(file, lineNo, token.column, "unknown colour '" + token.text + "'");
        }
        number = named->number;
    }
    // Names and numbers share this check: "yellow" as a background is 14 and is refused just like
    // a written 14.
    if (number > highest) {
        throw SourceError(file, lineNo, token.column,
                          highest == 15 ? "foreground must be 0 to 15"
                                        : "background must be 0 to 7 (bright backgrounds are "
                                          "not available; bit 7 is blink)");
    }
    return number;
}

std::uint8_t legendValue(std::string_view value, int valueColumn, const std::string& file,
                         int lineNo, int lineEndColumn) {
    const std::vector<Token> tokens = tokensOf(value, valueColumn);
    const char* shape = "expected 'FOREGROUND on BACKGROUND' with an optional 'blink'";
    if (tokens.size() < 3 || tokens.size() > 4) {
        // With no tokens there is nothing to point at, so the error stands just past the end of
        // the line; otherwise it points at the last token, both when words are missing and when
        // there are too many.
        const int column = tokens.empty() ? lineEndColumn : tokens.back().column;
        throw SourceError(file, lineNo, column, shape);
    }
    const int foreground = colourOf(tokens[0], 15, file, lineNo);
    if (lowerCase(tokens[1].text) != "on") throw SourceError(file, lineNo, tokens[1].column, shape);
    const int background = colourOf(tokens[2], 7, file, lineNo);
    bool blink = false;
    if (tokens.size() == 4) {
        if (lowerCase(tokens[3].text) != "blink") {
            throw SourceError(file, lineNo, tokens[3].column, "expected 'blink' or nothing");
        }
        blink = true;
    }
    // "yellow on blue blink" gives 80h | (1 << 4) | 14, which is 9Eh.
    return attributeOf(foreground, background, blink);
}

}  // namespace

// The base class is initialised before the members, so the message is built from file before file
// is moved into file_. Moving it any earlier would leave the message without its file name.
SourceError::SourceError(std::string file, int line, int column, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         reason),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(reason) {}

char32_t unicodeOfCp437(std::uint8_t byte) {
    return console::cp437Glyph(byte);
}

std::optional<std::uint8_t> cp437OfUnicode(char32_t character) {
    // 00h is reached by nothing: a blank is always 20h.
    for (int byte = 1; byte <= 0xFF; ++byte) {
        if (console::cp437Glyph(static_cast<std::uint8_t>(byte)) == character)
            return static_cast<std::uint8_t>(byte);
    }
    for (const Alias& alias : aliases) {
        if (alias.character == character) return alias.byte;
    }
    return std::nullopt;
}

CellBytes parsePictureText(std::string_view source, const std::string& fileName) {
    CellBytes cells;
    // std::array leaves its bytes uninitialised here, and short rows write only the cells they
    // have, so the blanks must be in place first.
    cells.fill(0x20);
    const std::vector<std::string_view> lines = splitLines(source);
    if (lines.size() > static_cast<std::size_t>(screenRows)) {
        throw SourceError(fileName, screenRows + 1, 1, "more than 25 rows");
    }
    if (lines.size() < static_cast<std::size_t>(screenRows)) {
        throw SourceError(fileName, static_cast<int>(lines.size()) + 1, 1,
                          "only " + std::to_string(lines.size()) +
                              " rows; a picture has 25 (write blank rows as empty lines)");
    }
    for (int row = 0; row < screenRows; ++row) {
        const int lineNo = row + 1;
        const std::vector<SourceChar> chars = decodeLine(lines[row], fileName, lineNo);
        for (const SourceChar& sc : chars) {
            // Checked before the cell is written, since column 81 would otherwise land in the
            // first cell of the next row, or past the array on the last row.
            if (sc.column > screenColumns) {
                throw SourceError(fileName, lineNo, sc.column, "row longer than 80 characters");
            }
            // A tab is below 20h too, so it has to be tested before the control characters to get
            // its own message.
            if (sc.character == '\t') {
                throw SourceError(fileName, lineNo, sc.column, "tab; write blanks instead");
            }
            if (sc.character < 0x20 || sc.character == 0x7F) {
                throw SourceError(fileName, lineNo, sc.column,
                                  "control character " + hexOf(sc.character));
            }
            const std::optional<std::uint8_t> byte = cp437OfUnicode(sc.character);
            if (!byte) {
                throw SourceError(
                    fileName, lineNo, sc.column,
                    "character " + hexOf(sc.character) + " has no code page 437 glyph");
            }
            // Row 2, column 5 is cell 2 * 80 + 4 = 164.
            cells[row * screenColumns + (sc.column - 1)] = *byte;
        }
    }
    return cells;
}

CellBytes parseColourLayout(std::string_view source, const std::string& fileName) {
    CellBytes cells{};
    std::map<char32_t, std::uint8_t> legend;
    // Counts grid rows only, so it is both the next row to fill and the sign that the legend is
    // closed. It differs from the line number, which also counts legend, comment and blank lines.
    int gridRows = 0;
    const std::vector<std::string_view> lines = splitLines(source);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const int lineNo = static_cast<int>(index) + 1;
        // Decoding comes before comments are skipped, so invalid UTF-8 is refused inside a comment
        // as well.
        const std::vector<SourceChar> chars = decodeLine(lines[index], fileName, lineNo);
        const std::string text = trimmed(lines[index]);
        // Blank and comment lines are allowed anywhere, even between grid rows. A grid row that
        // starts with '#' would be taken for a comment.
        if (text.empty() || text[0] == '#') continue;

        const auto equals = std::find_if(chars.begin(), chars.end(),
                                         [](const SourceChar& sc) { return sc.character == '='; });
        // The first '=' on a line makes it a legend line, so '=' cannot serve as a grid letter.
        if (equals != chars.end()) {
            // A legend line: one letter, "=", the colours.
            std::vector<SourceChar> key;
            // Blanks around the letter are dropped, but each character keeps its column for the
            // errors below. The letter may be any single character, not just ASCII.
            std::copy_if(chars.begin(), equals, std::back_inserter(key), [](const SourceChar& sc) {
                return sc.character != ' ' && sc.character != '\t';
            });
            if (key.size() != 1) {
                throw SourceError(fileName, lineNo, key.empty() ? equals->column : key[1].column,
                                  "a legend line names exactly one letter before '='");
            }
            if (key[0].character == '#') {
                throw SourceError(fileName, lineNo, key[0].column, "'#' begins a comment");
            }
            if (gridRows > 0) {
                throw SourceError(fileName, lineNo, 1, "legend lines must come before the grid");
            }
            if (legend.count(key[0].character) != 0) {
                throw SourceError(
                    fileName, lineNo, key[0].column,
                    "letter '" + console::utf8Of(key[0].character) + "' is already in the legend");
            }
            // Byte offset of the text after '=' within the line (columns past it are ASCII).
            std::size_t byteAfter = lines[index].find('=') + 1;
            legend[key[0].character] =
                legendValue(lines[index].substr(byteAfter), equals->column + 1, fileName, lineNo,
                            static_cast<int>(chars.size()) + 1);
            continue;
        }

        // Tested before the row is stored, which keeps gridRows at 24 or less as an index.
        if (gridRows == screenRows) {
            throw SourceError(fileName, lineNo, 1, "more than 25 grid rows");
        }
        for (const SourceChar& sc : chars) {
            if (sc.column > screenColumns) {
                throw SourceError(fileName, lineNo, sc.column, "grid row longer than 80 letters");
            }
            // The whole line is checked, not the trimmed text, so leading and trailing blanks are
            // refused too.
            if (sc.character == ' ' || sc.character == '\t') {
                throw SourceError(fileName, lineNo, sc.column, "blank in the grid");
            }
            const auto found = legend.find(sc.character);
            if (found == legend.end()) {
                throw SourceError(
                    fileName, lineNo, sc.column,
                    "letter '" + console::utf8Of(sc.character) + "' is not in the legend");
            }
            cells[gridRows * screenColumns + (sc.column - 1)] = found->second;
        }
        // Together with the limit above this makes each row exactly 80 letters, so no cell keeps
        // its initial zero in a returned layout.
        if (chars.size() < static_cast<std::size_t>(screenColumns)) {
            throw SourceError(
                fileName, lineNo, static_cast<int>(chars.size()) + 1,
                "grid row has " + std::to_string(chars.size()) + " letters; it needs 80");
        }
        ++gridRows;
    }
    // The error is placed on the line after the last one, where the next row would go.
    if (gridRows < screenRows) {
        throw SourceError(fileName, static_cast<int>(lines.size()) + 1, 1,
                          "grid has " + std::to_string(gridRows) + " rows; it needs 25");
    }
    return cells;
}

std::vector<std::uint8_t> screenImage(const CellBytes& characters, const CellBytes& attributes) {
    // Tag, segment B800h, offset 0, n = 4000: all little-endian.
    std::vector<std::uint8_t> file = {0xFD,
                                      0x00,
                                      0xB8,
                                      0x00,
                                      0x00,
                                      static_cast<std::uint8_t>(imageDataBytes & 0xFF),
                                      static_cast<std::uint8_t>(imageDataBytes >> 8)};
    file.reserve(imageHeaderBytes + imageDataBytes);
    for (int cell = 0; cell < screenCells; ++cell) {
        // Character first, attribute second; decodeScreenImage relies on this order when it reads
        // the even and odd bytes.
        file.push_back(characters[cell]);
        file.push_back(attributes[cell]);
    }
    return file;
}

DecodedImage decodeScreenImage(const std::vector<std::uint8_t>& file, const std::string& fileName) {
    // Must come first, because the count is read from bytes 5 and 6.
    if (file.size() < static_cast<std::size_t>(imageHeaderBytes)) {
        throw std::runtime_error(fileName + ": shorter than the 7-byte header");
    }
    // Low byte first: A0h and 0Fh give 4000.
    const std::size_t n = file[5] | (file[6] << 8);
    if (n > 4096) throw std::runtime_error(fileName + ": holds more than one 4096-byte page");
    // Only a shortage is refused; bytes beyond the count are ignored.
    if (file.size() < imageHeaderBytes + n) {
        throw std::runtime_error(fileName + ": holds fewer data bytes than its header says");
    }
    DecodedImage image;
    // A full page of 4096 bytes holds 2048 pairs, but the screen has 2000 cells, so the remaining
    // 48 are dropped. A smaller count fills only the first cells and leaves the others zero in
    // both arrays; an odd last byte is ignored.
    const std::size_t cellsGiven = std::min<std::size_t>(n / 2, screenCells);
    for (std::size_t cell = 0; cell < cellsGiven; ++cell) {
        image.characters[cell] = file[imageHeaderBytes + 2 * cell];
        image.attributes[cell] = file[imageHeaderBytes + 2 * cell + 1];
    }
    return image;
}

std::string previewText(const DecodedImage& image, bool ansiColours) {
    // PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to terminal order.
    constexpr std::array<int, 8> terminalColour = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out;
    for (int row = 0; row < screenRows; ++row) {
        // No attribute byte equals -1, so the first cell of each row writes its colours again
        // after the reset that ended the row before.
        int current = -1;
        for (int column = 0; column < screenColumns; ++column) {
            const int cell = row * screenColumns + column;
            const int attribute = image.attributes[cell];
            if (ansiColours && attribute != current) {
                const int foreground = attribute & 0x0F;
                const int background = (attribute >> 4) & 0x07;
                // The leading 0 clears the earlier settings, so blink does not carry over to a
                // cell without it.
                out += "\x1b[0;";
                // Foregrounds 8 to 15 use the bright codes from 90 with the same hue as their
                // lower three bits. Attribute 9Eh has foreground 14, background 1 and blink, and
                // gives the parameters 0;93;44;5.
                out += std::to_string((foreground < 8 ? 30 : 90) + terminalColour[foreground & 7]);
                out += ';';
                out += std::to_string(40 + terminalColour[background]);
                if ((attribute & 0x80) != 0) out += ";5";
                out += "m";
                current = attribute;
            }
            out += console::utf8Of(unicodeOfCp437(image.characters[cell]));
        }
        // Reset before the line end, so that the background colour does not spill into the rest of
        // the terminal line.
        if (ansiColours) out += "\x1b[0m";
        out += "\n";
    }
    return out;
}

}  // namespace tools
