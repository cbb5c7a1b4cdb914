// Builds screen image files (.SCR) from readable sources: a picture text of 25 rows of 80
// characters and a colour layout of one-letter colour codes with their legend. Pure functions
// of texts and bytes, shared by rigdx-mkscreen and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr int screenRows = 25;
constexpr int screenColumns = 80;
constexpr int screenCells = screenRows * screenColumns;
constexpr int imageHeaderBytes = 7;
constexpr int imageDataBytes = 2 * screenCells;

using CellBytes = std::array<std::uint8_t, screenCells>;

// A malformed source: the file, the 1-based line and column where it went wrong, and why.
class SourceError : public std::runtime_error {
  public:
    SourceError(std::string file, int line, int column, const std::string& reason);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string file_;
    int line_;
    int column_;
    std::string reason_;
};

// Code page 437: the Unicode character each byte shows, and the byte for a Unicode character.
char32_t unicodeOfCp437(std::uint8_t byte);
std::optional<std::uint8_t> cp437OfUnicode(char32_t character);

// The picture text: up to 25 rows, each up to 80 characters; short rows and missing rows are
// filled with blanks. Returns the character byte of every cell, row by row.
CellBytes parsePictureText(std::string_view source, const std::string& fileName);

// The colour layout: a legend of "K = FOREGROUND on BACKGROUND [blink]" lines and a grid of
// 25 rows of exactly 80 legend letters. Returns the attribute byte of every cell.
CellBytes parseColourLayout(std::string_view source, const std::string& fileName);

// The attribute byte of a foreground 0-15, a background 0-7 and blink.
constexpr std::uint8_t attributeOf(int foreground, int background, bool blink) {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background << 4) | foreground);
}

// The whole file: FD, segment B800h, offset 0, n = 4000, then character and attribute pairs.
std::vector<std::uint8_t> screenImage(const CellBytes& characters, const CellBytes& attributes);

// The cells of a screen image file; refuses a file that is too short or holds more than a page.
struct DecodedImage {
    CellBytes characters{};
    CellBytes attributes{};
};
DecodedImage decodeScreenImage(const std::vector<std::uint8_t>& file, const std::string& fileName);

// The 25 rows as UTF-8 text, one line each; with `ansiColours` every colour change is drawn
// with terminal escape sequences so the picture can be checked by eye.
std::string previewText(const DecodedImage& image, bool ansiColours);

}  // namespace tools
