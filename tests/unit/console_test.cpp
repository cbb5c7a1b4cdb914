// The console model: wrapping and pending wrap, the window, numbers on screen, line input,
// screen images and tones.
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/failure.h"
#include "tests/support/fakes.h"

namespace {

using namespace console;

// Drives the console functions against a fake station and reads the outcome back through rowText,
// cellChar, cellAttr and state. Every test starts with the window on rows 19 to 25, and a test
// that needs rows above it must widen the window first, since moving the cursor outside raises a
// failure. Rows and columns count from 1, while offsets into rowText count from 0. Input tests
// queue their keys first and then run the reading call inside runUntilIdle.
class ConsoleTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    void SetUp() override { setWindow(19, 25); }
};

TEST_F(ConsoleTest, NumberEndingInColumn80OfTheBottomRowDoesNotScroll) {
    moveCursor(19, 1);
    writeText("TOP");
    moveCursor(25, 77);
    // The number is written with a blank on each side, so " 12 " fills columns 77 to 80 exactly.
    writeNumber(12);
    EXPECT_EQ(rowText(25).substr(76), " 12 ");
    // The wrap waits for the next write. Done at once on the bottom row, it would scroll the
    // window and push TOP off row 19.
    EXPECT_TRUE(state().pendingWrap);
    moveCursor(19, 1);
    EXPECT_EQ(rowText(19).substr(0, 3), "TOP");
}

TEST_F(ConsoleTest, NumberThatDoesNotFitBeginsANewRow) {
    // Three columns are left but " 12 " needs four, so the number moves whole to row 21 instead of
    // being split.
    moveCursor(20, 78);
    writeNumber(12);
    EXPECT_EQ(state().row, 21);
    EXPECT_EQ(rowText(21).substr(0, 4), " 12 ");
    EXPECT_EQ(rowText(20).substr(77), "   ");
}

TEST_F(ConsoleTest, WritingPastTheBottomScrollsOnlyTheWindow) {
    setWindow(1, 25);
    moveCursor(18, 1);
    writeText("PICTURE");
    setWindow(19, 25);
    moveCursor(19, 1);
    writeLine("FIRST");
    // FIRST takes row 19 and the six X lines rows 20 to 25. The line end after the last one
    // scrolls the window once, which removes FIRST and leaves row 18 alone.
    for (int i = 0; i < 6; ++i) writeLine("X");
    EXPECT_EQ(rowText(18).substr(0, 7), "PICTURE");
    EXPECT_EQ(rowText(19).substr(0, 5), "X    ");
    EXPECT_EQ(state().row, 25);
}

TEST_F(ConsoleTest, ClearWindowLeavesRowsAboveAndHomesTheCursor) {
    setWindow(1, 25);
    moveCursor(5, 1);
    writeText("KEEP");
    setWindow(19, 25);
    writeText("GONE");
    setColors(0, 7);
    clearWindow();
    EXPECT_EQ(rowText(5).substr(0, 4), "KEEP");
    EXPECT_EQ(rowText(19), std::string(80, ' '));
    // Clearing fills with the current colours, not the default ones: foreground 0 on background 7
    // is 0x70.
    EXPECT_EQ(cellAttr(0, 19, 1), 0x70);
    EXPECT_EQ(state().row, 19);
    EXPECT_EQ(state().column, 1);
}

TEST_F(ConsoleTest, TabToAndCursorRow) {
    moveCursor(20, 45);
    // Column 40 is already behind the cursor, so the tab goes to the next row; from column 10,
    // below, it stays on its row.
    tabTo(40);
    EXPECT_EQ(state().row, 21);
    EXPECT_EQ(state().column, 40);
    moveCursor(20, 10);
    tabTo(40);
    EXPECT_EQ(state().column, 40);
    setWindow(1, 25);
    moveCursor(22, 1);
    writeLine("LINE");
    EXPECT_EQ(cursorRow(), 23);
}

TEST_F(ConsoleTest, CallerFaultsRaiseIllegalFunctionCall) {
    // The first fault depends on the window set by the fixture: row 5 is valid in a window of 1 to
    // 25 but not in 19 to 25.
    const std::function<void()> faults[] = {
        [] { moveCursor(5, 1); }, [] { moveCursor(25, 81); }, [] { setWindow(20, 19); },
        [] { copyPage(3, 0); },   [] { tone(50, -1); },
    };
    for (const auto& fault : faults) {
        try {
            fault();
            ADD_FAILURE() << "no failure raised";
        } catch (const Failure& f) {
            EXPECT_EQ(f.condition(), Condition::illegalFunctionCall);
        }
    }
}

TEST_F(ConsoleTest, ReadNumberRedoesMalformedAnswers) {
    // The first answer is refused for its trailing letters; the second shows that blanks around a
    // number are allowed.
    station.keyboard.type("12abc\r 7 \r");
    moveCursor(20, 1);
    float value = 0;
    station.runUntilIdle([&] { value = readNumber("FREQUENCY (KHz)", true, false); });
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(rowText(20).substr(0, 22), "FREQUENCY (KHz)? 12abc");
    EXPECT_EQ(rowText(21).substr(0, 15), "Redo from start");
    EXPECT_EQ(rowText(22).substr(0, 20), "FREQUENCY (KHz)?  7 ");
    EXPECT_EQ(state().row, 23);
}

