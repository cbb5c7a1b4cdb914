// The ready station folder: settings and directory files in their exact formats, and the four
// committed screen images (header, monochrome palette, the key legend of the working picture).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/screen_source.h"

namespace {

// Checks the station files found under RIGDX_STATION_DIR: the two text files against their exact
// formats, and the screen images through decodeScreenImage and previewText. Files are read in
// binary so that CR LF and bytes such as 0x1A arrive unchanged. The images come in pairs, a colour
// and a monochrome one, which must agree in text though not in attributes. A change to one image
// of a pair therefore has to be made in the other as well.
std::string readStationFile(const std::string& name) {
    std::ifstream in(std::string(RIGDX_STATION_DIR) + "/" + name, std::ios::binary);
    // A missing file is recorded as a failure but does not stop the test; the caller goes on with
    // an empty string.
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

tools::DecodedImage stationImage(const std::string& name) {
    const std::string bytes = readStationFile(name);
    // Copying into unsigned bytes keeps values above 0x7F, such as the 0xFD that opens the header,
    // from turning negative where char is signed. A damaged image throws here and fails the
    // calling test.
    return tools::decodeScreenImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name);
}

// Splits at CR LF; every line must end so, the last one included.
std::vector<std::string> crLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text that ends in CR LF leaves start at the size, so no empty last line is added; empty text
    // gives no lines.
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << start;
        // Without this exit, npos + 2 would wrap round to 1 and the loop would read the text again
        // from there.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(StationFolder, SettingsFileHoldsPortsColourBeepsAndScanDelay) {
    // The comparison is exact: blanks around every number, and one CR LF at the end.
    EXPECT_EQ(readStationFile("RIGDX.PIF"), " 1 , 2 , 1 , 1 , 2 \r\n");
}

TEST(StationFolder, DirectoryFileFollowsTheFileFormat) {
    const std::vector<std::string> lines = crLfLines(readStationFile("RIGDX.DIR"));
    // Demands the count line and at least one station; the accesses to lines[0] and lines.begin()
    // + 1 below rely on it.
    ASSERT_GE(lines.size(), 2u);
    // The first line is the number of stations that follow, with a blank on each side: 40 stations
    // need " 40 ". Adding or removing a station means changing this count too.
    EXPECT_EQ(lines[0], std::string(" ").append(std::to_string(lines.size() - 1)).append(" "));
    const std::set<std::string> modes = {"LSB", "USB", "AM", "CW", "RTTY", "FM"};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t first = line.find(',');
        // With no comma at all, first is npos and first + 1 wraps to 0, so this search also finds
        // nothing and the assertion below catches both cases.
        const std::size_t second = line.find(',', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        EXPECT_EQ(line.find(',', second + 1), std::string::npos) << line;
        const std::string name = line.substr(0, first);
        const std::string frequency = line.substr(first + 1, second - first - 1);
        const std::string mode = line.substr(second + 1);
        EXPECT_FALSE(name.empty()) << line;
        EXPECT_LE(name.size(), 30u) << line;
        EXPECT_TRUE(name.front() != ' ' && name.front() != '"' && name.back() != ' ') << line;
        // Tested before the conversion because std::stod would also take signs, exponents and
        // leading blanks.
        EXPECT_EQ(frequency.find_first_not_of("0123456789."), std::string::npos) << line;
        const double kHz = std::stod(frequency);
        EXPECT_TRUE(kHz >= 100 && kHz <= 29999.99) << line;
        EXPECT_EQ(modes.count(mode), 1u) << line;
    }
    // A few stations every operator knows.
    const std::set<std::string> all(lines.begin() + 1, lines.end());
    // Whole lines are compared, so a change of spelling, frequency format or mode counts as a
    // missing station.
    for (const char* known : {"WWV FORT COLLINS 10 MHZ,10000,AM", "CHU OTTAWA 7850 KHZ,7850,AM",
                              "FT8 20M,14074,USB", "10M FM CALLING,29600,FM"}) {
        EXPECT_EQ(all.count(known), 1u) << known;
    }
}

