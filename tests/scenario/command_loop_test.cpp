// The command loop as the operator types: keys, the status line to the cell and colour, the
// picture choice and the key click.
#include "shell/command_loop.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/tones.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

// Runs the whole program against a fake station. The typed script is all the input there is, and
// run() comes back once the program idles with nothing left to read. status starts at -1 and is
// overwritten only when runProgram returns, so a test that still finds -1 knows the loop was
// waiting for a key.
class CommandLoopTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    int status = -1;
    void run() {
        station.runUntilIdle([&] { status = shell::runProgram(); });
    }
    int clicks() const { return station.speaker.count(fakes::beepHz); }
};

TEST(CommandKeys, SixteenUniqueKeysInOrder) {
    std::string keys;
    std::set<char> unique;
    for (const shell::CommandKey& k : shell::commandKeys) {
        keys += k.key;
        unique.insert(k.key);
        EXPECT_NE(k.operation, nullptr);
    }
    EXPECT_EQ(keys, "FMSUDWLRTOEVBI#&");
    EXPECT_EQ(unique.size(), 16u);
    // The explicit length 2 keeps the leading NUL; built from the bare literal, the string would
    // end there and be empty. A two-character key of this kind must find no command.
    EXPECT_EQ(shell::commandForKey(std::string("\0H", 2)), nullptr);
}

TEST_F(CommandLoopTest, LowerCaseKeysAndUnshiftedSymbolsRunTheirCommands) {
    station.writeStationFiles();
    // The space leaves the title, e opens the exit question, Escape answers it, and r then runs
    // from the loop.
    station.keyboard.type(" e");
    station.keyboard.press(fakes::escape);
    station.keyboard.type("r");
    run();
    // Start-up poll, then the poll of key r; e and r clicked, the exit answer did not.
    EXPECT_EQ(station.rigOn(1).frames().size(), 4u);
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(status, -1);
}

TEST_F(CommandLoopTest, ExtendedKeyClearsTheWindowSilently) {
    station.writeStationFiles();
    station.keyboard.type(" e");
    station.keyboard.press(fakes::upArrow);  // at the exit question: returns
    station.keyboard.press(fakes::F1);       // at the loop: clears, runs nothing
    run();
    // Only the e is counted: neither the arrow that answered the question nor F1 at the loop makes
    // a click.
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(console::rowText(21), std::string(80, ' '));
    EXPECT_EQ(console::rowText(25).substr(0, 21), " VFO FREQ-> 14250 KHz");
}

TEST_F(CommandLoopTest, ExitQuestionAndAnswers) {
    station.writeStationFiles();
    // The script stops at the question, which leaves it on screen for the checks. The loop below
    // supplies the refusing answers, each on a fresh station, and there row 20 must be blank again
    // with the result still -1.
    station.keyboard.type(" E");
    run();
    EXPECT_EQ(console::rowText(20).substr(0, 20), "ARE YOU SURE (Y/N) ?");
    EXPECT_EQ(console::rowText(19), std::string(80, ' '));
    for (const std::string answer : {"N", "\x1b"}) {
        fakes::FakeStation again;
        again.writeStationFiles();
        again.keyboard.type(" E" + answer);
        int result = -1;
        again.runUntilIdle([&] { result = shell::runProgram(); });
        EXPECT_EQ(result, -1) << answer;
        EXPECT_EQ(console::rowText(20), std::string(80, ' '));
        EXPECT_EQ(console::rowText(25).substr(44, 13), " MODE-> USB  ");
    }
}

TEST_F(CommandLoopTest, MonitorSettingChoosesThePictures) {
    // Only the third number differs between the lines. 1 selects the pictures with capital W and T
    // in the first cell, while both 0 and 2 select the lower-case ones, so 2 is not treated like
    // 1.
    const std::pair<const char*, char> cases[] = {
        {" 1 , 2 , 1 , 1 , 2 \r\n", 'W'},
        {" 1 , 2 , 0 , 1 , 2 \r\n", 'w'},
        {" 1 , 2 , 2 , 1 , 2 \r\n", 'w'},
    };
    for (const auto& [settingsLine, glyph] : cases) {
        fakes::FakeStation s;
        s.writeStationFiles(settingsLine);
        s.keyboard.type(" ");
        s.runUntilIdle([] { shell::runProgram(); });
        EXPECT_EQ(console::cellChar(0, 1, 1), glyph) << settingsLine;
        EXPECT_EQ(console::cellChar(1, 1, 1), glyph == 'W' ? 'T' : 't');
    }
}

