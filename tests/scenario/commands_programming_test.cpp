// Key L against the simulated rig: the suggested channel, the three stages and their re-asks,
// the frame sequence 0.2 s apart with no poll until the end, and the status texts it writes
// while status checking is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/commands_fixture.h"

namespace {

using namespace commands_scenario;

// run() returns true once the command has left and false when the keys run out while it still
// waits, so a test picks its ending by what it types last. Table tests build a CommandHarness per
// case instead, so nothing carries over between cases.
class ProgrammingKey : public CommandFixture {};

TEST_F(ProgrammingKey, EnterAtTheMemoryNumberPollsOnceAndLeaves) {
    station.keyboard.type("\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(frames(), (Strings{pollFrequency, pollMode}));
    EXPECT_EQ(flags.programmingMemory, 0);
    EXPECT_TRUE(station.speaker.tones.empty());
}

TEST(ProgramMemories, SuggestsTheChannelAfterTheSelectedOne) {
    // The suggestion is the selected number plus one, held as a float so that 2.5 gives 3.5. From
    // 12 it goes back to 1 instead of offering 13.
    const std::pair<float, const char*> cases[] = {{0, "NEXT MEMORY 1"},
                                                   {12, "NEXT MEMORY 1"},
                                                   {4, "NEXT MEMORY 5"},
                                                   {2.5f, "NEXT MEMORY 3.5"}};
    for (const auto& [selected, suggestion] : cases) {
        SCOPED_TRACE(suggestion);
        CommandHarness h;
        h.status.selectedMemory = selected;
        EXPECT_FALSE(h.run(commands::programMemories));
        EXPECT_EQ(h.row(19), "");
        EXPECT_EQ(h.row(20), suggestion);
        EXPECT_EQ(console::rowText(20).substr(std::string(suggestion).size(), 1), " ");
        EXPECT_EQ(h.row(21), "");
        EXPECT_EQ(h.row(22), "MEMORY #?");
    }
}

// Numbers above 12 or below 1 get an error tone, and 12.5 is refused as it stands, not rounded
// into range. Only 0 or a bare Enter leaves.
TEST(ProgramMemories, RefusedMemoryNumbersAreAskedAgainBelowTheEarlierLines) {
    // 0.3 would round to channel 00h, which no rig has.
    for (const char* typed : {"13", "-1", "12.5", "0.3"}) {
        SCOPED_TRACE(typed);
        CommandHarness h;
        h.station.keyboard.type(std::string(typed) + "\r");
        EXPECT_FALSE(h.run(commands::programMemories));
        EXPECT_EQ(h.errorTones(), 1);
        EXPECT_TRUE(h.frames().empty());
        // Asking again does not clear the area. The first suggestion stood on row 20, and the
        // second question needs one row more than is left, so the lines have moved up by one. The
        // suggestion is still 1 because a refused number leaves selectedMemory alone.
        const Strings expected = {
            "NEXT MEMORY 1", "", "MEMORY #? " + std::string(typed), "", "NEXT MEMORY 1", "",
            "MEMORY #?"};
        EXPECT_EQ(h.commandArea(), expected);
        EXPECT_EQ(h.status.selectedMemory, 0);
    }
}

TEST_F(ProgrammingKey, MalformedMemoryNumberIsRedoneWithoutAnErrorTone) {
    // Were 12abc read as 12, the 0 would answer the frequency question and earn a tone. That run()
    // returns true without one shows that 0 reached the memory question again.
    station.keyboard.type("12abc\r0\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(errorTones(), 0);
}

TEST_F(ProgrammingKey, ProgramsAChannelFramesPacedAndTheRigStoresIt) {
    status.selectedMemory = 2;
    // The number and the frequency each end with Enter, while the mode is a single key without
    // one.
    station.keyboard.type("5\r14025\ru");
    EXPECT_FALSE(run(commands::programMemories));  // waiting at the next memory number
    // The frames select the channel, set frequency and mode, then write the memory. The write must
    // come last because it stores what the rig is tuned to. Frequencies travel in Hz as pairs of
    // decimal digits, lowest pair first: 14025000 becomes 00 50 02 14.
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 08 05 FD", "FE FE 04 02 05 00 50 02 14 FD",
                                 "FE FE 04 02 06 01 FD", "FE FE 04 02 09 FD"}));
    // Four frames have three gaps, so the loop starts at 1 and looks back.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(frameTime(i) - frameTime(i - 1), 0.2, 1e-9) << "frame " << i;
    const sim::Channel& stored = rig.rig.state.memories[5];
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.frequencyHz, 14025000u);
    EXPECT_EQ(stored.mode, 0x01);
    EXPECT_EQ(status.selectedMemory, 5);
    EXPECT_EQ(status.modeText, "USB ");
    // The one beep belongs to the accepted mode key; the answers ended with Enter make no sound.
    EXPECT_EQ(tonePitches(), (std::vector<int>{fakes::beepHz}));
    // A cleared command area suggests the next channel.
    EXPECT_EQ(row(20), "NEXT MEMORY 6");
    EXPECT_EQ(row(22), "MEMORY #?");
    for (int r : {19, 21, 23, 24, 25}) EXPECT_EQ(row(r), "") << "row " << r;

    // Started again, L leaves at once with 0 and polls.
    station.keyboard.type("0\r");
    EXPECT_TRUE(run(commands::programMemories));
    // frames() still holds the four from the first run, so only the last two belong to this one.
    const Strings all = frames();
    EXPECT_EQ(Strings(all.end() - 2, all.end()), (Strings{pollFrequency, pollMode}));
    EXPECT_EQ(flags.programmingMemory, 0);
}

