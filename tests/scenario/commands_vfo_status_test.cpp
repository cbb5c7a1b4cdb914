// Keys V, # and & against the simulated rig: the VFO prompt and its frames, and status
// checking switched off and on with the texts the status line shows meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/commands_fixture.h"

namespace {

using namespace commands_scenario;

// The tests that follow one station through several commands share this fixture; the two tables
// use a new CommandHarness for each case.
class VfoStatusKeys : public CommandFixture {};

TEST(ChooseVfo, EachVfoKeySelectsItsVfoThenPolls) {
    struct Case {
        const char* key;
        const char* frame;
        const char* sourceText;
        int activeVfo;
        const char* vfoText;
        const char* modeText;
    };
    // The texts are what the simulated rig holds on each VFO, 14250 USB on A and 7040 LSB on B.
    // They can only match if the poll comes after the select frame.
    const Case cases[] = {
        {"b", "FE FE 04 02 07 01 FD", "VFO 'B '", 1, " 7040 KHz", "LSB "},
        {"B", "FE FE 04 02 07 01 FD", "VFO 'B '", 1, " 7040 KHz", "LSB "},
        {"a", "FE FE 04 02 07 00 FD", "VFO 'A '", 0, " 14250 KHz", "USB "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CommandHarness h;
        // Starting from a memory makes the change visible for A as well: both the source text and
        // the rig's memory mode have to switch over.
        h.status.sourceText = "MEMORY ";
        h.rig.rig.state.memoryMode = true;
        h.station.keyboard.type(c.key);
        EXPECT_TRUE(h.run(commands::chooseVfo));
        EXPECT_EQ(h.frames(), (Strings{c.frame, pollFrequency, pollMode}));
        EXPECT_EQ(h.status.sourceText, c.sourceText);
        EXPECT_EQ(h.rig.rig.state.activeVfo, c.activeVfo);
        EXPECT_FALSE(h.rig.rig.state.memoryMode);
        EXPECT_EQ(h.status.vfoText, c.vfoText);
        EXPECT_EQ(h.status.modeText, c.modeText);
        EXPECT_EQ(h.tonePitches(), (std::vector<int>{fakes::beepHz}));
    }
}

TEST_F(VfoStatusKeys, VfoPromptAsksAgainSilentlyForOtherKeysAndEnterLeaves) {
    status.sourceText = "MEMORY ";
    // Neither key is an answer, and run() returning false shows the prompt still waiting. It
    // stands there once, without a tone or a second copy.
    station.keyboard.type("c");
    station.keyboard.press(fakes::upArrow);
    EXPECT_FALSE(run(commands::chooseVfo));
    EXPECT_EQ(commandArea(), areaWithOnly(" VFO-(A)  OR  VFO-(B)"));
    EXPECT_EQ(console::state().row, 21);

    // The command is started again here; x is passed over and Enter leaves. Unlike Enter in memory
    // programming, this sends no poll, so frames() stays empty.
    station.keyboard.type("x\r");
    EXPECT_TRUE(run(commands::chooseVfo));
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(status.sourceText, "MEMORY ");
    EXPECT_TRUE(station.speaker.tones.empty());
}

TEST_F(VfoStatusKeys, VfoWithStatusDisabledSendsButKeepsTheTexts) {
    status.statusDisabled = true;
    // These texts differ from what the rig holds on B, so a poll that slipped through would
    // overwrite them and show up below.
    status.vfoText = " 14250.5 KHz";
    status.modeText = "AM  ";
    station.keyboard.type("b");
    EXPECT_TRUE(run(commands::chooseVfo));
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 07 01 FD"}));
    // The source text comes from the key pressed and not from a poll, so it changes even while
    // status checking is off.
    EXPECT_EQ(status.sourceText, "VFO 'B '");
    EXPECT_EQ(status.vfoText, " 14250.5 KHz");
    EXPECT_EQ(status.modeText, "AM  ");
}

TEST_F(VfoStatusKeys, DisableEmptiesTheTextsEveryTimeAndSendsNothing) {
    status.sourceText = "MEMORY ";
    status.selectedMemory = 7;
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        // The texts are filled in again before each press, so the second pass shows that they are
        // emptied even when checking is already off.
        status.vfoText = " 14250 KHz";
        status.modeText = "USB ";
        EXPECT_TRUE(run(commands::disableStatus));
        EXPECT_TRUE(status.statusDisabled);
        EXPECT_TRUE(status.vfoText.empty());
        EXPECT_TRUE(status.modeText.empty());
        EXPECT_EQ(status.sourceText, "MEMORY ");
        EXPECT_EQ(status.selectedMemory, 7);
    }
    EXPECT_TRUE(frames().empty());
    // Fields keep their columns when a neighbour is empty: 25 blanks where the VFO text would be,
    // 17 characters of source, then 2 blanks up to offset 44, where the mode field starts.
    EXPECT_EQ(statusRow().substr(0, 44), std::string(25, ' ') + " SOURCE-> MEMORY " + "  ");
}

TEST(EnableStatus, PollsWhetherOrNotStatusWasDisabled) {
    // With 0 checking is already on, and the key must still poll instead of treating the press as
    // having nothing to do.
    for (int disabledBefore : {0, 1}) {
        SCOPED_TRACE(disabledBefore);
        CommandHarness h;
        h.status.statusDisabled = disabledBefore;
        EXPECT_TRUE(h.run(commands::enableStatus));
        EXPECT_FALSE(h.status.statusDisabled);
        EXPECT_EQ(h.frames(), (Strings{pollFrequency, pollMode}));
        EXPECT_EQ(h.status.vfoText, " 14250 KHz");
        EXPECT_EQ(h.status.modeText, "USB ");
    }
}

TEST_F(VfoStatusKeys, FrequencyTypedWhileDisabledThenTheRigsOwnAfterEnable) {
    EXPECT_TRUE(run(commands::disableStatus));
    station.keyboard.type("21074.5\r");
    EXPECT_TRUE(run(commands::enterFrequency));
    // 21074.5 kHz is 21074500 Hz, sent lowest pair first as 00 45 07 21. It is the only frame,
    // since no poll follows while checking is off.
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 05 00 45 07 21 FD"}));
    std::string bottom = statusRow();
    EXPECT_EQ(bottom.substr(0, 23), " VFO FREQ-> 21074.5 KHz");
    // An empty mode text removes its label too, not just the value.
    EXPECT_EQ(bottom.find("MODE->"), std::string::npos);

    EXPECT_TRUE(run(commands::enableStatus));
    EXPECT_EQ(frames().size(), 3u);
    bottom = statusRow();
    // The text is the same as before but now comes from the poll: the rig was really tuned by the
    // earlier frame. The mode, which nobody typed, appears only now.
    EXPECT_EQ(bottom.substr(0, 23), " VFO FREQ-> 21074.5 KHz");
    EXPECT_EQ(bottom.substr(44, 13), " MODE-> USB  ");
}

}  // namespace
