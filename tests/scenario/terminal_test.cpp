// Terminal mode in-process: typed keys shown and sent unchanged, received bytes shown as they
// arrive, control bytes kept off the user's terminal, Esc back to the transceiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "civ/rig_profiles.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "shell/emergency_key.h"
#include "shell/error_recovery.h"
#include "shell/startup.h"
#include "terminal/terminal_mode.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

using fakes::FakeStation;

using fakes::frameTexts;
using fakes::padded;

// Tests script keys and far-end bytes on one simulated clock, then call run(). The terminal screen
// is judged from a copy taken at Esc, because leaving terminal mode clears it.
class TerminalTest : public ::testing::Test {
  protected:
    FakeStation station;
    // Entry n - 1 holds screen row n, so atEscape[20] is row 21, the first row below the "<ESC> TO
    // RETURN" line.
    std::vector<std::string> atEscape;
    std::size_t rigFramesAtEscape = 0;

    void SetUp() override { station.writeStationFiles(); }
    // Title key, then B; the rest of the script follows one second later.
    void enterTerminalMode() {
        station.keyboard.press(" ");
        station.keyboard.after(1);
        station.keyboard.press("b");
        station.keyboard.after(1);
        // A test that needs its own hook must save this one after calling enterTerminalMode and
        // call it from the new hook; otherwise atEscape stays empty and the frame count stays 0.
        station.keyboard.onTake = [this](const std::string& k) {
            if (k != fakes::escape) return;
            atEscape = fakes::screenRows();
            rigFramesAtEscape = station.rigOn(1).frames().size();
        };
    }
    void run() {
        station.runUntilIdle([] { shell::runProgram(); });
    }
};

TEST_F(TerminalTest, TypedKeysAreEchoedAndSentUnchanged) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    station.keyboard.type("Aa\r");
    station.keyboard.press(fakes::F1);
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    run();

    // F1 goes out as the two bytes 00 3B. Enter is sent as 0D alone, although on screen it moves
    // the typed text to the next row.
    EXPECT_EQ(fakes::hex(far.written()), "41 61 0D 00 3B");
    ASSERT_EQ(atEscape.size(), 25u);
    EXPECT_EQ(atEscape[18], std::string(80, ' '));
    EXPECT_EQ(atEscape[19], padded("<ESC> TO RETURN"));
    EXPECT_EQ(atEscape[20], padded("Aa"));
    // The explicit length is needed because the text starts with a NUL, which would otherwise end
    // the string at once.
    EXPECT_EQ(atEscape[21], padded(std::string("\0;", 2)));
    // Port 1 is opened at start-up and again by the first poll, port 2 for the terminal, then port
    // 1 to take the channel back and once more by the poll that follows.
    EXPECT_EQ(station.ports.opens, (std::vector<int>{1, 1, 2, 1, 1}));
}

TEST_F(TerminalTest, ReceivedBytesAppearAsTheyArriveInterleavedWithTypedKeys) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    station.keyboard.type("A");
    // Lies between A, typed at 2 s, and C, typed at 4 s, so B must appear between them on the row.
    const double receivedAt = 3.5;
    far.deliver(fakes::unhex("42"), receivedAt);
    station.keyboard.at(4);
    station.keyboard.type("C");
    // Taken one byte time after the last byte's arrival: it must be on screen by then.
    far.deliver(fakes::unhex("44 0D 0A 45"), 5);
    station.keyboard.at(5 + 5 * fakes::byteSeconds);
    station.keyboard.press(fakes::escape);
    run();

    EXPECT_EQ(fakes::hex(far.written()), "41 43");
    ASSERT_EQ(atEscape.size(), 25u);
    EXPECT_EQ(atEscape[20], padded("ABCD"));
    EXPECT_EQ(atEscape[21], padded("E"));
}

// Control bytes move the console's own cursor or sound; every other byte is a glyph in the
// page, so nothing received can reach the user's terminal as an escape sequence.
TEST_F(TerminalTest, ControlBytesAreConsoleActionsOrGlyphs) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    // After 123 two backspaces put the cursor on column 2, where X gives 1X3; 0D returns to column
    // 1, where Y gives YX3. 07 sounds the 800 Hz tone and 0A moves to the start of the next row.
    // The remaining bytes, 1B, 09 and 00 included, each fill one cell there.
    far.deliver(fakes::unhex("31 32 33 08 08 58 0D 59 07 0A 1B 5B 32 4A 09 00 7A"), 3);
    station.keyboard.at(5);
    station.keyboard.press(fakes::escape);
    run();

    ASSERT_EQ(atEscape.size(), 25u);
    EXPECT_EQ(atEscape[20], padded("YX3"));
    EXPECT_EQ(atEscape[21], padded("\x1b[2J\t" + std::string(1, '\0') + "z"));
    EXPECT_EQ(station.speaker.count(800), 1);
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
}

