// The directory browser: its pages and colours, paging and its wrap, the prompt's answers in
// their order, and quitting with the save, the flag, the status poll and the working screen.
#include <string>
#include <vector>

#include "tests/support/directory_fixture.h"

namespace {

using directory_scenario::DirectoryScenario;
using directory_scenario::prompt;
using directory_scenario::threeEntries;

using BrowserTest = DirectoryScenario;

// run() ends when the typed answers are used up, so the screen is seen as it stands while the
// browser waits at its prompt.
TEST_F(BrowserTest, FirstPageShowsFortyNumbersInTwoColumnsInColour) {
    useDirectory(threeEntries);
    browse();
    run();
    EXPECT_EQ(row(1).substr(24, 27), " *** STATION DIRECTORY *** ");
    // Offset 24 in a row text is column 25 in cellAttr, so this is the title's first cell and the
    // next check reads the cell just left of it.
    EXPECT_EQ(console::cellAttr(0, 1, 25), 0x34);  // 4 on 3
    EXPECT_EQ(console::cellAttr(0, 1, 24), 0x17);  // the rest of the screen 7 on 1
    EXPECT_EQ(console::state().border, 1);
    EXPECT_EQ(row(2), std::string(80, ' '));
    // The left column fills 39 characters and the right one 41. Entry 21 therefore starts at
    // offset 39 beside entry 1, and entry n of the left column stands on row n + 2.
    EXPECT_EQ(row(3), " 1 TIME SIGNAL" + std::string(25, ' ') + " 21 " + std::string(37, ' '));
    EXPECT_EQ(row(4).substr(0, 7), " 2 NET ");
    // Entry 4 lies beyond the three in the directory; its number is still printed, with no name.
    EXPECT_EQ(row(6).substr(0, 4), " 4  ");
    EXPECT_EQ(row(22).substr(0, 4), " 20 ");
    EXPECT_EQ(row(22).substr(39, 4), " 40 ");
    EXPECT_EQ(row(23), std::string(80, ' '));
    EXPECT_EQ(row(25), prompt + std::string(3, ' '));
    EXPECT_EQ(console::cellAttr(0, 25, 80), 0x17);
}

TEST_F(BrowserTest, MonochromeColours) {
    station.writeStationFiles(" 1 , 2 , 0 , 1 , 2 \r\n");
    browse();
    run();
    EXPECT_EQ(console::cellAttr(0, 1, 25), 0x70);  // 0 on 7
    EXPECT_EQ(console::cellAttr(0, 3, 1), 0x07);
    EXPECT_EQ(console::state().border, 0);
}

// Enter, or an answer that is no entry of a page, shows the next page; 441 wraps back to 1.
TEST_F(BrowserTest, PagingWrapsAfterTheLastPage) {
    struct Case {
        std::string answers;
        std::string leftTop, rightBottom;
    };
    // A page holds 40 entries, so eleven Enters lead to 1 + 11 x 40 = 441 and a twelfth wraps to
    // 1. In the last case 0, 481, -3 and WORD each turn one page, which gives 161.
    const std::vector<Case> cases = {
        {"", " 1 ", " 40 "},
        {"\r", " 41 ", " 80 "},
        {std::string(11, '\r'), " 441 ", " 480 "},
        {std::string(12, '\r'), " 1 ", " 40 "},
        {"0\r", " 41 ", " 80 "},
        {"0\r481\r-3\rWORD\r", " 161 ", " 200 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answers));
        // Each case starts the program anew on its own station, so the page reached depends on
        // that case's answers alone.
        fakes::FakeStation fresh;
        fresh.writeStationFiles();
        fresh.keyboard.type(" T" + c.answers);
        fresh.runUntilIdle([] { shell::runProgram(); });
        EXPECT_EQ(console::rowText(3).substr(0, c.leftTop.size()), c.leftTop);
        EXPECT_EQ(console::rowText(22).substr(39, c.rightBottom.size()), c.rightBottom);
        EXPECT_EQ(console::rowText(25).substr(0, 77), prompt);
    }
}

// Only the editor's 30 characters are shown, so a page keeps its 20 rows.
TEST_F(BrowserTest, LongNamesAreCutSoNoLineWraps) {
    std::string file = " 21 \r\n";
    // The letter tells the entries apart: 1 gets B and 21 gets V. Names of 60 characters would run
    // well into the right column if printed whole.
    for (int n = 1; n <= 21; ++n)
        file += std::string(60, static_cast<char>('A' + n % 26)) + ",7000,CW\r\n";
    useDirectory(file);
    browse();
    run();
    // The left half is 3 + 30 + 6 = 39 characters and the right half 4 + 30 + 7 = 41, which fills
    // the 80 columns exactly.
    EXPECT_EQ(row(3), " 1 " + std::string(30, 'B') + "      " + " 21 " + std::string(30, 'V') +
                          std::string(7, ' '));
    for (int r = 3; r <= 22; ++r) EXPECT_EQ(row(r).substr(39, 1), " ") << r;
    EXPECT_EQ(row(22).substr(0, 4), " 20 ");
    EXPECT_EQ(row(23), std::string(80, ' '));
    // A wrapped line would have pushed the page up, so the title still being on row 1 shows that
    // nothing scrolled.
    EXPECT_EQ(row(1).substr(24, 27), " *** STATION DIRECTORY *** ");
}

TEST_F(BrowserTest, AnEntryNumberTunesWithoutRedrawingOrPolling) {
    useNumberedDirectory(12);
    // An answer here is read as text and its leading number counts, so 12ABC tunes entry 12. The
    // memory question of key L asks for 12abc again instead.
    browse("7\r12ABC\r");
    run();
    // Each entry sends its frequency and then its mode: 7007 kHz is 00 70 00 07 and 7012 kHz is 00
    // 20 01 07.
    EXPECT_EQ(hexFrames(framesInBrowser()),
              (std::vector<std::string>{"FE FE 04 02 05 00 70 00 07 FD", "FE FE 04 02 06 01 FD",
                                        "FE FE 04 02 05 00 20 01 07 FD", "FE FE 04 02 06 01 FD"}));
    const auto frames = framesInBrowser();
    EXPECT_NEAR(frames[1].at - frames[0].at, 0.2, 1e-9);
    EXPECT_EQ(row(25).substr(0, 77), prompt);
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");  // still the start-up poll's
}

TEST_F(BrowserTest, NumbersAboveCountOrEmptyFrequenciesSendNothing) {
    useDirectory(
        " 6 \r\nA,5000,AM\r\nB,5000,AM\r\nC,5000,AM\r\nD,5000,AM\r\nE,5000,AM\r\nGAP,,\r\n");
    browse("7\r6\r2.5\r");
    run();
    // 7 lies above the count, entry 6 has no frequency, 2.5 is entry 2.
    EXPECT_EQ(hexFrames(framesInBrowser()),
              (std::vector<std::string>{"FE FE 04 02 05 00 00 00 05 FD", "FE FE 04 02 06 02 FD"}));
    // Tuning passes over such entries in silence, while loading one into a memory answers with an
    // error tone.
    EXPECT_EQ(errorTones(), 0);
    EXPECT_EQ(row(25).substr(0, 77), prompt);
}

TEST_F(BrowserTest, WithStatusCheckingDisabledTheStatusTextsShowWhatWasSent) {
    useDirectory(threeEntries);
    // This is set before the program runs, so the start-up poll is left out as well and the two
    // tuning frames are all the rig gets.
    records::statusLine().statusDisabled = true;
    browse("3\r");
    run();
    // Both texts are the entry's own: no leading blank before the frequency, and CW without the
    // padding that other commands add.
    EXPECT_EQ(records::statusLine().vfoText, "7040.5 KHz");
    EXPECT_EQ(records::statusLine().modeText, "CW");
    EXPECT_EQ(rig().frames().size(), 2u);  // no status poll at all
}

TEST_F(BrowserTest, QuitAfterOnlyTuningWritesNothingAndReturnsToTheWorkingScreen) {
    useDirectory(threeEntries);
    browse("2\rQ");
    station.keyboard.type("\r");
    run();
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 0);
    EXPECT_EQ(savedFile(), threeEntries);
    EXPECT_EQ(records::controlFlags().browsingDirectory, 0);
    const auto frames = hexFrames(framesInBrowser());
    // Two frames tune entry 2 and two make up the poll.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2], "FE FE 04 02 03 FD");  // the one status poll of the visit, after Q
    // The row of W is the working screen from before the visit, and the window top at 19 gives the
    // command area back its rows.
    EXPECT_EQ(row(1), std::string(80, 'W'));
    EXPECT_EQ(console::state().windowTop, 19);
    EXPECT_EQ(console::state().border, 0);
    // Every answer clicks: T, 2, Q.
    EXPECT_EQ(clicks(), 3);
}

TEST_F(BrowserTest, LowerCaseEStartsTheEditor) {
    browse("e\r");
    run();
    EXPECT_EQ(row(25).substr(0, 13), "DIRECTORY #? ");
    // The mark is set as soon as the editor starts, before a single answer, so it tells that
    // editing began and not that an entry changed.
    EXPECT_TRUE(directory::stationDirectory().modified);
}

TEST_F(BrowserTest, AnAnswerWithACommaIsAskedAgainOnRow25) {
    browse("A,B\r");
    run();
    // The refused line stood on row 25; the message and the new question below it pushed it up two
    // rows. The new question is a bare question mark without the prompt text.
    EXPECT_EQ(row(23).substr(0, 80), prompt + "A,B");
    EXPECT_EQ(row(24).substr(0, 15), "Redo from start");
    EXPECT_EQ(row(25).substr(0, 3), "?  ");
}

}  // namespace
