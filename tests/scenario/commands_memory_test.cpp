// Keys S, U, D, W and I against the simulated rig: the channel answers S accepts and refuses,
// the full and short paths of the channel selection, the wrap-round of U and D, memory write
// and memory to VFO.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "tests/support/commands_fixture.h"

namespace {

using namespace commands_scenario;

// Checks the commands that choose, step, write and recall memory channels, by the frames sent, the
// simulated rig's state and the status record. Choosing by number sends the channel, then the
// change to memory mode, then a poll; stepping sends the channel alone and polls when the memory
// is the source in use. The status record keeps the number with its fraction while the rig gets a
// whole channel, so the two are checked separately. Stepping starts from the number and source in
// the shared records, which is why tests set them before run(). Table rows each get a new
// CommandHarness.
class MemoryKeys : public CommandFixture {};

// The channel command 08 with no channel byte: it switches the rig to memory mode.
const std::string memoryModeFrame = "FE FE 04 02 08 FD";

// ---- key S

struct ChannelAnswer {
    const char* typed;
    const char* selectFrame;  // nullptr when the answer is refused
    // The number as typed, fraction included; rigChannel below is the whole channel the rig ends
    // up on.
    float selectedMemory;
    int rigChannel;
};

TEST(EnterMemoryChannel, AnswersThatSelectAChannelRunTheFullPath) {
    // The channel byte holds two decimal digits, so channel 10 is sent as 10 and not 0A. "5
    // metres" counts as 5: the text after the number is ignored.
    const ChannelAnswer cases[] = {
        {"12", "FE FE 04 02 08 12 FD", 12, 12},
        {"1", "FE FE 04 02 08 01 FD", 1, 1},
        {"5 metres", "FE FE 04 02 08 05 FD", 5, 5},
        {"10", "FE FE 04 02 08 10 FD", 10, 10},
        // The number stays as typed; the byte is that of the whole channel, halves upward.
        {"2.5", "FE FE 04 02 08 03 FD", 2.5f, 3},
        {"9.5", "FE FE 04 02 08 10 FD", 9.5f, 10},
        {"9.7", "FE FE 04 02 08 10 FD", 9.7f, 10},
        {"11.4", "FE FE 04 02 08 11 FD", 11.4f, 11},
    };
    for (const ChannelAnswer& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandHarness h;
        // The channel is filled first so that the poll has something to read: 3550 KHz in mode 03,
        // CW.
        h.rig.rig.state.memories[static_cast<std::size_t>(c.rigChannel)] = {3550000, 0x03, true};
        h.station.keyboard.type(std::string(c.typed) + "\r");
        EXPECT_TRUE(h.run(commands::enterMemoryChannel));
        EXPECT_EQ(h.frames(), (Strings{c.selectFrame, memoryModeFrame, pollFrequency, pollMode}));
        // The rig gets 0.2 s between the channel and the change to memory mode. The clock is
        // simulated, so the time can be checked this closely.
        EXPECT_NEAR(h.frameTime(1) - h.frameTime(0), 0.2, 1e-9);
        EXPECT_EQ(h.status.selectedMemory, c.selectedMemory);
        EXPECT_EQ(h.status.sourceText, "MEMORY ");
        EXPECT_EQ(h.tonePitches(), (std::vector<int>{fakes::beepHz}));
        EXPECT_TRUE(h.rig.rig.state.memoryMode);
        EXPECT_EQ(h.rig.rig.state.memoryChannel, c.rigChannel);
        EXPECT_EQ(h.status.vfoText, " 3550 KHz");
        EXPECT_EQ(h.status.modeText, "CW  ");
    }
}

TEST(EnterMemoryChannel, RefusedAnswersClickThenSoundTheErrorToneAndAskAgain) {
    // 0.9 and 12.01 would round to channels 1 and 12, yet are refused: the range is checked on the
    // number as typed, before rounding.
    for (const char* typed : {"0", "13", "twelve", "-1", "0.9", "12.01"}) {
        SCOPED_TRACE(typed);
        CommandHarness h;
        h.station.keyboard.type(std::string(typed) + "\r" + "\r");  // then the way out
        EXPECT_TRUE(h.run(commands::enterMemoryChannel));
        EXPECT_TRUE(h.frames().empty());
        // The answer clicks before it is judged, so the error tone comes second.
        EXPECT_EQ(h.tonePitches(), (std::vector<int>{fakes::beepHz, fakes::errorToneHz}));
        EXPECT_EQ(h.status.selectedMemory, 0);
        EXPECT_TRUE(h.status.sourceText.empty());
    }
}

TEST_F(MemoryKeys, EmptyChannelAnswerLeavesSilently) {
    // Blanks alone count as an empty answer, which leaves without even the click.
    station.keyboard.type("   \r");
    EXPECT_TRUE(run(commands::enterMemoryChannel));
    EXPECT_TRUE(frames().empty());
    EXPECT_TRUE(station.speaker.tones.empty());
}

TEST_F(MemoryKeys, RefusedChannelShowsThePromptAfresh) {
    station.keyboard.type("13\r");
    EXPECT_FALSE(run(commands::enterMemoryChannel));
    EXPECT_EQ(commandArea(), areaWithOnly("MEMORY CHANNEL?"));
}

TEST_F(MemoryKeys, FractionalChannelStaysOnTheStatusLineWithinRow25) {
    station.keyboard.type("2.5\r");
    EXPECT_TRUE(run(commands::enterMemoryChannel));
    const std::string bottom = statusRow();
    // The fraction lengthens the item, and its closing blank still falls in the last column.
    EXPECT_EQ(bottom.substr(bottom.size() - 5), " 2.5 ");
    EXPECT_NE(bottom.find(" SOURCE-> MEMORY "), std::string::npos);
}

TEST_F(MemoryKeys, ChannelWithStatusDisabledEmptiesTheFrequencyAndMode) {
    status.statusDisabled = true;
    status.vfoText = " 14250 KHz";
    status.modeText = "USB ";
    station.keyboard.type("7\r");
    EXPECT_TRUE(run(commands::enterMemoryChannel));
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 08 07 FD", memoryModeFrame}));
    // The old texts belong to the VFO and no poll will replace them, so they are emptied rather
    // than left to mislead.
    EXPECT_TRUE(status.vfoText.empty());
    EXPECT_TRUE(status.modeText.empty());
    EXPECT_EQ(status.sourceText, "MEMORY ");
}

// ---- keys U and D

struct Step {
    void (*command)();
    const char* name;
    // The selected memory before the step; 0 means none has been chosen yet.
    float from;
    const char* sourceText;
    const char* frame;
    float to;
    // True for the rows whose source is the memory: there the step changes what the rig is tuned
    // to, so it is read back.
    bool polls;
};

TEST(StepMemory, StepsWrapRoundAndPollOnlyInMemoryMode) {
    // The step is made on the number itself and rounding comes after: 8.5 up is 9.5, sent as 10,
    // and up again is 10.5, sent as 11. Had the rounded 10 been kept, the fraction would be lost.
    // Past the ends the number wraps: 11.5 up would be 12.5, above 12, so it becomes 1, and 0 down
    // becomes 12.
    const Step cases[] = {
        {commands::stepMemoryUp, "U", 11, "MEMORY ", "FE FE 04 02 08 12 FD", 12, true},
        {commands::stepMemoryUp, "U", 12, "MEMORY ", "FE FE 04 02 08 01 FD", 1, true},
        {commands::stepMemoryUp, "U", 0, "", "FE FE 04 02 08 01 FD", 1, false},
        {commands::stepMemoryUp, "U", 3, "VFO 'A '", "FE FE 04 02 08 04 FD", 4, false},
        {commands::stepMemoryDown, "D", 1, "MEMORY ", "FE FE 04 02 08 12 FD", 12, true},
        {commands::stepMemoryDown, "D", 0, "", "FE FE 04 02 08 12 FD", 12, false},
        {commands::stepMemoryDown, "D", 10, "VFO 'B '", "FE FE 04 02 08 09 FD", 9, false},
        {commands::stepMemoryDown, "D", 2.5f, "MEMORY ", "FE FE 04 02 08 02 FD", 1.5f, true},
        {commands::stepMemoryUp, "U", 11.5f, "", "FE FE 04 02 08 01 FD", 1, false},
        // From a fraction every step reaches the next channel, none twice.
        {commands::stepMemoryUp, "U", 8.5f, "", "FE FE 04 02 08 10 FD", 9.5f, false},
        {commands::stepMemoryUp, "U", 9.5f, "", "FE FE 04 02 08 11 FD", 10.5f, false},
        {commands::stepMemoryDown, "D", 10.5f, "", "FE FE 04 02 08 10 FD", 9.5f, false},
        {commands::stepMemoryDown, "D", 9.5f, "", "FE FE 04 02 08 09 FD", 8.5f, false},
        {commands::stepMemoryUp, "U", 3.5f, "", "FE FE 04 02 08 05 FD", 4.5f, false},
    };
    for (const Step& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from) + " on " +
                     c.sourceText);
        CommandHarness h;
        h.status.selectedMemory = c.from;
        h.status.sourceText = c.sourceText;
        // The source is recorded both as a text and as a state, and a row has to set the two to
        // agree.
        if (std::string(c.sourceText) == records::memorySourceText)
            records::rigState().inUse = records::InUse::memory;
        EXPECT_TRUE(h.run(c.command));
        const Strings expected =
            c.polls ? Strings{c.frame, pollFrequency, pollMode} : Strings{c.frame};
        EXPECT_EQ(h.frames(), expected);
        EXPECT_EQ(h.status.selectedMemory, c.to);
        EXPECT_EQ(h.status.sourceText, c.sourceText);
        // The flag has to be back at 0 after the command, whether or not it polled.
        EXPECT_EQ(h.flags.steppingMemory, 0);
        EXPECT_TRUE(h.station.speaker.tones.empty());
    }
}