TEST_F(CommandLoopTest, KeyBeepsOffSilencesTheClickButNotTheErrorTone) {
    // The fourth number is 0 here and 1 in the lines above. The r still runs, but without its
    // click; the error tone is then sounded directly, since that setting must not reach it.
    station.writeStationFiles(" 1 , 2 , 1 , 0 , 2 \r\n");
    station.keyboard.type(" r");
    run();
    EXPECT_EQ(clicks(), 0);
    commands::errorTone();
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 1);
}

// Calls drawStatusLine directly, without the loop. The window covers rows 19 to 25, so a write
// that ran past the last cell of row 25 would scroll it, and the loss would show on row 19.
class StatusLineTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    void SetUp() override {
        console::setWindow(19, 25);
        console::clearWindow();
    }
};

TEST_F(StatusLineTest, ItemsInTheirColumnsAndReverseVideo) {
    records::StatusLine& s = records::statusLine();
    s = {" 14250 KHz", "VFO 'A '", "USB ", 12};
    shell::drawStatusLine();
    const std::string row = console::rowText(25);
    // substr counts from 0 while cellAttr counts columns from 1: offsets 0, 25, 44 and 58 are
    // columns 1, 26, 45 and 59. The last item is 22 wide and so ends exactly in column 80.
    EXPECT_EQ(row.substr(0, 21), " VFO FREQ-> 14250 KHz");
    EXPECT_EQ(row.substr(25, 18), " SOURCE-> VFO 'A '");
    EXPECT_EQ(row.substr(44, 13), " MODE-> USB  ");
    EXPECT_EQ(row.substr(58, 22), " SELECTED MEMORY-> 12 ");
    // 0x70 is black on light grey, the reverse of the normal 0x07. Column 22 is the first one
    // after the 21-character frequency item and must stay normal.
    EXPECT_EQ(console::cellAttr(0, 25, 1), 0x70);
    EXPECT_EQ(console::cellAttr(0, 25, 80), 0x70);
    EXPECT_EQ(console::cellAttr(0, 25, 22), 0x07);  // between the items
    // Nothing scrolled: the date stays on row 19.
    EXPECT_EQ(console::rowText(19).substr(59, 10), "03-05-2024");
    EXPECT_EQ(console::cellAttr(0, 19, 60), 0x07);
    // The drawing has to put the normal colours back, or whatever is written next would come out
    // reversed.
    EXPECT_EQ(console::state().foreground, 7);
    EXPECT_EQ(console::state().background, 0);
}

TEST_F(StatusLineTest, EmptyTextsLeaveRow25BlankAndTheBannerShowsWhenDisabled) {
    shell::drawStatusLine();
    EXPECT_EQ(console::rowText(25), std::string(80, ' '));
    // Just the first 59 columns are compared, because the date starts in column 60.
    EXPECT_EQ(console::rowText(19).substr(0, 59), std::string(59, ' '));
    records::statusLine().statusDisabled = true;
    shell::drawStatusLine();
    EXPECT_EQ(console::rowText(19).substr(27, 26), " STATUS CHECKING DISABLED ");
    // The banner is 26 wide from offset 27, so columns 28 and 53 are its two ends; the date in
    // column 60 keeps the normal colour.
    EXPECT_EQ(console::cellAttr(0, 19, 28), 0x70);
    EXPECT_EQ(console::cellAttr(0, 19, 53), 0x70);
    EXPECT_EQ(console::cellAttr(0, 19, 60), 0x07);
}