TEST_F(ConsoleTest, ReadLineRulesAndBackspace) {
    // Blanks outside quotes are dropped and a comma is kept only inside quotes. An unquoted A,B is
    // asked again, so that case types a second answer.
    const std::pair<const char*, const char*> cases[] = {
        {"  X  \r", "X"},    {"\"A,B\"\r", "A,B"}, {"A,B\r\"A,B\"\r", "A,B"},
        {"NEZ\bT\r", "NET"}, {"\r", ""},
    };
    for (const auto& [typed, expected] : cases) {
        station.keyboard.type(typed);
        // Tells a genuine empty answer from a call that never finished.
        std::string answer = "unset";
        station.runUntilIdle([&] { answer = readLine("", true, false); });
        EXPECT_EQ(answer, expected) << typed;
    }
}

TEST_F(ConsoleTest, KeepLineRedoOnRow25ScrollsTwoRows) {
    setWindow(1, 25);
    moveCursor(24, 1);
    writeText("ABOVE");
    moveCursor(25, 1);
    writeText("QUESTION");
    station.keyboard.type("A,B\rOK\r");
    std::string answer;
    // With the last argument true, Enter leaves the cursor on its line. The refusal scrolls once
    // for the message and once for the new prompt, moving ABOVE from row 24 to 22, and the
    // accepted OK causes no third scroll.
    station.runUntilIdle([&] { answer = readLine("", true, true); });
    EXPECT_EQ(answer, "OK");
    EXPECT_EQ(rowText(22).substr(0, 5), "ABOVE");
    EXPECT_EQ(rowText(23).substr(0, 15), "QUESTION? A,B  ");
    EXPECT_EQ(rowText(24).substr(0, 15), "Redo from start");
    EXPECT_EQ(rowText(25).substr(0, 5), "? OK ");
    EXPECT_EQ(state().row, 25);
}

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysAsTwoCharacters) {
    // With no key waiting the call returns an empty string at once.
    EXPECT_EQ(readKey(), "");
    station.keyboard.press(fakes::F1);
    const std::string key = readKey();
    ASSERT_EQ(key.size(), 2u);
    // The leading zero character marks an extended key; the second character, 59, tells which one.
    EXPECT_EQ(key[0], '\0');
    EXPECT_EQ(key[1], 59);
}

TEST_F(ConsoleTest, ScreenImages) {
    station.files.put("GOOD.SCR", fakes::screenImage('G', 0x1E));
    loadScreenImage("GOOD.SCR", 1);
    EXPECT_EQ(cellChar(1, 25, 80), 'G');
    EXPECT_EQ(cellAttr(1, 1, 1), 0x1E);
    // Bytes after the image are not read; up to a full page past the header is a picture.
    station.files.put("TAIL.SCR", fakes::screenImage('T', 7, 4000) + std::string(96, '\x1a'));
    loadScreenImage("TAIL.SCR", 2);
    EXPECT_EQ(cellChar(2, 1, 1), 'T');

    // Refused images leave the page as it was.
    const std::pair<std::string, Condition> bad[] = {
        {fakes::screenImage('X', 7, 4098), Condition::badFileMode},
        {fakes::screenImage('X', 7, 4000) + std::string(97, '\x1a'), Condition::badFileMode},
        {fakes::screenImage('X', 7, 4000).substr(0, 3000), Condition::inputPastEnd},
        {"\xFD\x00", Condition::inputPastEnd},
    };
    // 4096 data bytes are the limit: the 96 extra bytes accepted above reach it exactly, and 97 go
    // over.
    for (const auto& [content, condition] : bad) {
        station.files.put("BAD.SCR", content);
        try {
            loadScreenImage("BAD.SCR", 1);
            ADD_FAILURE();
        } catch (const Failure& f) {
            EXPECT_EQ(f.condition(), condition);
            EXPECT_EQ(f.subject(), "BAD.SCR");
        }
        // Page 1 still shows the G loaded earlier, so a file must be refused before any cell is
        // written.
        EXPECT_EQ(cellChar(1, 1, 1), 'G');
    }
    try {
        loadScreenImage("MISSING.SCR", 2);
        ADD_FAILURE();
    } catch (const Failure& f) {
        EXPECT_EQ(f.condition(), Condition::fileNotFound);
    }
}

TEST_F(ConsoleTest, TonesQueueOneAfterAnotherWithoutWaiting) {
    tone(2500, 1);
    tone(50, 5);
    ASSERT_EQ(station.speaker.tones.size(), 2u);
    EXPECT_EQ(station.clock.now, 0);
    // Durations are in ticks of 1/18.2 second, so the second tone starts when the one-tick first
    // tone ends, while the clock itself has not moved.
    EXPECT_NEAR(station.speaker.tones[1].startsAt, 1 / 18.2, 1e-9);
}

TEST_F(ConsoleTest, DateAndTimeTexts) {
    station.clock.start = {2024, 3, 5, 9, 7, 3, 50};
    EXPECT_EQ(dateText(), "03-05-2024");
    EXPECT_EQ(timeText(), "09:07:03");
    // The last field of the start time is hundredths: 32400 + 420 + 3.5 = 32823.5. The time text
    // drops the fraction.
    EXPECT_FLOAT_EQ(secondsSinceMidnight(), 9 * 3600 + 7 * 60 + 3.5f);
}

}  // namespace