TEST_F(MemoryKeys, StepInMemoryModeFollowsTheRigsChannel) {
    // Both channels get different contents, so the texts show which one the poll really read.
    rig.rig.state.memories[4] = {21074000, 0x01, true};
    rig.rig.state.memories[3] = {7074000, 0x00, true};
    rig.rig.state.memoryMode = true;
    rig.rig.state.memoryChannel = 3;
    status.selectedMemory = 3;
    status.sourceText = "MEMORY ";
    records::rigState().inUse = records::InUse::memory;
    EXPECT_TRUE(run(commands::stepMemoryUp));
    EXPECT_EQ(rig.rig.state.memoryChannel, 4);
    EXPECT_EQ(status.vfoText, " 21074 KHz");
    EXPECT_EQ(status.modeText, "USB ");
    // Starts from the 4 that the step up left in the status record.
    EXPECT_TRUE(run(commands::stepMemoryDown));
    EXPECT_EQ(rig.rig.state.memoryChannel, 3);
    EXPECT_EQ(status.vfoText, " 7074 KHz");
    EXPECT_EQ(status.modeText, "LSB ");
}

TEST_F(MemoryKeys, StepWithStatusDisabledKeepsTheStatusTexts) {
    status.statusDisabled = true;
    status.selectedMemory = 6;
    status.sourceText = "MEMORY ";
    // Written without the leading blank that a poll would give, so a rewritten text would show.
    status.vfoText = "7040.5 KHz";
    status.modeText = "CW  ";
    EXPECT_TRUE(run(commands::stepMemoryDown));
    // The source is the memory, but with status checking off the step sends its one frame and no
    // poll.
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 08 05 FD"}));
    EXPECT_EQ(status.vfoText, "7040.5 KHz");
    EXPECT_EQ(status.modeText, "CW  ");
}

