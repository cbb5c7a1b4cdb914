// The link's newer CI-V commands against the simulated rig: frames byte for byte where the
// profile has the command, the rig state following the rig's answer; nothing sent where the
// profile lacks it, and the rig's FA taken as a refusal, never guessed past.
#include "link/rig_commands.h"

#include <gtest/gtest.h>

#include "tests/support/profile_fixture.h"

namespace {

using riglink::Outcome;
using riglink::VfoSide;
using Strings = std::vector<std::string>;

// The fake line carries bytes at 1200-baud times: the profile says so, so that the link waits
// for answers as long as they take here.
std::string fakeSpeed(const std::string& ini) {
    // The speed is appended as a line of its own, so the text passed in must be empty or end with
    // a line end.
    return ini + "speed = 1200\n";
}

// Runs one operation and gives the frames it sent.
template <class Operation>
Strings framesOf(ProfileHarness& h, Operation operation) {
    // Earlier writes are dropped first, so the result holds this operation's frames alone. The
    // check on run is an EXPECT because an ASSERT returns void and would not compile in a function
    // that returns a value.
    h.rig.writes.clear();
    EXPECT_TRUE(h.run(operation));
    return h.frames();
}

TEST(RigCommands, TransmitOnAndOffWithTheRigsWord) {
    ProfileHarness h(fakeSpeed("rig = IC-7300\n"), "IC-7300");
    // Starts at a value the test does not expect, so an operation that never assigns its outcome
    // is caught.
    Outcome outcome = Outcome::noAnswer;
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::setTransmit(true); }),
              Strings{"FE FE 94 E0 1C 00 01 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_TRUE(h.rig.rig.state.transmitting);
    EXPECT_TRUE(records::rigState().transmitting);
    std::optional<bool> read;
    // The same 1C 00 without a data byte is the question; with 01 or 00 after it, it is the
    // command.
    EXPECT_EQ(framesOf(h, [&] { read = riglink::readTransmit(); }),
              Strings{"FE FE 94 E0 1C 00 FD"});
    EXPECT_EQ(read, true);
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::setTransmit(false); }),
              Strings{"FE FE 94 E0 1C 00 00 FD"});
    EXPECT_FALSE(h.rig.rig.state.transmitting);
    EXPECT_FALSE(records::rigState().transmitting);
    // The off frame can be had as bytes without sending it, and must equal the one
    // setTransmit(false) has just sent.
    EXPECT_EQ(riglink::transmitOffFrame(), fakes::unhex("FE FE 94 E0 1C 00 00 FD"));
}

TEST(RigCommands, SplitAndTheOtherVfo) {
    ProfileHarness h(fakeSpeed("rig = IC-7300\n"), "IC-7300");
    Outcome outcome = Outcome::noAnswer;
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::setSplit(true); }),
              Strings{"FE FE 94 E0 0F 01 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_TRUE(h.rig.rig.state.split);
    std::optional<bool> split;
    EXPECT_EQ(framesOf(h, [&] { split = riglink::readSplit(); }), Strings{"FE FE 94 E0 0F FD"});
    EXPECT_EQ(split, true);

    // The frequency goes out as five BCD bytes, lowest digits first: 7074123 is 00 07 07 41 23,
    // sent as 23 41 07 07 00. The 01 before it picks the unselected VFO, here vfo[1] of the
    // simulated rig.
    EXPECT_EQ(
        framesOf(h, [&] { outcome = riglink::setVfoFrequency(VfoSide::unselected, 7074123); }),
        Strings{"FE FE 94 E0 25 01 23 41 07 07 00 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_EQ(h.rig.rig.state.vfo[1].frequencyHz, 7074123u);
    std::optional<std::int64_t> hertz;
    EXPECT_EQ(framesOf(h, [&] { hertz = riglink::readVfoFrequency(VfoSide::unselected); }),
              Strings{"FE FE 94 E0 25 01 FD"});
    EXPECT_EQ(hertz, 7074123);

    // The fields are mode, filter and data flag, but the frame carries mode, data, filter. All
    // three are 1 here, so this frame does not show the order.
    const records::RigMode dataUsb{0x01, 0x01, true};
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::setVfoMode(VfoSide::selected, dataUsb); }),
              Strings{"FE FE 94 E0 26 00 01 01 01 FD"});
    EXPECT_TRUE(h.rig.rig.state.vfo[0].data);
    std::optional<records::RigMode> mode;
    EXPECT_EQ(framesOf(h, [&] { mode = riglink::readVfoMode(VfoSide::selected); }),
              Strings{"FE FE 94 E0 26 00 FD"});
    EXPECT_EQ(mode, dataUsb);
    // A read of the selected VFO has to leave the mode in the rig state as well as return it.
    EXPECT_EQ(records::rigState().current.mode, dataUsb);

    // The exchange is followed in the records too, and they must know which VFO is in use: with A
    // in use, the 7074123 written to the other VFO above has to turn up both in vfos[0] and in
    // current.
    records::rigState().inUse = records::InUse::vfoA;
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::exchangeVfos(); }),
              Strings{"FE FE 94 E0 07 B0 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_EQ(h.rig.rig.state.vfo[0].frequencyHz, 7074123u);
    EXPECT_EQ(records::rigState().vfos[0].frequencyHz, 7074123);
    EXPECT_EQ(records::rigState().current.frequencyHz, 7074123);
}