TEST_F(TerminalTest, BackspaceAtTheEdgesOfARow) {
    station.runUntilIdle([] {
        console::setWindow(19, 25);
        console::moveCursor(21, 1);
        terminal::showByte(0x08);
        EXPECT_EQ(console::state().column, 1);
        console::moveCursor(21, 80);
        // Writing in column 80 leaves the wrap pending instead of moving to the next row. The
        // backspace then cancels the wrap and steps to column 79 of the same row.
        terminal::showByte('Q');
        EXPECT_TRUE(console::state().pendingWrap);
        terminal::showByte(0x08);
        EXPECT_EQ(console::state().row, 21);
        EXPECT_EQ(console::state().column, 79);
        EXPECT_FALSE(console::state().pendingWrap);
    });
}

TEST_F(TerminalTest, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
    station.runUntilIdle([] {
        console::clearWindow();
        console::moveCursor(18, 1);
        console::writeText("WORKING");
        console::setWindow(19, 25);
        console::writeText("top");
        console::moveCursor(25, 1);
        console::writeText("bottom");
        // The window's rows move up by one: "bottom" goes from row 25 to row 24 and "top" is lost
        // from row 19, while row 18 lies outside the window and stays.
        terminal::showByte(0x0A);
        EXPECT_EQ(console::rowText(18), padded("WORKING"));
        EXPECT_EQ(console::rowText(24), padded("bottom"));
        EXPECT_EQ(console::rowText(25), std::string(80, ' '));
        EXPECT_EQ(console::state().row, 25);
        EXPECT_EQ(console::state().column, 1);
    });
}

TEST_F(TerminalTest, EscapeGivesTheChannelBackAndPolls) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    station.keyboard.press(fakes::escape);
    station.keyboard.after(1);
    station.keyboard.type("w");
    run();

    EXPECT_TRUE(far.written().empty());
    const auto frames = frameTexts(station.rigOn(1).frames());
    // Both frames come from the start-up poll. The fatal check also ensures that begin() + 2 below
    // stays within the vector.
    ASSERT_EQ(rigFramesAtEscape, 2u);
    EXPECT_EQ(
        std::vector<std::string>(frames.begin() + 2, frames.end()),
        (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD", "FE FE 04 02 09 FD"}));
    EXPECT_EQ(console::rowText(20), std::string(80, ' '));
}

TEST_F(TerminalTest, WithStatusCheckingDisabledTheNextFrameStillGoesToTheTransceiver) {
    station.terminalOn(2);
    enterTerminalMode();
    station.keyboard.press(fakes::escape);
    station.keyboard.after(1);
    station.keyboard.type("w");
    auto escapeHook = station.keyboard.onTake;
    station.keyboard.onTake = [&](const std::string& k) {
        // Set when b is taken, after the start-up poll has sent its two frames. Only the poll
        // after Esc is suppressed, so the frame for w shows that the port was handed back without
        // a poll's help.
        if (k == "b") records::statusLine().statusDisabled = true;
        escapeHook(k);
    };
    run();

    const auto frames = frameTexts(station.rigOn(1).frames());
    EXPECT_EQ(std::vector<std::string>(frames.begin() + 2, frames.end()),
              (std::vector<std::string>{"FE FE 04 02 09 FD"}));
}

TEST_F(TerminalTest, SamePortForBothWorksAndThePollAfterEscapeReachesTheTransceiver) {
    // The first two numbers are the controller and terminal ports, here both 1. This replaces the
    // files that SetUp wrote.
    station.writeStationFiles(" 1 , 1 , 1 , 1 , 2 \r\n");
    fakes::RigEndpoint& rig = station.rigOn(1);
    enterTerminalMode();
    station.keyboard.type("A");
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    auto escapeHook = station.keyboard.onTake;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "b") {
            // Changing the frequency and clearing the text after the start-up poll means that "
            // 21074 KHz" can come only from the poll after Esc.
            rig.rig.state.vfo[0].frequencyHz = 21074000;
            records::statusLine().vfoText.clear();
        }
        escapeHook(k);
    };
    run();

    const auto frames = frameTexts(rig.frames());
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[2], "41");
    EXPECT_EQ(frames[3], "FE FE 04 02 03 FD");
    EXPECT_EQ(frames[4], "FE FE 04 02 04 FD");
    // The bus echoes the typed byte: shown once as typed, once as received.
    EXPECT_EQ(atEscape[20], padded("AA"));
    EXPECT_EQ(records::statusLine().vfoText, " 21074 KHz");
}

