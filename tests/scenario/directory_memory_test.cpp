// Loading memories from the directory: the frames of one load with their 0.2 s spacing, the
// block load with its progress line and Esc, the refusals, and the simulated rig's channels.
#include <string>
#include <vector>

#include "tests/support/directory_fixture.h"

namespace {

using directory_scenario::DirectoryScenario;

// The rig, noting what row 25 shows whenever a frame reaches it.
class WatchingRig : public fakes::RigEndpoint {
  public:
    using RigEndpoint::RigEndpoint;
    // Holds one row text per delivery, in order and counted from program start, so the start-up
    // poll's two frames take the first two places.
    std::vector<std::string> promptRows;

  protected:
    // The row is noted before the base class handles the bytes. The call to the base must stay, or
    // the frame would never reach the simulated rig.
    void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) override {
        promptRows.push_back(console::rowText(25));
        RigEndpoint::onBytes(bytes, lastArrival);
    }
};

class MemoryLoadTest : public DirectoryScenario {
  protected:
    // The base SetUp must run first, because the watching rig then takes the place of the endpoint
    // on port 1. It uses the station's own clock, so frame times and timed key presses share one
    // scale.
    void SetUp() override {
        DirectoryScenario::SetUp();
        watching = std::make_shared<WatchingRig>(station.clock);
        station.ports.endpoints[1] = watching;
        useNumberedDirectory(12);
        // Entry 5 becomes CW on 7040.5 so that it stands out from its USB neighbours. The 18 is
        // the length of the text replaced; if that text were not found, replace() would throw.
        station.files.put("RIGDX.DIR", savedFile().replace(savedFile().find("STATION 5,7005,USB"),
                                                           18, "CW STN,7040.5,CW"));
    }
    std::shared_ptr<WatchingRig> watching;
    // Channels are indexed by their own number, with no shift by one. The reference shows the
    // rig's current state, so it is read after run().
    const sim::Channel& memory(int n) {
        return rig().rig.state.memories[static_cast<std::size_t>(n)];
    }
};

TEST_F(MemoryLoadTest, OneEntryIntoOneChannel) {
    // After L the first answer is the entry and the second the channel: entry 5 goes into channel
    // 3.
    browse("L\r5\r3\r");
    run();
    const auto frames = framesInBrowser();
    ASSERT_EQ(hexFrames(frames),
              (std::vector<std::string>{"FE FE 04 02 08 03 FD", "FE FE 04 02 05 00 05 04 07 FD",
                                        "FE FE 04 02 06 03 FD", "FE FE 04 02 09 FD"}));
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].at - frames[i - 1].at, 0.2, 1e-9) << i;
    EXPECT_EQ(records::statusLine().selectedMemory, 3);
    EXPECT_EQ(memory(3).frequencyHz, 7040500u);
    EXPECT_EQ(memory(3).mode, 0x03);
    EXPECT_TRUE(memory(3).stored);
    EXPECT_EQ(row(25).substr(0, 10), "SELECTION,");
}

TEST_F(MemoryLoadTest, AChannelWithAFractionLoadsTheWholeChannelItRoundsTo) {
    browse("L\r5\r9.5\r");
    run();
    const auto frames = hexFrames(framesInBrowser());
    ASSERT_EQ(frames.size(), 4u);
    // The channel travels as two decimal digits, so ten is 10 and not 0A.
    EXPECT_EQ(frames[0], "FE FE 04 02 08 10 FD");
    EXPECT_EQ(memory(10).frequencyHz, 7040500u);
    EXPECT_FALSE(memory(9).stored);
}

// Rounding each sum to the even neighbour would give 10, 10 and 12. The channels must count up
// from the rounded first one instead.
TEST_F(MemoryLoadTest, ABlockFromAFractionFillsOneChannelAfterAnother) {
    // 9.5, 10.5 and 11.5: channels 10, 11 and 12, none written twice.
    browse("B\r10\r12\r9.5\r");
    run();
    const std::vector<std::string> frames = hexFrames(framesInBrowser());
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames[0], "FE FE 04 02 08 10 FD");
    EXPECT_EQ(frames[4], "FE FE 04 02 08 11 FD");
    EXPECT_EQ(frames[8], "FE FE 04 02 08 12 FD");
    EXPECT_EQ(memory(10).frequencyHz, 7010000u);
    EXPECT_EQ(memory(11).frequencyHz, 7011000u);
    EXPECT_EQ(memory(12).frequencyHz, 7012000u);
}

TEST_F(MemoryLoadTest, OutOfRangeAnswersAskBothQuestionsAgain) {
    // The pairs 0/1, 481/1, 5/0 and 5/13 are each judged only after both answers, which makes four
    // tones; 5/3 is then loaded.
    browse("L\r0\r1\r481\r1\r5\r0\r5\r13\r5\r3\r");
    run();
    EXPECT_EQ(errorTones(), 4);
    EXPECT_EQ(framesInBrowser().size(), 4u);
    EXPECT_EQ(memory(3).frequencyHz, 7040500u);
}

