// rigdx-mkscreen: builds a screen image file (.SCR) from a picture text and a colour layout,
// and prints pictures as text so they can be checked by eye.
//
// Usage:
//   rigdx-mkscreen -o OUT.SCR PICTURE.txt COLOURS.col   build OUT.SCR
//   rigdx-mkscreen --preview [--ansi] PICTURE.txt COLOURS.col   print the 25 rows
//   rigdx-mkscreen --show [--ansi] FILE.SCR             print the rows of a built file
//
// The picture text (PICTURE.txt) is UTF-8: exactly 25 lines, one per screen row, LF or CR LF
// line ends. A line holds up to 80 characters; a shorter line is filled with blanks to column
// 80, so an empty line is a blank row. Every character must have a code page 437 glyph (box
// drawing, blocks, accented letters, the symbols of bytes 01h-1Fh such as U+263A for 01h). Tabs
// and control characters are refused.
//
// The colour layout (COLOURS.col) is UTF-8 text:
//   - empty lines and lines whose first non-blank character is '#' are comments;
//   - legend lines "K = FOREGROUND on BACKGROUND" or "K = FOREGROUND on BACKGROUND blink", where K
//     is one character (not a blank and not '#'), FOREGROUND a colour 0-15 and BACKGROUND a
//     colour 0-7, each a number or a name: black blue green cyan red magenta brown lightgrey
//     darkgrey lightblue lightgreen lightcyan lightred lightmagenta yellow white;
//   - after the legend, the grid: exactly 25 lines of exactly 80 legend characters, one per
//     cell of the picture.
//
// The output is the tag FDh, segment B800h, offset 0, n = 4000 (all little-endian words), then
// the character byte and the attribute byte of every cell, row 1 to 25, column 1 to 80. A
// malformed source is refused with FILE:LINE:COLUMN and the reason, and nothing is written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "tools/screen_source.h"

namespace {

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes beside the target and renames over it, so a failed build never leaves half a file.
void writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error(path + ": cannot be written");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot be replaced");
    }
}

const char* const usageText =
    "usage: rigdx-mkscreen -o OUT.SCR PICTURE.txt COLOURS.col\n"
    "       rigdx-mkscreen --preview [--ansi] PICTURE.txt COLOURS.col\n"
    "       rigdx-mkscreen --show [--ansi] FILE.SCR\n"
    "       rigdx-mkscreen --help | --version\n";

int usage(const std::string& why) {
    std::cerr << "rigdx-mkscreen: " << why << "\n" << usageText;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout
            << usageText
            << "Builds a screen picture file (.SCR) from a picture text and a colour layout,\n"
               "or shows pictures as text.\n"
               "  -o OUT.SCR   write the picture file built from PICTURE.txt and COLOURS.col\n"
               "  --preview    show the picture they build as text (with -o: as well)\n"
               "  --show       show the picture of a .SCR file as text\n"
               "  --ansi       with --preview or --show: in its colours, as terminal escapes\n"
               "  -h, --help   show this text\n"
               "  --version    show the version\n"
               "Exit status 0: done; 1: a file is wrong or cannot be read or written;\n"
               "2: wrong usage. See rigdx-mkscreen(1).\n";
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "rigdx-mkscreen (rigdx) " << build_info::version << "\n";
        return 0;
    }
    std::string output;
    bool preview = false;
    bool show = false;
    bool ansi = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (argument == "--preview") {
            preview = true;
        } else if (argument == "--show") {
            show = true;
        } else if (argument == "--ansi") {
            ansi = true;
        } else if (argument == "-o") {
            return usage("-o needs the file to write");
        } else if (!argument.empty() && argument[0] == '-') {
            return usage("unknown option \"" + argument + "\"");
        } else {
            inputs.push_back(argument);
        }
    }
    try {
        if (show) {
            if (inputs.size() != 1 || preview || !output.empty())
                return usage("--show takes one .SCR file and neither -o nor --preview");
            const std::string bytes = readWhole(inputs[0]);
            const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
            std::cout << tools::previewText(tools::decodeScreenImage(file, inputs[0]), ansi);
            return 0;
        }
        if (inputs.size() != 2)
            return usage("a picture text and a colour layout are needed, in that order");
        if (output.empty() && !preview) return usage("-o OUT.SCR or --preview is needed");
        const tools::CellBytes characters =
            tools::parsePictureText(readWhole(inputs[0]), inputs[0]);
        const tools::CellBytes attributes =
            tools::parseColourLayout(readWhole(inputs[1]), inputs[1]);
        const std::vector<std::uint8_t> image = tools::screenImage(characters, attributes);
        if (preview) {
            std::cout << tools::previewText(tools::decodeScreenImage(image, "picture"), ansi);
        }
        if (!output.empty()) writeWhole(output, image);
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "rigdx-mkscreen: " << failure.what() << "\n";
        return 1;
    }
}