TEST_F(ProgrammingKey, SeveralChannelsInOneRunThenOnePoll) {
    // Each channel goes back to the memory question, where the last bare Enter leaves. The poll is
    // held until then: 2 x 4 frames plus 2 make 10.
    station.keyboard.type(
        "1\r3550\rc"
        "2\r7040.5\rl"
        "\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(frames().size(), 10u);  // four per channel, then the poll
    EXPECT_EQ(rig.rig.state.memories[1].frequencyHz, 3550000u);
    EXPECT_EQ(rig.rig.state.memories[1].mode, 0x03);
    EXPECT_EQ(rig.rig.state.memories[2].frequencyHz, 7040500u);
    EXPECT_EQ(rig.rig.state.memories[2].mode, 0x00);
    EXPECT_EQ(status.selectedMemory, 2);
}

TEST_F(ProgrammingKey, RefusedFrequencyShowsThePromptAfreshWithNoWayOut) {
    // The second Enter answers the frequency question. Enter leaves at the memory number, but here
    // it is just an empty text and is refused.
    station.keyboard.type("4\r\r");
    EXPECT_FALSE(run(commands::programMemories));
    EXPECT_EQ(errorTones(), 1);
    EXPECT_EQ(status.selectedMemory, 4);  // taken the moment the number was accepted
    EXPECT_EQ(commandArea(), areaWithOnly("FREQUENCY (KHz)?"));
}

TEST_F(ProgrammingKey, FrequencyTextsOutsideTheCoverageAreRefusedUntilOneFits) {
    // Empty, 0, below 100, no number, above 29999.99; then the upper bound itself.
    station.keyboard.type(
        "4\r"
        "\r0\r99\rfour\r30000\r"
        "29999.99\rf"
        "0\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(errorTones(), 5);
    // Index 1 is the frame after the channel select. 29999.99 kHz is 29999990 Hz, sent as 90 99 99
    // 29.
    EXPECT_EQ(frames().at(1), "FE FE 04 02 05 90 99 99 29 FD");
    EXPECT_EQ(rig.rig.state.memories[4].frequencyHz, 29999990u);
    EXPECT_EQ(rig.rig.state.memories[4].mode, 0x05);
}

TEST_F(ProgrammingKey, ModeMenuIgnoresEnterAndOtherKeysUntilAModeKey) {
    // The third Enter already falls on the mode menu.
    station.keyboard.type("3\r3550\r\r");
    station.keyboard.press(fakes::escape);
    station.keyboard.press(fakes::upArrow);
    station.keyboard.type("x");
    EXPECT_FALSE(run(commands::programMemories));
    // Channel and frequency are accepted by now, yet nothing is sent until the mode completes the
    // entry, so an unfinished entry leaves the rig untouched.
    EXPECT_TRUE(frames().empty());
    EXPECT_EQ(row(20), "    (L)SB         (A)M         (R)TTY");
    EXPECT_EQ(row(22), "    (U)SB         (C)W         (F)M");
    EXPECT_EQ(row(24), "       SELECTION-?");
    EXPECT_TRUE(station.speaker.tones.empty());
}

TEST_F(ProgrammingKey, LowerCaseModeKeySelectsItsMode) {
    // The extra Enter at the menu is skipped, r picks the mode, and 0 then leaves at the memory
    // question.
    station.keyboard.type("3\r3550\r\rr0\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(frames().at(2), "FE FE 04 02 06 04 FD");
    EXPECT_EQ(rig.rig.state.memories[3].mode, 0x04);
    EXPECT_EQ(tonePitches(), (std::vector<int>{fakes::beepHz}));
}

TEST_F(ProgrammingKey, WithStatusDisabledTheTypedTextsStayOnTheStatusLine) {
    status.statusDisabled = true;
    station.keyboard.type("3\r7040.5\rc0\r");
    EXPECT_TRUE(run(commands::programMemories));
    EXPECT_EQ(frames().size(), 4u);  // no poll at the end either
    // This is the typed text with the unit added. It lacks the leading blank that a polled text
    // such as " 14250 KHz" has, so the status row shows no gap after the arrow.
    EXPECT_EQ(status.vfoText, "7040.5 KHz");
    EXPECT_EQ(status.modeText, "CW  ");
    EXPECT_EQ(rig.rig.state.memories[3].frequencyHz, 7040500u);
    EXPECT_EQ(statusRow().substr(0, 22), " VFO FREQ->7040.5 KHz ");
}

}  // namespace
