// The entry editor: its four questions and their refusals, the directory growing with empty
// entries between, entry 481, texts that would break the file, and the save that follows.
#include <string>
#include <vector>

#include "tests/support/directory_fixture.h"

namespace {

using directory_scenario::DirectoryScenario;
using directory_scenario::threeEntries;

using EditorTest = DirectoryScenario;

TEST_F(EditorTest, NewEntryBeyondTheEndGrowsTheDirectoryAndIsSavedOnQuit) {
    useDirectory(threeEntries);
    // The answers are entry number, name and frequency, each with Enter, then a single mode key.
    // No Q follows, so the redrawn page can be looked at.
    browse("E\r5\rNET\r3940\rL");
    run();
    // The page is drawn again with the new entry, and the prompt follows.
    EXPECT_EQ(row(7).substr(0, 7), " 5 NET ");
    EXPECT_EQ(row(6).substr(0, 4), " 4  ");
    EXPECT_EQ(row(25).substr(0, 10), "SELECTION,");
    EXPECT_EQ(directory::stationDirectory().count, 5);
    EXPECT_EQ(errorTones(), 0);
    EXPECT_EQ(clicks(), 2);  // T and E; none inside the editor

    // A second station types the same answers and then quits, since the file is only written on
    // the way out.
    fakes::FakeStation again;
    again.writeStationFiles();
    again.files.put("RIGDX.DIR", threeEntries);
    again.keyboard.type(" TE\r5\rNET\r3940\rLQ\r");
    again.runUntilIdle([] { shell::runProgram(); });
    // The count in the first line has become 5, and the skipped entry 4 is saved as two bare
    // commas so that NET keeps its place as the fifth.
    EXPECT_EQ(again.files.get("RIGDX.DIR"),
              " 5 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\nCW "
              "CLUB,7040.5,CW\r\n,,\r\nNET,3940,LSB\r\n");
}

TEST_F(EditorTest, ReplacingAnEntryKeepsTheCountAndTheSameTextsStillSave) {
    useDirectory(threeEntries);
    browse("E\r2\rNET\r3940\rLQ\r");
    run();
    // The texts equal the stored ones, yet the file is written once: starting the editor marks the
    // directory as modified, and nothing compares old with new.
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 1);
    EXPECT_EQ(savedFile(), threeEntries);
}

TEST_F(EditorTest, EntryNumbersOutsideOneTo481AreRefused) {
    // 482, 0, -1 and 0.3 are refused, giving four tones. 481 is accepted although the browser's
    // pages end at 480.
    browse("E\r482\r0\r-1\r0.3\r481\rLAST\r100\ru");
    run();
    EXPECT_EQ(errorTones(), 4);
    const directory::StationDirectory& d = directory::stationDirectory();
    EXPECT_EQ(d.count, 481);
    // Entries are indexed by their own number from 1, so the array needs an element 481.
    EXPECT_EQ(d.entries[481].name, "LAST");
    EXPECT_EQ(d.entries[481].mode, "USB");
    EXPECT_EQ(d.entries[480].name, "");
}

TEST_F(EditorTest, EveryQuestionIsAskedAgainAfterAnErrorTone) {
    struct Case {
        const char* what;
        std::string keys;  // after E and the entry number
        int tones;
        directory::DirectoryEntry stored;
    };
    const std::string name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
    // Quotes carry commas and outer blanks past the input line, so the editor has to judge them
    // itself: a comma would split a field in the saved file. In the cut case, 30 characters leave
    // 29 N and a blank, which is dropped too. The last case adds "c" separately because "\x1bc"
    // would be read as one longer hex escape.
    const std::vector<Case> cases = {
        {"empty name", "\rNET\r3940\rL", 1, {"NET", "3940", "LSB"}},
        {"quoted comma in a name", "\"A,B\"\rNET\r3940\rL", 1, {"NET", "3940", "LSB"}},
        {"quoted leading blank", "\" X\"\rNET\r3940\rL", 1, {"NET", "3940", "LSB"}},
        {"quoted trailing blank dropped", "\"X \"\r3940\rL", 0, {"X", "3940", "LSB"}},
        {"name cut to 30", name35 + "\r7040.5\rC", 0, {name35.substr(0, 30), "7040.5", "CW"}},
        {"a cut that ends in a blank",
         "\"" + std::string(29, 'N') + " TAIL\"\r100\rA",
         0,
         {std::string(29, 'N'), "100", "AM"}},
        {"frequency out of range",
         "N\r99.99\r30000\rWORD\r\r29999.99\rF",
         4,
         {"N", "29999.99", "FM"}},
        {"frequency with a quoted comma", "N\r\"7000,5\"\r7000\rR", 1, {"N", "7000", "RTTY"}},
        {"frequency kept as typed", "N\r14250 KHZ\rU", 0, {"N", "14250 KHZ", "USB"}},
        {"mode keys refused", std::string("N\r7000\rX\r\x1b") + "c", 3, {"N", "7000", "CW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::FakeStation fresh;
        fresh.writeStationFiles();
        fresh.keyboard.type(" TE\r1\r");
        fresh.keyboard.type(c.keys);
        fresh.runUntilIdle([] { shell::runProgram(); });
        EXPECT_EQ(fresh.speaker.count(fakes::errorToneHz), c.tones);
        const directory::DirectoryEntry& e = directory::entry(1);
        EXPECT_EQ(e.name, c.stored.name);
        EXPECT_EQ(e.frequency, c.stored.frequency);
        EXPECT_EQ(e.mode, c.stored.mode);
        // However many answers were refused, only the finished entry is stored, so the count is 1
        // in each case.
        EXPECT_EQ(directory::stationDirectory().count, 1);
    }
}

TEST_F(EditorTest, TheModeQuestionStandsAloneOnRow25) {
    browse("E\r1\rNET\r3940\r");
    run();
    // The text is 42 characters long; the 38 blanks show that nothing of the frequency question is
    // left on the row.
    EXPECT_EQ(row(25), "MODE  (L)SB (U)SB (A)M  (C)W (R)TTY (F)M  " + std::string(38, ' '));
    EXPECT_TRUE(directory::stationDirectory().modified);
    EXPECT_EQ(directory::stationDirectory().count, 0);  // nothing stored until the mode
}

TEST_F(EditorTest, AFunctionKeyAtTheModeQuestionIsRefused) {
    browse("E\r1\rNET\r3940\r");
    station.keyboard.press(fakes::F1);
    station.keyboard.type("u");
    run();
    // A function key counts as one refused key, with one tone, and leaves nothing behind that
    // could be taken for the next answer.
    EXPECT_EQ(errorTones(), 1);
    EXPECT_EQ(directory::entry(1).mode, "USB");
}

}  // namespace
