// Reading picture texts and colour layouts, code page 437, and the screen image file layout.
// Every refusal names the line and column of the source where it went wrong, so a picture can
// be fixed in an editor without counting cells by hand.
#include "tools/screen_source.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

namespace tools {

namespace {

// What each byte of code page 437 shows. The control bytes show their graphic glyphs, as the
// text screen draws them; 00h shows a blank.
constexpr std::array<char32_t, 256> cp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Look-alikes an editor may produce for glyphs of the table.
struct Alias {
    char32_t character;
    std::uint8_t byte;
};
constexpr std::array<Alias, 3> aliases = {{
    {0x03B2, 0xE1},  // Greek beta for the sharp s glyph
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Greek omega
}};

struct ColourName {
    std::string_view name;
    int number;
};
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
    int column;
};

// Splits a source into lines (LF or CR LF); a final line end does not begin another line.
std::vector<std::string_view> splitLines(std::string_view source) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string hexOf(char32_t character) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    return text;
}

// Decodes one line of UTF-8; columns count characters, not bytes.
std::vector<SourceChar> decodeLine(std::string_view line, const std::string& file, int lineNo) {
    std::vector<SourceChar> out;
    std::size_t i = 0;
    int column = 1;
    while (i < line.size()) {
        const auto lead = static_cast<unsigned char>(line[i]);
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
        if (i + extra >= line.size() && extra > 0) {
            throw SourceError(file, lineNo, column, "UTF-8 sequence cut short");
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(line[i + k]);
            if ((next & 0xC0) != 0x80)
                throw SourceError(file, lineNo, column, "invalid UTF-8 sequence");
            value = (value << 6) | (next & 0x3F);
        }
        constexpr std::array<char32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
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
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A colour given as a number or a name; `highest` is 15 for foregrounds, 7 for backgrounds.
int colourOf(const Token& token, int highest, const std::string& file, int lineNo) {
    const std::string word = lowerCase(token.text);
    int number = -1;
    if (!word.empty() &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        number = word.size() <= 2 ? std::stoi(word) : 99;
    } else {
        const auto named = std::find_if(colourNames.begin(), colourNames.end(),
                                        [&](const ColourName& n) { return n.name == word; });
        if (named == colourNames.end()) {
            throw SourceError(file, lineNo, token.column, "unknown colour '" + token.text + "'");
        }
        number = named->number;
    }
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
    return attributeOf(foreground, background, blink);
}

}  // namespace

SourceError::SourceError(std::string file, int line, int column, const std::string& reason)
    : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         reason),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(reason) {}

char32_t unicodeOfCp437(std::uint8_t byte) {
    return cp437[byte];
}

std::optional<std::uint8_t> cp437OfUnicode(char32_t character) {
    // 00h is reached by nothing: a blank is always 20h.
    for (std::size_t byte = 1; byte < cp437.size(); ++byte) {
        if (cp437[byte] == character) return static_cast<std::uint8_t>(byte);
    }
    for (const Alias& alias : aliases) {
        if (alias.character == character) return alias.byte;
    }
    return std::nullopt;
}

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

CellBytes parsePictureText(std::string_view source, const std::string& fileName) {
    CellBytes cells;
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
            if (sc.column > screenColumns) {
                throw SourceError(fileName, lineNo, sc.column, "row longer than 80 characters");
            }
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
            cells[row * screenColumns + (sc.column - 1)] = *byte;
        }
    }
    return cells;
}

CellBytes parseColourLayout(std::string_view source, const std::string& fileName) {
    CellBytes cells{};
    std::map<char32_t, std::uint8_t> legend;
    int gridRows = 0;
    const std::vector<std::string_view> lines = splitLines(source);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const int lineNo = static_cast<int>(index) + 1;
        const std::vector<SourceChar> chars = decodeLine(lines[index], fileName, lineNo);
        const std::string text = trimmed(lines[index]);
        if (text.empty() || text[0] == '#') continue;

        const auto equals = std::find_if(chars.begin(), chars.end(),
                                         [](const SourceChar& sc) { return sc.character == '='; });
        if (equals != chars.end()) {
            // A legend line: one letter, "=", the colours.
            std::vector<SourceChar> key;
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
                    "letter '" + utf8Of(key[0].character) + "' is already in the legend");
            }
            // Byte offset of the text after '=' within the line (columns past it are ASCII).
            std::size_t byteAfter = lines[index].find('=') + 1;
            legend[key[0].character] =
                legendValue(lines[index].substr(byteAfter), equals->column + 1, fileName, lineNo,
                            static_cast<int>(chars.size()) + 1);
            continue;
        }

        if (gridRows == screenRows) {
            throw SourceError(fileName, lineNo, 1, "more than 25 grid rows");
        }
        for (const SourceChar& sc : chars) {
            if (sc.column > screenColumns) {
                throw SourceError(fileName, lineNo, sc.column, "grid row longer than 80 letters");
            }
            if (sc.character == ' ' || sc.character == '\t') {
                throw SourceError(fileName, lineNo, sc.column, "blank in the grid");
            }
            const auto found = legend.find(sc.character);
            if (found == legend.end()) {
                throw SourceError(fileName, lineNo, sc.column,
                                  "letter '" + utf8Of(sc.character) + "' is not in the legend");
            }
            cells[gridRows * screenColumns + (sc.column - 1)] = found->second;
        }
        if (chars.size() < static_cast<std::size_t>(screenColumns)) {
            throw SourceError(
                fileName, lineNo, static_cast<int>(chars.size()) + 1,
                "grid row has " + std::to_string(chars.size()) + " letters; it needs 80");
        }
        ++gridRows;
    }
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
        file.push_back(characters[cell]);
        file.push_back(attributes[cell]);
    }
    return file;
}

DecodedImage decodeScreenImage(const std::vector<std::uint8_t>& file, const std::string& fileName) {
    if (file.size() < static_cast<std::size_t>(imageHeaderBytes)) {
        throw std::runtime_error(fileName + ": shorter than the 7-byte header");
    }
    const std::size_t n = file[5] | (file[6] << 8);
    if (n > 4096) throw std::runtime_error(fileName + ": holds more than one 4096-byte page");
    if (file.size() < imageHeaderBytes + n) {
        throw std::runtime_error(fileName + ": holds fewer data bytes than its header says");
    }
    DecodedImage image;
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
        int current = -1;
        for (int column = 0; column < screenColumns; ++column) {
            const int cell = row * screenColumns + column;
            const int attribute = image.attributes[cell];
            if (ansiColours && attribute != current) {
                const int foreground = attribute & 0x0F;
                const int background = (attribute >> 4) & 0x07;
                out += "\x1b[0;";
                out += std::to_string((foreground < 8 ? 30 : 90) + terminalColour[foreground & 7]);
                out += ";" + std::to_string(40 + terminalColour[background]);
                if ((attribute & 0x80) != 0) out += ";5";
                out += "m";
                current = attribute;
            }
            out += utf8Of(unicodeOfCp437(image.characters[cell]));
        }
        if (ansiColours) out += "\x1b[0m";
        out += "\n";
    }
    return out;
}

}  // namespace tools
