// The one rig state: exact to the hertz on a five-byte rig from the keys, a client, the rig's
// answers and its broadcasts; frames checked against the profile; events in arrival order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "civ/rig_profiles.h"
#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/station_options.h"
#include "share/rig_station.h"
#include "shell/command_loop.h"
#include "tests/support/fakes.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using Strings = std::vector<std::string>;

// The profile harness, with what these tests look at.
struct RigStateHarness : ProfileHarness {
    using ProfileHarness::ProfileHarness;
    // Stays optional, so a state with no frequency yet compares unequal to every expected number
    // and fails the test, where a default of 0 could be mistaken for a reading.
    std::optional<std::int64_t> stateHz() const { return records::rigState().current.frequencyHz; }
    // Redraws before reading, because the text comes from the console and not from the records;
    // without the draw the row could be older than the state under test.
    std::string row25() {
        shell::drawStatusLine();
        return console::rowText(25);
    }
};

TEST(ExactHertz, KeyFOnAFiveByteRigSendsEveryDecimalTyped) {
    RigStateHarness h("rig = IC-9700\n", "IC-9700");
    ASSERT_TRUE(h.run(commands::enterFrequency, "1296123.456\r"));
    ASSERT_GE(h.frames().size(), 1u);
    // Ten decimal digits travel as five bytes, two digits each, lowest pair first: 1296123456
    // splits into 12 96 12 34 56 and goes out as 56 34 12 96 12.
    EXPECT_EQ(h.frames()[0], "FE FE A2 E0 05 56 34 12 96 12 FD");
    EXPECT_EQ(h.rig.rig.operating().frequencyHz, 1296123456u);
    EXPECT_EQ(h.stateHz(), 1296123456);
    // 15 columns would reach the source item: one decimal less, and every item in its column.
    EXPECT_EQ(records::statusLine().vfoText, " 1296123.5 KHz");
    riglink::noteInUse(records::InUse::vfoA);
    const std::string row = h.row25();
    // The label takes 11 columns and the frequency text 14, which ends exactly where SOURCE begins
    // at offset 25. A second decimal would push every later item one column right.
    EXPECT_EQ(row.substr(0, 25), " VFO FREQ-> 1296123.5 KHz");
    EXPECT_EQ(row.substr(25, 10), " SOURCE-> ");
    EXPECT_EQ(row.substr(44, 8), " MODE-> ");
}

TEST(ExactHertz, TheRigsAnswersAndBroadcastsKeepTheirHertz) {
    RigStateHarness h("rig = IC-9700\n", "IC-9700");
    h.rig.rig.state.vfo[0].frequencyHz = 432174567;
    ASSERT_TRUE(h.run(riglink::requestStatus));
    EXPECT_EQ(h.stateHz(), 432174567);
    // The display rounds while the state does not: 432174.567 kHz is shown as 432174.57, but the
    // hertz above still end in 567.
    EXPECT_EQ(records::statusLine().vfoText, " 432174.57 KHz");
    // The frames come from the rig's address A2 to address 00 with command 00. Read backwards in
    // pairs, 50 52 06 32 04 gives 04 32 06 52 50, which is 432065250 Hz.
    const struct {
        const char* broadcast;
        std::int64_t hertz;
        const char* text;
    } cases[] = {
        {"FE FE 00 A2 00 50 52 06 32 04 FD", 432065250, " 432065.25 KHz"},
        {"FE FE 00 A2 00 50 42 17 44 01 FD", 144174250, " 144174.25 KHz"},
        {"FE FE 00 A2 00 56 34 12 96 12 FD", 1296123456, " 1296123.5 KHz"},
    };
    // One harness serves all the cases, so each frame has to replace the state left by the one
    // before. No status request is made in the loop; the new value can come only from the
    // delivered bytes.
    for (const auto& c : cases) {
        h.rig.deliverNow(fakes::unhex(c.broadcast));
        riglink::pauseSeconds(0.1);
        riglink::takeBroadcasts();
        EXPECT_EQ(h.stateHz(), c.hertz) << c.broadcast;
        EXPECT_EQ(records::statusLine().vfoText, c.text) << c.broadcast;
    }
}

TEST(ExactHertz, AClientSetsAndReadsBackTheSameHertz) {
    RigStateHarness h("rig = IC-9700\n", "IC-9700");
    share::RigStation station;
    for (const std::int64_t hertz : {1296123456LL, 144174250LL, 432174567LL}) {
        // Starts as a refusal, so the check for ok passes only if the tune call really ran and
        // stored its reply.
        share::Reply reply = share::Reply::rejected;
        ASSERT_TRUE(h.run([&] { reply = station.tune(hertz); }));
        EXPECT_EQ(reply, share::Reply::ok);
        EXPECT_EQ(h.rig.rig.operating().frequencyHz, static_cast<std::uint32_t>(hertz));
        EXPECT_EQ(station.view().frequencyHz, hertz);
        EXPECT_TRUE(station.view().frequencyFresh);
    }
}