// ---- keys W and I

TEST_F(MemoryKeys, MemoryWriteIsOneFrameAndTheRigStoresItsVfo) {
    // The write frame carries no channel, so the rig stores into the channel it is on, here 9.
    rig.rig.state.memoryChannel = 9;
    status.vfoText = " 14250 KHz";
    status.sourceText = "VFO 'A '";
    EXPECT_TRUE(run(commands::writeMemory));
    EXPECT_EQ(frames(), (Strings{"FE FE 04 02 09 FD"}));
    EXPECT_TRUE(rig.rig.state.memories[9].stored);
    // 14250 KHz and mode 01, USB, are what the simulated VFO holds at the start.
    EXPECT_EQ(rig.rig.state.memories[9].frequencyHz, 14250000u);
    EXPECT_EQ(rig.rig.state.memories[9].mode, 0x01);
    // Writing a memory changes nothing the status line shows, so the texts stay and no poll
    // follows.
    EXPECT_EQ(status.vfoText, " 14250 KHz");
    EXPECT_EQ(status.sourceText, "VFO 'A '");
}

TEST_F(MemoryKeys, MemoryToVfoTunesTheVfoFromTheSelectedChannelThenPolls) {
    station.keyboard.type("3\r");
    // Filled before the channel is chosen, because both the poll there and the later transfer read
    // it.
    rig.rig.state.memories[3] = {7040500, 0x03, true};
    ASSERT_TRUE(run(commands::enterMemoryChannel));
    // Choosing the channel sends frames of its own; the count lets the check below take just those
    // of the transfer.
    const std::size_t before = frames().size();
    EXPECT_TRUE(run(commands::memoryToVfo));
    const Strings all = frames();
    const Strings after(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(after, (Strings{"FE FE 04 02 0A FD", pollFrequency, pollMode}));
    EXPECT_EQ(rig.rig.state.vfo[0].frequencyHz, 7040500u);
    EXPECT_EQ(rig.rig.state.vfo[0].mode, 0x03);
    // The transfer also takes the rig out of memory mode, so the poll reads the VFO.
    EXPECT_FALSE(rig.rig.state.memoryMode);
    EXPECT_EQ(status.vfoText, " 7040.5 KHz");
    EXPECT_EQ(status.modeText, "CW  ");
    EXPECT_EQ(status.sourceText, "MEMORY ");  // left as it was
}

}  // namespace