TEST(StationFolder, ImagesAreFullPagesTakenFromB800) {
    for (const char* name : {"SC1CRDX.SCR", "SC1MRDX.SCR", "SC2CRDX.SCR", "SC2MRDX.SCR"}) {
        const std::string bytes = readStationFile(name);
        ASSERT_EQ(bytes.size(), 4007u) << name;
        // The explicit length 7 is needed because the literal contains zero bytes, at which a
        // plain conversion would stop. Bytes 00 B8 are the segment 0xB800, low byte first, and A0
        // 0F is 4000 bytes of data.
        EXPECT_EQ(bytes.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7)) << name;
    }
}

TEST(StationFolder, MonochromeImagesUseOnlyNormalBrightAndReverse) {
    for (const char* name : {"SC1MRDX.SCR", "SC2MRDX.SCR"}) {
        const tools::DecodedImage image = stationImage(name);
        for (int cell = 0; cell < tools::screenCells; ++cell) {
            const int attribute = image.attributes[cell];
            // An assertion rather than an expectation, so a wrong image stops at its first bad
            // cell instead of reporting up to 2000.
            ASSERT_TRUE(attribute == 0x07 || attribute == 0x0F || attribute == 0x70)
                << name << " cell " << cell << " attribute " << attribute;
        }
    }
}

TEST(StationFolder, ColourAndMonochromeVersionsShowTheSameText) {
    EXPECT_EQ(stationImage("SC1CRDX.SCR").characters, stationImage("SC1MRDX.SCR").characters);
    EXPECT_EQ(stationImage("SC2CRDX.SCR").characters, stationImage("SC2MRDX.SCR").characters);
}

TEST(StationFolder, TitleNamesTheProgramAndAsksForAKey) {
    for (const char* name : {"SC1CRDX.SCR", "SC1MRDX.SCR"}) {
        // The plain preview is used because colour escapes could fall inside a phrase and hide it
        // from the search.
        const std::string text = tools::previewText(stationImage(name), false);
        EXPECT_NE(text.find("ICOM CI-V STATION CONTROLLER"), std::string::npos) << name;
        EXPECT_NE(text.find("PRESS ANY KEY"), std::string::npos) << name;
        EXPECT_NE(text.find("████████"), std::string::npos) << name;  // the block letters
    }
}

TEST(StationFolder, WorkingPictureExplainsAllSixteenKeysAndLeavesTheWindowBlank) {
    const char* legend[] = {
        " F  Frequency in kHz",
        " M  Mode",
        " S  Select memory",
        " U  Memory up",
        " D  Memory down",
        " W  Write VFO to memory",
        " L  Program memories",
        " R  Request status",
        " T  Station directory",
        " O  Settings",
        " E  Exit",
        " V  VFO A/B",
        " B  Dumb terminal",
        " I  Memory to VFO",
        " #  Disable status checking",
        " &  Enable status checking",
    };
    for (const char* name : {"SC2CRDX.SCR", "SC2MRDX.SCR"}) {
        const tools::DecodedImage image = stationImage(name);
        const std::string text = tools::previewText(image, false);
        // Each item includes the blank before its key letter and the two after it, so the spacing
        // in the picture is part of what is checked.
        for (const char* item : legend) EXPECT_NE(text.find(item), std::string::npos) << item;
        // Rows 19 to 25 belong to the scrolling window: blanks in normal colours.
        for (int cell = 18 * tools::screenColumns; cell < tools::screenCells; ++cell) {
            // Cells count from 0, so row 19 begins at 18 * 80 = 1440, and the 560 cells from there
            // to 1999 must be untouched.
            ASSERT_EQ(image.characters[cell], 0x20) << name << " cell " << cell;
            ASSERT_EQ(image.attributes[cell], 0x07) << name << " cell " << cell;
        }
    }
}

}  // namespace