TEST_F(StatusLineTest, AChannelWithAFractionEndsInColumn80WithoutScrolling) {
    // MARK sits on the top row of the window, where a single scrolled line would remove it.
    // Drawing three times also catches a scroll that only a redraw causes.
    console::moveCursor(19, 1);
    console::writeText("MARK");
    records::statusLine().selectedMemory = 2.5f;
    for (int pass = 0; pass < 3; ++pass) shell::drawStatusLine();
    // With 2.5 the item is 23 wide, one more than with 12, so it starts at offset 57 instead of 58
    // and still ends in column 80.
    EXPECT_EQ(console::rowText(25).substr(57), " SELECTED MEMORY-> 2.5 ");
    EXPECT_EQ(console::rowText(19).substr(0, 4), "MARK");
}

// A reply handled while the loop waits for a key is on screen before the loop sleeps again:
// the mode handler clears the window, and the status line must not stay away until the clock's
// next second.
TEST_F(CommandLoopTest, ALateReplyIsDrawnBeforeTheLoopSleeps) {
    station.writeStationFiles();
    fakes::RigEndpoint& rig = station.rigOn(1);
    rig.rig.options.silent = true;  // the start-up poll gets no answer: onModeReply stays on
    rig.rig.options.echo = false;
    station.keyboard.type(" ");
    bool sent = false;
    std::vector<std::pair<double, std::string>> asleep;
    // Runs at each wait of the loop. Once past 2 s it queues a single mode reply, code 01 for USB,
    // to arrive at 5.3 s, between two ticks of the clock, so that a redraw on the next second
    // cannot hide a late one.
    station.clock.onWait = [&] {
        if (!sent && station.clock.now > 2) {
            rig.deliver(fakes::unhex("FE FE 02 04 04 01 FD"), 5.3);
            sent = true;
        }
        // Samples row 25 only after the reply has been handled, which shows in modeText. Each
        // later wait must then find the mode already drawn.
        if (records::statusLine().modeText == "USB ")
            asleep.emplace_back(station.clock.now, console::rowText(25));
    };
    // The limit has to lie beyond 5.3 s, or the run could end before the reply arrives.
    station.clock.idleLimit = 8;
    run();
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(asleep.empty());
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    for (const auto& [at, row] : asleep) EXPECT_EQ(row.substr(44, 13), " MODE-> USB  ") << at;
}

// A rig that never reported its frequency: the prompt says so on the free rows of the command
// area, within seconds of the start, and not once the rig has answered.
TEST_F(CommandLoopTest, ARigThatHasNeverAnsweredIsSaidSoAtThePrompt) {
    station.writeStationFiles();
    fakes::RigEndpoint& rig = station.rigOn(1);
    rig.rig.options.silent = true;
    rig.rig.options.echo = false;
    station.keyboard.press(" ");
    station.keyboard.after(4);
    station.keyboard.press("r");
    station.keyboard.after(2);
    station.keyboard.press("e");
    std::vector<std::string> atR;
    std::vector<std::string> atE;
    // The rows are copied as the key is taken, before its command changes the screen. Ending the
    // silence at r lets the poll of that same key be answered, so the rows seen at e show the
    // state after the first answer.
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "r") {
            atR = fakes::screenRows();
            rig.rig.options.silent = false;
        }
        if (k == "e") atE = fakes::screenRows();
    };
    station.keyboard.type("y");
    run();
    ASSERT_EQ(atR.size(), 25u);
    EXPECT_EQ(atR[20], fakes::padded("No answer from the rig on COM1: is it on and cabled, at 04h "
                                     "and 1200 baud?"));
    EXPECT_EQ(atR[21], fakes::padded("R asks again; rigdx-doctor --probe --scan finds its speed "
                                     "and address."));
    EXPECT_EQ(atR[24], std::string(80, ' '));  // the status line as it always was
    ASSERT_EQ(atE.size(), 25u);
    // Indexes 20 and 21 are screen rows 21 and 22, where the two lines of the message stood.
    for (int r : {20, 21}) EXPECT_EQ(atE[r], std::string(80, ' ')) << "row " << r + 1;
    EXPECT_EQ(atE[24].substr(0, 21), " VFO FREQ-> 14250 KHz");
}

}  // namespace