// A line error on the terminal port polls the transceiver in place of the handler; the
// terminal then takes its own port back, so later keys never reach the transceiver.
TEST_F(TerminalTest, LineErrorPollsAndTheTerminalKeepsItsPort) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    // The last argument marks the byte as received with a line error.
    far.deliver(fakes::unhex("5A"), 3, true);
    station.keyboard.at(5);
    station.keyboard.type("K");
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    run();

    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
    EXPECT_EQ(fakes::hex(far.written()), "4B");
    const auto frames = frameTexts(station.rigOn(1).frames());
    // Two frames come from start-up and two from the poll that the error caused. Esc adds another
    // pair later, so the comparison below stops after the fourth frame.
    EXPECT_EQ(rigFramesAtEscape, 4u);
    EXPECT_EQ(std::vector<std::string>(frames.begin() + 2, frames.begin() + 4),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
}

TEST_F(TerminalTest, MissingTerminalPortIsReportedAndRetried) {
    enterTerminalMode();
    station.keyboard.press(fakes::enter);
    station.keyboard.after(1);
    station.keyboard.type("X");
    std::vector<std::string> atEnter;
    auto escapeHook = station.keyboard.onTake;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == fakes::enter) {
            // The screen is copied while the error is still showing, and only then is the port
            // attached, so the first attempt fails and the retry after Enter succeeds.
            atEnter = fakes::screenRows();
            station.terminalOn(2);
        }
        escapeHook(k);
    };
    run();
    ASSERT_EQ(atEnter.size(), 25u);
    EXPECT_EQ(atEnter[18], padded("ERROR #  68 "));
    EXPECT_EQ(atEnter[19], padded("HIT ENTER TO RESUME? "));
    EXPECT_EQ(fakes::hex(station.terminalOn(2).written()), "58");
}

}  // namespace

namespace {

// A transmitter keyed by COM2's RTS line: terminal mode on that port never raises it.
TEST_F(TerminalTest, TheKeyingLineOfTheTerminalPortStaysOff) {
    station.files.put("RIGDX.INI", "rig = IC-7300\nptt = rts\nptt_port = COM2\n");
    station.terminalOn(2);
    enterTerminalMode();
    station.keyboard.press(fakes::escape);
    run();
    ASSERT_EQ(station.ports.opens.size(), station.ports.setups.size());
    // Without this flag the loop would pass even if port 2 had never been opened.
    bool terminalOpened = false;
    for (std::size_t i = 0; i < station.ports.opens.size(); ++i) {
        if (station.ports.opens[i] != 2) continue;
        terminalOpened = true;
        EXPECT_EQ(station.ports.setups[i], (console::LineSetup{1200, true, false}));
    }
    EXPECT_TRUE(terminalOpened);
}

}  // namespace

namespace {

// Transmitting when the operator turns to the terminal: the off frame goes to the rig before
// the channel leaves its port, and nothing of it ever reaches the terminal.
TEST_F(TerminalTest, TransmitEndsBeforeTheChannelTurnsToTheTerminal) {
    // The rig on the line answers as the one RIGDX.INI names, so that its word ends transmit.
    station.files.put("RIGDX.INI", "rig = IC-7300\nspeed = 1200\n");
    fakes::RigEndpoint& rig = station.rigOn(1);
    rig.rig.facts = sim::factsOf(*civ::findRigProfile("IC-7300"));
    rig.rig.facts.address = civ::findRigProfile("IC-7300")->rigAddress;
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    enterTerminalMode();
    const auto escapeHook = station.keyboard.onTake;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "b") records::rigState().transmitting = true;
        escapeHook(k);
    };
    station.keyboard.press(fakes::escape);
    run();
    const std::vector<std::string> frames = frameTexts(station.rigOn(1).frames());
    EXPECT_NE(std::find(frames.begin(), frames.end(), "FE FE 94 E0 1C 00 00 FD"), frames.end());
    EXPECT_TRUE(far.written().empty());
    EXPECT_FALSE(records::rigState().transmitting);
}

}  // namespace

namespace {

// F12 with nothing transmitting is a key like any other: terminal mode sends it on as 00 86.
TEST_F(TerminalTest, TheEmergencyKeyWithNothingToEndReachesTheTerminalPort) {
    fakes::TerminalEndpoint& far = station.terminalOn(2);
    int drops = 0;
    shell::EmergencyKeyboard keys(station.keyboard, [&] { ++drops; });
    console::devices().keyboard = &keys;
    enterTerminalMode();
    station.keyboard.press(std::string(shell::emergencyKey));
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    run();
    console::devices().keyboard = &station.keyboard;
    EXPECT_EQ(fakes::hex(far.written()), "00 86");
    EXPECT_EQ(drops, 0);
}

}  // namespace