TEST(RigCommands, MeterAndReceivers) {
    ProfileHarness h(fakeSpeed("rig = IC-7610\n"), "IC-7610");
    h.rig.rig.setSMeter(120);
    std::optional<int> level;
    EXPECT_EQ(framesOf(h, [&] { level = riglink::readSMeter(); }), Strings{"FE FE 98 E0 15 02 FD"});
    // The level is the rig's raw reading, not S units or decibels.
    EXPECT_EQ(level, 120);
    Outcome outcome = Outcome::noAnswer;
    // On this rig D1 selects the second receiver, which the records keep as vfoB.
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::selectVfo(records::InUse::vfoB); }),
              Strings{"FE FE 98 E0 07 D1 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_EQ(h.rig.rig.state.receiver, 1);
    EXPECT_EQ(records::rigState().inUse, records::InUse::vfoB);
}

TEST(RigCommands, DataModeWithoutTwentySixThroughSixAndOneA) {
    ProfileHarness h(fakeSpeed("rig = IC-7200\n"), "IC-7200");
    Outcome outcome = Outcome::noAnswer;
    EXPECT_EQ(framesOf(h,
                       [&] {
                           // Command 06 has no place for the data flag, so a second frame, 1A 04,
                           // has to switch data mode on after the mode is set.
                           outcome = riglink::setVfoMode(VfoSide::selected, {0x01, 0, true});
                       }),
              (Strings{"FE FE 76 E0 06 01 FD", "FE FE 76 E0 1A 04 01 01 FD"}));
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_TRUE(h.rig.rig.state.vfo[0].data);
}

TEST(RigCommands, WhatTheProfileLacksIsNeverSent) {
    ProfileHarness h("", "IC-735");
    // Each entry is a well-formed request, so only the profile can be the reason that nothing is
    // sent.
    const std::pair<const char*, std::function<Outcome()>> sets[] = {
        {"transmit", [] { return riglink::setTransmit(true); }},
        {"split", [] { return riglink::setSplit(true); }},
        {"25h", [] { return riglink::setVfoFrequency(VfoSide::unselected, 7074000); }},
        {"26h", [] { return riglink::setVfoMode(VfoSide::unselected, {0x01}); }},
        {"exchange", [] { return riglink::exchangeVfos(); }},
    };
    for (const auto& [what, set] : sets) {
        // Starts at done, so that lacking must come from the call itself.
        Outcome outcome = Outcome::done;
        EXPECT_TRUE(framesOf(h, [&] { outcome = set(); }).empty()) << what;
        EXPECT_EQ(outcome, Outcome::lacking) << what;
    }
    EXPECT_TRUE(framesOf(h, [] {
                    // These reads return optionals, so the checks ask for no value at all. A level
                    // of 0 or a transmit state of false would be an answer and would fail.
                    EXPECT_FALSE(riglink::readSMeter());
                    EXPECT_FALSE(riglink::readTransmit());
                }).empty());
    EXPECT_TRUE(riglink::transmitOffFrame().empty());
    EXPECT_FALSE(h.rig.rig.state.transmitting);
}

TEST(RigCommands, TheRigsRefusalIsARefusal) {
    // RIGDX.INI says IC-7300, the rig on the line is the first one, which has no transmit.
    ProfileHarness h(fakeSpeed("rig = IC-7300\n"), "IC-735");
    // The profile decides whether a frame is sent, and the IC-7300 profile has transmit, so the
    // frame does go out. The outcome is therefore refused, the rig's own word, and not lacking,
    // and the records must not show a transmission.
    Outcome outcome = Outcome::done;
    EXPECT_EQ(framesOf(h, [&] { outcome = riglink::setTransmit(true); }),
              Strings{"FE FE 94 E0 1C 00 01 FD"});
    EXPECT_EQ(outcome, Outcome::refused);
    EXPECT_FALSE(records::rigState().transmitting);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
}

}  // namespace

namespace {

// A client's mode set goes out as one 26h frame and does not wait for the rig's FB.
TEST(RigCommands, AModeSentWithoutWaitingIsOneFrameAndNotedAsSent) {
    ProfileHarness h(fakeSpeed("rig = IC-7300\n"), "IC-7300");
    Outcome outcome = Outcome::noAnswer;
    double returnedAt = 0;
    const double start = h.station.clock.now;
    EXPECT_EQ(framesOf(h,
                       [&] {
                           // With filter 0 the frame ends after the data byte: 26, 00 for the
                           // selected VFO, mode 01, data 01.
                           outcome = riglink::sendVfoMode({0x01, 0, true});
                           // The time is taken inside the operation, because the clock may move on
                           // before framesOf returns.
                           returnedAt = h.station.clock.now;
                       }),
              Strings{"FE FE 94 E0 26 00 01 01 FD"});
    EXPECT_EQ(outcome, Outcome::done);
    EXPECT_EQ(returnedAt, start);  // no wait on the virtual clock at all
    // The mode is noted as soon as it is sent, so the records can run ahead of the rig's answer.
    EXPECT_EQ(records::rigState().current.mode, (records::RigMode{0x01, 0, true}));
    EXPECT_TRUE(h.rig.rig.state.vfo[0].data);
}

}  // namespace
