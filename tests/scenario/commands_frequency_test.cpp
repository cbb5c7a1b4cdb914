// Keys F and M against the simulated rig: the coverage check and its re-asks, the number text
// that is sent, the status texts written while status checking is off, and the mode menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "shell/startup.h"
#include "tests/support/commands_fixture.h"

namespace {

using namespace commands_scenario;

// For tests that look at the screen or run a command more than once on one station. The table
// tests use plain TEST and build a CommandHarness for each case, so no case inherits the state of
// the one before.
class FrequencyKeys : public CommandFixture {};

// ---- key F

struct AcceptedFrequency {
    const char* typed;
    const char* frame;
    std::uint32_t rigHz;
    const char* vfoText;  // as the poll reads it back
};

TEST(FrequencyEntry, AcceptedFrequenciesAreSentThenPolled) {
    // The frame carries the frequency in hertz as pairs of decimal digits, lowest pair first:
    // 14250 KHz is 14250000 Hz and goes out as 00 00 25 14. For 14025.555 the nearest
    // single-precision value is about 14025.5547, which gives 14025.55 and not 14025.56.
    const AcceptedFrequency cases[] = {
        {"100", "FE FE 04 02 05 00 00 10 00 FD", 100000, " 100 KHz"},
        {"29999.99", "FE FE 04 02 05 90 99 99 29 FD", 29999990, " 29999.99 KHz"},
        {"14250", "FE FE 04 02 05 00 00 25 14 FD", 14250000, " 14250 KHz"},
        // Held in single precision: seven significant digits are sent.
        {"14025.555", "FE FE 04 02 05 50 55 02 14 FD", 14025550, " 14025.55 KHz"},
        {" 7040.5 ", "FE FE 04 02 05 00 05 04 07 FD", 7040500, " 7040.5 KHz"},
    };
    for (const AcceptedFrequency& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandHarness h;
        h.station.keyboard.type(std::string(c.typed) + "\r");
        EXPECT_TRUE(h.run(commands::enterFrequency));
        // The setting frame comes first and the two questions of the poll follow, so vfoText below
        // is what the rig reported and not an echo of the typing.
        EXPECT_EQ(h.frames(), (Strings{c.frame, pollFrequency, pollMode}));
        EXPECT_EQ(h.rig.rig.state.vfo[0].frequencyHz, c.rigHz);
        EXPECT_EQ(h.status.vfoText, c.vfoText);
        EXPECT_EQ(h.errorTones(), 0);
    }
}

TEST(FrequencyEntry, OutOfRangeSoundsTheErrorToneAndAsksAgainUntilEmptyOrZero) {
    // Each refused answer is followed by the way out (empty line, then 0).
    const char* refused[] = {"99.99", "30000", "-5", "29999.999", "100000"};
    for (const char* typed : refused) {
        SCOPED_TRACE(typed);
        CommandHarness h;
        // The first Enter ends the refused number, the second is the empty line that leaves.
        // Exactly one tone is expected, so leaving makes no sound.
        h.station.keyboard.type(std::string(typed) + "\r" + "\r");
        EXPECT_TRUE(h.run(commands::enterFrequency));
        EXPECT_TRUE(h.frames().empty());
        EXPECT_EQ(h.tonePitches(), (std::vector<int>{fakes::errorToneHz}));
    }
    for (const char* wayOut : {"", "0", " 0 "}) {
        SCOPED_TRACE(wayOut);
        CommandHarness h;
        h.station.keyboard.type(std::string(wayOut) + "\r");
        EXPECT_TRUE(h.run(commands::enterFrequency));
        EXPECT_TRUE(h.frames().empty());
        EXPECT_TRUE(h.station.speaker.tones.empty());
        EXPECT_TRUE(h.status.vfoText.empty());
    }
}

// The coverage is checked on the number typed, held in single precision, not on the seven
// digits sent: 29999.994 would go out as 29999.99 but lies outside.
TEST(FrequencyEntry, CoverageIsCheckedOnTheNumberTypedNotOnItsSentText) {
    const struct {
        const char* typed;
        // In single precision 29999.994 is about 29999.9941, above the limit, and 99.999996 is
        // about 99.9999924, still below 100. Neither is rounded into the range.
        bool accepted;
    } cases[] = {{"29999.994", false}, {"29999.99", true}, {"100", true}, {"99.999996", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandHarness h;
        // The second Enter is the way out after a refusal; an accepted number has already finished
        // the command by then.
        h.station.keyboard.type(std::string(c.typed) + "\r" + "\r");
        EXPECT_TRUE(h.run(commands::enterFrequency));
        EXPECT_EQ(h.frames().empty(), !c.accepted);
        EXPECT_EQ(h.errorTones(), c.accepted ? 0 : 1);
    }
}

TEST_F(FrequencyKeys, RefusedFrequencyShowsThePromptAfreshOnACleanArea) {
    station.keyboard.type("30000\r");
    // run gives false because the script ends while the command is still asking; it gives true
    // once the command has returned.
    EXPECT_FALSE(run(commands::enterFrequency));
    EXPECT_EQ(commandArea(), areaWithOnly("FREQUENCY (KHz)?"));
    EXPECT_EQ(errorTones(), 1);
}

TEST_F(FrequencyKeys, MalformedFrequencyIsRedoneWithoutAnErrorTone) {
    // Text that is no number is asked for again, but unlike a number out of range it makes no
    // tone. The first frame sent is already that of the second answer.
    station.keyboard.type("12abc\r14250\r");
    EXPECT_TRUE(run(commands::enterFrequency));
    EXPECT_EQ(frames().front(), "FE FE 04 02 05 00 00 25 14 FD");
    EXPECT_EQ(errorTones(), 0);
}

struct DisabledFrequency {
    const char* typed;
    const char* vfoText;
    // Also tells the test below whether the entry is refused or empty: 1 is the setting frame
    // alone, 0 means nothing was sent.
    std::size_t frames;
};

TEST(FrequencyEntry, WithStatusDisabledTheTypedNumberBecomesTheStatusText) {
    const DisabledFrequency cases[] = {
        {"14025.5", " 14025.5 KHz", 1},
        {"0", " 0 KHz", 0},
        {"", " 0 KHz", 0},
        // A refused number is shown too; the empty line after it leaves with " 0".
        {"30000", " 0 KHz", 0},
    };
    for (const DisabledFrequency& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandHarness h;
        h.status.statusDisabled = true;
        h.status.modeText = "CW  ";
        // A non-empty entry that sends nothing gets a second Enter. 30000 needs it to leave the
        // repeated question; the empty entry leaves with its own Enter and gets no other.
        h.station.keyboard.type(std::string(c.typed) + "\r" +
                                (c.frames == 0 && *c.typed ? "\r" : ""));
        EXPECT_TRUE(h.run(commands::enterFrequency));
        EXPECT_EQ(h.frames().size(), c.frames);  // no poll either way
        EXPECT_EQ(h.status.vfoText, c.vfoText);
        // The mode text set beforehand survives, as no poll replaces it.
        EXPECT_EQ(h.status.modeText, "CW  ");
    }
}

TEST_F(FrequencyKeys, RefusedFrequencyWithStatusDisabledIsShownWhileTheOperatorRetypes) {
    status.statusDisabled = true;
    // No empty line follows, so the command is left at its repeated question and the refused
    // number is still in the status text. With a further Enter it would have become 0.
    station.keyboard.type("99.99\r");
    EXPECT_FALSE(run(commands::enterFrequency));
    EXPECT_EQ(status.vfoText, " 99.99 KHz");
    EXPECT_TRUE(frames().empty());
}

// ---- key M

TEST(ChooseMode, EachModeKeySendsItsCodeAndNamesTheMode) {
    struct Case {
        const char* key;
        const char* frame;
        std::uint8_t code;
        const char* modeText;
    };
    // The byte after 06 is the mode code, 00 to 05 in the order of the table. Keys come in both
    // cases and need no Enter, and the names are padded to four characters.
    const Case cases[] = {
        {"L", "FE FE 04 02 06 00 FD", 0x00, "LSB "}, {"u", "FE FE 04 02 06 01 FD", 0x01, "USB "},
        {"a", "FE FE 04 02 06 02 FD", 0x02, "AM  "}, {"C", "FE FE 04 02 06 03 FD", 0x03, "CW  "},
        {"r", "FE FE 04 02 06 04 FD", 0x04, "RTTY"}, {"F", "FE FE 04 02 06 05 FD", 0x05, "FM  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CommandHarness h;
        h.station.keyboard.type(c.key);
        EXPECT_TRUE(h.run(commands::chooseMode));
        EXPECT_EQ(h.frames(), (Strings{c.frame, pollFrequency, pollMode}));
        EXPECT_EQ(h.rig.rig.state.vfo[0].mode, c.code);
        EXPECT_EQ(h.status.modeText, c.modeText);
        // The single tone is the click for the accepted key; the keys the menu ignores make none,
        // as the next test shows.
        EXPECT_EQ(h.tonePitches(), (std::vector<int>{fakes::beepHz}));
    }
}

TEST_F(FrequencyKeys, ModeMenuIgnoresOtherKeysSilentlyAndEnterLeavesIt) {
    status.modeText = "LSB ";
    station.keyboard.press(fakes::escape);
    station.keyboard.press(fakes::upArrow);
    station.keyboard.press(fakes::F1);
    station.keyboard.type("xz9");
    EXPECT_FALSE(run(commands::chooseMode));
    const Strings menu = {"", "    (L)SB         (A)M         (R)TTY",
                          "", "    (U)SB         (C)W         (F)M",
                          "", "       SELECTION-?",
                          ""};
    EXPECT_EQ(commandArea(), menu);
    // The cursor waits at the start of row 25, not behind the question mark.
    EXPECT_EQ(console::state().row, 25);
    EXPECT_EQ(console::state().column, 1);
    EXPECT_TRUE(station.speaker.tones.empty());

    // A second run on the same station, this time left with Enter. Nothing is sent, no poll
    // follows and the LSB set at the top stays.
    station.keyboard.press(fakes::enter);
    EXPECT_TRUE(run(commands::chooseMode));
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(status.modeText, "LSB ");
    EXPECT_TRUE(station.speaker.tones.empty());
}

TEST_F(FrequencyKeys, ModeWithStatusDisabledIsSentAndShownWithoutAPoll) {
    status.statusDisabled = true;
    station.keyboard.type("c");
    EXPECT_TRUE(run(commands::chooseMode));
    // With status checking off the setting frame stands alone, so the mode text comes from the key
    // pressed and not from an answer of the rig.
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 06 03 FD"}));
    EXPECT_EQ(status.modeText, "CW  ");
}

// ---- through the command loop

class FrontPanelThroughLoop : public ::testing::Test {
  protected:
    fakes::FakeStation station;
};

TEST_F(FrontPanelThroughLoop, ModeKeyClicksTwiceAndTheRigFollows) {
    station.writeStationFiles();
    station.keyboard.type(" mc");  // any key leaves the title
    station.runUntilIdle([] { shell::runProgram(); });
    // One click for m at the loop and one for c in the menu; the space that leaves the title is
    // not counted.
    EXPECT_EQ(station.speaker.count(fakes::beepHz), 2);
    EXPECT_EQ(station.rigOn(1).rig.state.vfo[0].mode, 0x03);
    EXPECT_EQ(console::rowText(25).substr(44, 13), " MODE-> CW   ");
}

TEST_F(FrontPanelThroughLoop, FrequencyTypedWithStatusDisabledShowsOnTheStatusLine) {
    station.writeStationFiles();
    // The # turns status checking off before f is pressed, so the number on the status line can
    // only come from the typing.
    station.keyboard.type(" #f14025.5\r");
    station.runUntilIdle([] { shell::runProgram(); });
    const std::string bottom = console::rowText(25);
    EXPECT_EQ(bottom.substr(0, 23), " VFO FREQ-> 14025.5 KHz");
    // An empty mode text draws no item at all, not even its label.
    EXPECT_EQ(bottom.find("MODE->"), std::string::npos);
    EXPECT_EQ(console::rowText(19).substr(27, 26), " STATUS CHECKING DISABLED ");
    // Switching the checking off stops the questions, not the command: the rig is still tuned to
    // 14025.5 KHz.
    EXPECT_EQ(station.rigOn(1).rig.state.vfo[0].frequencyHz, 14025500u);
}

}  // namespace
