// Tuning to an entry and scanning the directory: the frames and their spacing, the dwell on the
// monotonic clock, the scan line's columns, S to pause and resume, X to leave, empty cases.
#include <string>
#include <vector>

#include "tests/support/directory_fixture.h"

namespace {

using directory_scenario::DirectoryScenario;
using directory_scenario::prompt;
using directory_scenario::threeEntries;

using ScanTest = DirectoryScenario;

const std::string entry1Frequency = "FE FE 04 02 05 00 00 00 05 FD";  // 5000 kHz
const std::string entry1Mode = "FE FE 04 02 06 02 FD";                // AM
const std::string entry2Frequency = "FE FE 04 02 05 00 00 94 03 FD";  // 3940 kHz
const std::string entry2Mode = "FE FE 04 02 06 00 FD";                // LSB
const std::string entry3Frequency = "FE FE 04 02 05 00 05 04 07 FD";  // 7040.5 kHz
const std::string entry3Mode = "FE FE 04 02 06 03 FD";                // CW

// 3 entries, 2 s dwell: 1, 2, 3, 1 each held 2.2 s, also when midnight falls inside a dwell.
TEST_F(ScanTest, StepsThroughEveryEntryAndStartsAgain) {
    for (const console::LocalTime start : {console::LocalTime{2024, 3, 5, 12, 0, 0, 0},
                                           console::LocalTime{2024, 3, 5, 23, 59, 58, 0}}) {
        SCOPED_TRACE(start.hour);
        fakes::FakeStation fresh;
        fresh.writeStationFiles();
        fresh.files.put("RIGDX.DIR", threeEntries);
        fresh.clock.start = start;
        const directory_scenario::BrowserOpening opening(fresh);
        fresh.keyboard.type(" TS\r");
        fresh.keyboard.at(7.5);
        fresh.keyboard.type("X");
        fresh.runUntilIdle([] { shell::runProgram(); });
        const std::vector<fakes::SentWrite> frames = opening.frames();
        ASSERT_EQ(frames.size(), 8u);
        const std::vector<std::string> expected = {
            entry1Frequency, entry1Mode, entry2Frequency, entry2Mode,
            entry3Frequency, entry3Mode, entry1Frequency, entry1Mode};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(fakes::hex(frames[i].bytes), expected[i]) << i;
            const double offset = static_cast<double>(i / 2) * 2.2 + (i % 2 == 1 ? 0.2 : 0.0);
            EXPECT_NEAR(frames[i].at - frames[0].at, offset, 1e-9) << i;
        }
        EXPECT_LT(frames[0].at, 1.0);
        // X: one click, back at the prompt.
        EXPECT_EQ(fresh.speaker.count(fakes::beepHz), 3);
        EXPECT_EQ(console::rowText(25).substr(0, 77), prompt);
    }
}

TEST_F(ScanTest, ScanLineColumns) {
    useDirectory(" 2 \r\nTWENTY FIVE CHARACTERS XX,3940,LSB\r\n,,\r\n");
    browse("S\r");
    station.keyboard.at(1.5);
    station.keyboard.type("S");  // pause, and the script ends while paused
    run();
    EXPECT_EQ(row(25),
              " 1 -> TWENTY FIVE CHARA     - 3940 KHz     - LSB      (S-START/STOP;  X-EXIT)   ");
    EXPECT_EQ(console::cellAttr(0, 25, 1), 0x17);
}

TEST_F(ScanTest, TwoDigitEntriesAndEntriesWithoutFrequency) {
    // Entries 1 to 11 are gaps: shown and dwelt on, but nothing is sent for them.
    std::string file = " 12 \r\n";
    for (int n = 1; n <= 11; ++n) file += ",,\r\n";
    file += "NET,3940,LSB\r\n";
    useDirectory(file);
    browse("S\r");
    station.keyboard.at(23.1);  // entry 12's dwell: from 22 s after the scan starts
    station.keyboard.type("S");
    run();
    EXPECT_EQ(row(25).substr(0, 48), " 12 -> NET" + std::string(17, ' ') + " - 3940 KHz     - LSB");
    EXPECT_EQ(hexFrames(framesInBrowser()),
              (std::vector<std::string>{entry2Frequency, entry2Mode}));
}

TEST_F(ScanTest, PauseThenExitClicksThreeTimes) {
    useDirectory(threeEntries);
    browse("S\r");
    station.keyboard.at(1.5);
    station.keyboard.type("S");
    station.keyboard.at(3.0);
    station.keyboard.type("x");
    run();
    // T and S at the prompt, then pause, key and X.
    EXPECT_EQ(clicks(), 5);
    EXPECT_EQ(hexFrames(framesInBrowser()),
              (std::vector<std::string>{entry1Frequency, entry1Mode}));
    EXPECT_EQ(row(25).substr(0, 77), prompt);
}

TEST_F(ScanTest, APauseLongerThanTheDwellGoesStraightOnToTheNextEntry) {
    useDirectory(threeEntries);
    browse("S\r");
    station.keyboard.at(1.5);
    station.keyboard.type("S");
    station.keyboard.at(10.0);
    station.keyboard.type("Z");
    station.keyboard.at(10.5);
    station.keyboard.type("X");
    run();
    const auto frames = framesInBrowser();
    ASSERT_EQ(hexFrames(frames),
              (std::vector<std::string>{entry1Frequency, entry1Mode, entry2Frequency, entry2Mode}));
    EXPECT_DOUBLE_EQ(frames[2].at, 10.0);
    EXPECT_EQ(clicks(), 5);  // T, S, pause, the key, X
}

TEST_F(ScanTest, AnEmptyDirectoryReturnsToThePromptAtOnce) {
    browse("S\r\r");
    run();
    EXPECT_TRUE(framesInBrowser().empty());
    // S went back to the prompt, and the Enter after it showed the next page.
    EXPECT_EQ(row(3).substr(0, 4), " 41 ");
    EXPECT_EQ(row(25).substr(0, 77), prompt);
}

TEST_F(ScanTest, AModeTextThatIsNoneOfTheSixSendsNoModeFrame) {
    useDirectory(" 2 \r\nODD,7000,SSB\r\nLOWER,7000,usb\r\n");
    browse("1\r2\r");
    run();
    EXPECT_EQ(hexFrames(framesInBrowser()),
              (std::vector<std::string>{"FE FE 04 02 05 00 00 00 07 FD",
                                        "FE FE 04 02 05 00 00 00 07 FD"}));
}

// The dwell sleeps until its end or a key: a whole scan costs a few waits, not a busy loop.
TEST_F(ScanTest, TheDwellIdlesBetweenKeyPolls) {
    useDirectory(threeEntries);
    browse("S\r");
    station.keyboard.at(20.0);
    station.keyboard.type("X");
    const long before = station.clock.waits;
    run();
    EXPECT_LT(station.clock.waits - before, 400);
    EXPECT_EQ(framesInBrowser().size(), 18u);  // 9 entries in 20 s
}

}  // namespace
