// The settings file: byte-exact lines for saved records, the forms a hand-written file may
// take, and the conditions a bad file raises.
#include "records/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/failure.h"
#include "records/records.h"
#include "tests/support/fakes.h"

namespace {

using console::Condition;
using records::Settings;

// The braces pick the vector's iterator-range constructor. Each char becomes an unsigned byte, so
// the text reaches the parser unchanged, carriage returns included.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The values come in the order the file holds them, which is also the order of the Settings
// initialisers, so a test can be read against its file line.
void expectSettings(const Settings& s, float a, float b, float c, float d, float e) {
    EXPECT_FLOAT_EQ(s.controllerPort, a);
    EXPECT_FLOAT_EQ(s.terminalPort, b);
    EXPECT_FLOAT_EQ(s.colorMonitor, c);
    EXPECT_FLOAT_EQ(s.keyBeeps, d);
    EXPECT_FLOAT_EQ(s.scanDelay, e);
}

TEST(SettingsFile, SavedLinesAreByteExact) {
    struct Case {
        Settings values;
        const char* line;
    };
    // A number is written with a sign column in front and a space behind, so 1 becomes " 1 " and
    // -1 becomes "-1 ". A fraction below one has no leading zero, and 1e8 takes the exponent form.
    // The line ends in CR LF.
    const Case cases[] = {
        {{1, 2, 1, 1, 0.5f}, " 1 , 2 , 1 , 1 , .5 \r\n"},
        {{2, 1, 0, 0, 10}, " 2 , 1 , 0 , 0 , 10 \r\n"},
        {{2, 1, 1, 1, 2.5f}, " 2 , 1 , 1 , 1 , 2.5 \r\n"},
        {{-1, 2, 2, 2, 1e8f}, "-1 , 2 , 2 , 2 , 1E+08 \r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(records::settingsFileBytes(c.values)), c.line);
    // The first line counts four times " 1 ," with its comma (16), " .5 " (4) and CR LF (2), which
    // makes 22 bytes.
    EXPECT_EQ(records::settingsFileBytes(cases[0].values).size(), 22u);
}

TEST(SettingsFile, HandWrittenFormsLoadTheSameValues) {
    // Commas and line ends both separate items, spaces and tabs around them are ignored, the last
    // line end may be missing, and 25E-1 reads as 2.5. Reading stops after the fifth number, so
    // later text cannot spoil a file.
    const char* files[] = {
        " 1 , 2 , 1 , 0 , 2.5 \r\n",
        "1,2,1,0,2.5\r\n",
        "1,2,1,0,2.5",
        "1\r\n2\r\n1\r\n0\r\n2.5\r\n",
        "  1 ,\t2,1 ,  0,25E-1\r\n",
        " 1 , 2 , 1 , 0 , 2.5 \r\nanything after the fifth number\r\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        expectSettings(records::parseSettingsFile(bytesOf(file)), 1, 2, 1, 0, 2.5f);
    }
}

TEST(SettingsFile, SavedFileReadsBackToTheSameRecord) {
    const Settings saved{2, 1, 0, 1, 2.5f};
    expectSettings(records::parseSettingsFile(records::settingsFileBytes(saved)), 2, 1, 0, 1, 2.5f);
}

TEST(SettingsFile, BadFilesRaiseAClearCondition) {
    struct Case {
        const char* file;
        Condition condition;
        const char* subject;  // must appear in the failure's subject
    };
    // Running out of items and having a bad item are different conditions. Four numbers raise
    // inputPastEnd under the file's name, while text that is no number raises badFileMode with the
    // item counted from 1. An item left empty between commas is bad, neither skipped nor taken as
    // zero, and "2x" is not cut down to 2.
    const Case cases[] = {
        {"", Condition::inputPastEnd, "RIGDX.PIF"},
        {" 1 , 2 , 1 , 1 \r\n", Condition::inputPastEnd, "RIGDX.PIF"},
        {" 1 , 2 , colour , 1 , 2 \r\n", Condition::badFileMode, "item 3"},
        {"1,2,1,1,2x\r\n", Condition::badFileMode, "item 5"},
        {"1,,1,1,2\r\n", Condition::badFileMode, "item 2"},
        {"one,2,1,1,2\r\n", Condition::badFileMode, "item 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            records::parseSettingsFile(bytesOf(c.file));
            // Reached only when parsing returns normally. ADD_FAILURE records the failure without
            // throwing, so the catch below is not involved.
            ADD_FAILURE() << "no failure raised";
        } catch (const console::Failure& failure) {
            EXPECT_EQ(failure.condition(), c.condition);
            EXPECT_NE(failure.subject().find(c.subject), std::string::npos) << failure.subject();
        }
    }
}

TEST(SettingsFile, SaveReplacesTheFileAndLoadFillsTheRecord) {
    fakes::FakeStation station;
    // The old text is longer than the new line, so a save that overwrote without shortening the
    // file would leave a tail and fail the exact comparison.
    station.files.put("RIGDX.PIF", "old contents that are longer than the new line\r\n");
    records::settings() = Settings{2, 2, 0, 0, 7.5f};
    records::saveSettings();
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 2 , 2 , 0 , 0 , 7.5 \r\n");
    // The record is cleared first, so the values checked below can only have come from the file.
    records::settings() = Settings{};
    records::loadSettings();
    expectSettings(records::settings(), 2, 2, 0, 0, 7.5f);
}

// NO_COLOR at start-up: every load of the run takes the monochrome monitor, and the file keeps
// its colour setting until the operator saves another.
TEST(SettingsFile, ARefusedColourLoadsMonochromeAndLeavesTheFile) {
    fakes::FakeStation station;
    station.files.put("RIGDX.PIF", " 1 , 2 , 1 , 1 , 2 \r\n");
    records::refuseColour(true);
    records::loadSettings();
    records::loadSettings();  // the restart after the settings editor loads again
    // The refusal is kept outside the fake station and would carry over into later tests if it
    // were left on.
    records::refuseColour(false);
    // Only the third value differs from the file: the colour setting 1 is loaded as 0.
    expectSettings(records::settings(), 1, 2, 0, 1, 2);
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 1 , 1 , 2 \r\n");
    // With the refusal lifted, the same file gives colour again, so the two loads before changed
    // the record alone.
    records::loadSettings();
    expectSettings(records::settings(), 1, 2, 1, 1, 2);
}

TEST(SettingsFile, AFileLongerThanASettingsFileIsRefusedLikeABadOne) {
    const std::string line = "1,2,1,1,2";
    const struct {
        std::size_t length;
        bool loads;
    } cases[] = {{records::settingsFileLimit, true}, {records::settingsFileLimit + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        fakes::FakeStation station;
        // Spaces fill the file to the exact length: 9 characters of numbers, length - 11 spaces
        // and 2 for CR LF. The five numbers are good in both cases, so length alone decides, and a
        // file of exactly settingsFileLimit bytes still loads.
        station.files.put("RIGDX.PIF",
                          line + std::string(c.length - line.size() - 2, ' ') + "\r\n");
        records::settings() = Settings{};
        if (c.loads) {
            records::loadSettings();
            expectSettings(records::settings(), 1, 2, 1, 1, 2);
            continue;
        }
        try {
            records::loadSettings();
            ADD_FAILURE() << "no failure raised";
        } catch (const console::Failure& failure) {
            EXPECT_EQ(failure.condition(), Condition::badFileMode);
            // The subject is the bare file name. No item is at fault, so none is given.
            EXPECT_EQ(failure.subject(), "RIGDX.PIF");
        }
    }
}

TEST(SettingsFile, BeforeRecoveryAFailedLoadLeavesTheRecordAlone) {
    fakes::FakeStation station;
    station.files.put("RIGDX.PIF", "1,2,1\r\n");
    records::settings() = Settings{2, 1, 0, 0, 3};
    // Three good numbers come before the file ends. A loader that stored each value as it read it
    // would have changed the record to 1, 2, 1 before failing.
    EXPECT_THROW(records::loadSettings(), console::Failure);
    expectSettings(records::settings(), 2, 1, 0, 0, 3);
}

}  // namespace