// Nothing is sent for an entry whose frequency would not be: the memory write would store
// whatever the rig is tuned to.
TEST_F(MemoryLoadTest, AnEntryAboveTheCountOrWithoutFrequencyIsNotLoaded) {
    useDirectory(" 3 \r\nA,7000,CW\r\n,,\r\nFAR,120000,AM\r\n");
    // Entry 4 is above the count of 3, entry 2 has no frequency, and 120000 kHz is out of range.
    // Each refusal returns to the browser's prompt, so L has to be given again.
    browse("L\r4\r1\rL\r2\r1\rL\r3\r1\r");
    run();
    EXPECT_EQ(errorTones(), 3);
    EXPECT_TRUE(framesInBrowser().empty());
    EXPECT_FALSE(memory(1).stored);
    EXPECT_EQ(row(25).substr(0, 10), "SELECTION,");
}

TEST_F(MemoryLoadTest, BlockOfThreeIntoChannelsTenToTwelveThenChannelOne) {
    browse("B\r10\r12\r10\r");
    run();
    const std::vector<std::string> frames = hexFrames(framesInBrowser());
    // Three entries of four frames make 12, and the thirteenth selects channel 1 once the block is
    // done.
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames[0], "FE FE 04 02 08 10 FD");
    EXPECT_EQ(frames[1], "FE FE 04 02 05 00 00 01 07 FD");
    EXPECT_EQ(frames[4], "FE FE 04 02 08 11 FD");
    EXPECT_EQ(frames[8], "FE FE 04 02 08 12 FD");
    EXPECT_EQ(frames[11], "FE FE 04 02 09 FD");
    EXPECT_EQ(frames[12], "FE FE 04 02 08 01 FD");
    EXPECT_EQ(memory(10).frequencyHz, 7010000u);
    EXPECT_EQ(memory(11).frequencyHz, 7011000u);
    EXPECT_EQ(memory(12).frequencyHz, 7012000u);
    EXPECT_EQ(memory(12).mode, 0x01);
    EXPECT_EQ(records::statusLine().selectedMemory, 1);
    // Two start-up frames and the four of channel 10 come first, so index 6 is the select frame of
    // channel 11. The progress line already names that channel when the frame arrives.
    EXPECT_EQ(watching->promptRows[2 + 4],
              "LOADING MEMORY #  11  (<ESC> TO HALT)" + std::string(43, ' '));
}

TEST_F(MemoryLoadTest, BlockRefusalsAskTheOneQuestionAgain) {
    // First 0 and 481; last 5 below the first 7; channel 0, then 11 (7 + 2 entries past 12).
    browse("B\r0\r481\r7\r5\r9\r0\r11\r10\r");
    run();
    EXPECT_EQ(errorTones(), 5);
    EXPECT_EQ(memory(10).frequencyHz, 7007000u);
    EXPECT_EQ(memory(12).frequencyHz, 7009000u);
}

TEST_F(MemoryLoadTest, EscapeHaltsTheBlockBeforeTheNextEntry) {
    browse("B\r1\r4\r1\r");
    station.keyboard.at(1.3);  // while channel 2 is being loaded
    station.keyboard.press(fakes::escape);
    run();
    const std::vector<std::string> frames = hexFrames(framesInBrowser());
    // The entry under way is finished, with its memory write, before the halt: 2 x 4 frames, then
    // the select of channel 1 that also ends a full block.
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[4], "FE FE 04 02 08 02 FD");
    EXPECT_EQ(frames[8], "FE FE 04 02 08 01 FD");
    // The line already names channel 3 because it is drawn before the halt takes effect, though
    // nothing was sent for that channel.
    EXPECT_EQ(watching->promptRows.back().substr(0, 36), "LOADING MEMORY #  3  (<ESC> TO HALT)");
    EXPECT_TRUE(memory(2).stored);
    EXPECT_FALSE(memory(3).stored);
    EXPECT_FALSE(memory(4).stored);
    EXPECT_EQ(clicks(), 3);  // T, B and the Escape
    EXPECT_EQ(row(25).substr(0, 10), "SELECTION,");
}

TEST_F(MemoryLoadTest, AGapInsideABlockIsSkippedAndItsChannelKept) {
    useDirectory(" 3 \r\nA,7001,CW\r\n,,\r\nC,7003,FM\r\n");
    // Channel 2 gets contents of its own beforehand, so a write for the empty entry would be
    // noticed.
    rig().rig.state.memories[2] = {3500000, 0x00, true};
    browse("B\r1\r3\r1\r");
    run();
    EXPECT_EQ(errorTones(), 1);
    EXPECT_EQ(memory(1).frequencyHz, 7001000u);
    EXPECT_EQ(memory(2).frequencyHz, 3500000u);
    // The skipped entry still uses up its channel number: entry 3 goes into channel 3 and does not
    // move down to 2.
    EXPECT_EQ(memory(3).frequencyHz, 7003000u);
    EXPECT_EQ(memory(3).mode, 0x05);
}

// Loading changes the rig and not the directory, so the modified mark stays off and quitting has
// nothing to save.
TEST_F(MemoryLoadTest, QuitAfterOnlyLoadingWritesNothing) {
    browse("L\r5\r3\rQ\r");
    run();
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 0);
}

}  // namespace