TEST(ProfileFrames, OnlyTheProfilesWholeFieldMovesTheState) {
    RigStateHarness h("", "IC-735");
    // One ordinary poll gives a known 14250 kHz, against which an unwanted change by the frames
    // below would show.
    ASSERT_TRUE(h.run(riglink::requestStatus));
    ASSERT_EQ(records::statusLine().vfoText, " 14250 KHz");
    // Three bytes, five bytes, and a digit that is none, on a four-byte rig.
    for (const char* broadcast : {"FE FE 00 04 00 00 00 06 FD", "FE FE 00 04 00 00 00 10 07 00 FD",
                                  "FE FE 00 04 00 00 0A 10 07 FD"}) {
        // The five-byte frame is the telling one: its first four data bytes, 00 00 10 07, would
        // read as 7100000 Hz, so code that ignored the extra byte would show 7100 instead of
        // keeping 14250.
        h.rig.deliverNow(fakes::unhex(broadcast));
        riglink::pauseSeconds(0.1);
        EXPECT_FALSE(riglink::takeBroadcasts()) << broadcast;
        EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz") << broadcast;
        EXPECT_EQ(h.stateHz(), 14250000) << broadcast;
    }
}

TEST(ArrivalOrder, BroadcastsAndAnAnswerKeepTheirPlaceInTime) {
    const char* broadcast = "FE FE 00 04 00 00 00 99 09 FD";  // the dial at 9990 kHz
    const char* answer = "FE FE 02 04 03 00 00 10 07 FD";     // the poll's 7100 kHz
    // The same two frames in both orders. Whichever is last on the line must win, whether it is
    // the broadcast or the answer.
    const struct {
        std::string bytes;
        const char* shown;
        std::int64_t hertz;
    } cases[] = {
        {std::string(broadcast) + " " + answer, " 7100 KHz", 7100000},
        {std::string(answer) + " " + broadcast, " 9990 KHz", 9990000},
    };
    // A fresh harness for each case, so that the second order does not start from the first one's
    // frequency.
    for (const auto& c : cases) {
        RigStateHarness h("", "IC-735");
        // With answers and echo off, the bytes delivered below are all that arrives from the
        // simulated rig.
        h.rig.rig.options.silent = true;
        h.rig.rig.options.echo = false;
        // Stands in for a poll in progress: the reply handler is set and reception enabled before
        // the bytes come, though no question was sent.
        riglink::setReceiveHandler(1, riglink::onFrequencyReply);
        riglink::receiveOn(1);
        h.rig.deliverNow(fakes::unhex(c.bytes));
        ASSERT_TRUE(h.run([] {
            riglink::pauseSeconds(0.5);
            // Called last in both cases. When the broadcast came first, this late call must not
            // put 9990 back over the newer 7100.
            riglink::takeBroadcasts();
        }));
        EXPECT_EQ(records::statusLine().vfoText, c.shown) << c.bytes;
        EXPECT_EQ(h.stateHz(), c.hertz) << c.bytes;
    }
}

}  // namespace

namespace {

// How long key F's whole run took on the virtual clock, and its frames.
struct TimedTune {
    // Virtual seconds from just before the run until the command returned.
    double seconds;
    Strings frames;
    std::string shown;
};

TimedTune tuneOn(const std::string& ini, bool acknowledges) {
    RigStateHarness h(ini, "IC-7300");
    // Changed once the harness exists, so that it overrides the profile for the same rig. The
    // simulator acknowledges in every run, which leaves this flag as the difference between two
    // runs at one speed.
    records::rigProfile().commands.acknowledges = acknowledges;
    h.rig.rig.options.acknowledge = true;
    const double start = h.station.clock.now;
    double returnedAt = 0;
    h.run(
        [&] {
            commands::enterFrequency();
            // Taken inside the callback, so that whatever the harness does after the command
            // returns is not counted.
            returnedAt = h.station.clock.now;
        },
        "14074.5\r");
    return {returnedAt - start, h.frames(), records::statusLine().vfoText};
}

TEST(FastLine, PausesEndAtTheAnswerOnlyWhereTheRigAcknowledgesAtSpeed) {
    // 14074500 Hz padded to ten digits is 00 14 07 45 00, sent in reverse pairs. The two reads
    // that follow confirm the set.
    const Strings frames{"FE FE 94 E0 05 00 45 07 14 00 FD", "FE FE 94 E0 03 FD",
                         "FE FE 94 E0 04 FD"};
    // The slow line differs from the fast run in speed alone, the silent rig in the acknowledge
    // flag alone, so each shows that one missing condition keeps the full pauses.
    const TimedTune fast = tuneOn("rig = IC-7300\nspeed = 115200\n", true);
    const TimedTune slowLine = tuneOn("rig = IC-7300\nspeed = 4800\n", true);
    const TimedTune silentRig = tuneOn("rig = IC-7300\nspeed = 115200\n", false);
    for (const TimedTune* t : {&fast, &slowLine, &silentRig}) {
        EXPECT_EQ(t->frames, frames);
        EXPECT_EQ(t->shown, " 14074.5 KHz");
    }
    // The fake line carries bytes at 1200-baud times, so the answers themselves take most of
    // a fast poll here; the pauses add nothing to them.
    EXPECT_LT(fast.seconds, slowLine.seconds - 0.1) << fast.seconds << " " << slowLine.seconds;
    // Exact equality is meant: on a virtual clock, two runs that take the same full pauses end at
    // the same instant.
    EXPECT_EQ(slowLine.seconds, silentRig.seconds);
}

}  // namespace
