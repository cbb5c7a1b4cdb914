// The transmit machine, one transition at a time against the simulated rig: a word lost on the
// on and on the off, the port gone and back with an off pending, the time-out, the start with
// the rig transmitting, a keying held too long, and F12 where nothing transmits.
#include "link/transmit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "share/civ_port.h"
#include "share/control_port.h"
#include "share/rig_station.h"
#include "shell/emergency_key.h"
#include "tests/support/profile_fixture.h"

namespace {

using riglink::TransmitEvent;
using riglink::TransmitState;

const std::string onFrame = "FE FE 94 E0 1C 00 01 FD";
const std::string offFrame = "FE FE 94 E0 1C 00 00 FD";
const std::string readFrame = "FE FE 94 E0 1C 00 FD";

struct TextClients : share::Clients {
    std::map<int, std::string> sent;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

struct TransmitHarness : ProfileHarness {
    share::RigStation rigStation;
    TextClients clients;
    share::ControlPort port{rigStation, clients};

    explicit TransmitHarness(const std::string& extra = {})
        : ProfileHarness("rig = IC-7300\nspeed = 1200\n" + extra, "IC-7300") {
        riglink::installTransmitSafety();
        port.connected(1);
        port.connected(2);
    }
    void ask(int client, const std::string& lines) {
        port.received(client, lines);
        run([&] {
            while (port.serveFreeBus()) {
            }
        });
    }
    std::string take(int client) { return std::exchange(clients.sent[client], ""); }
    // The program waiting (a dialogue, a prompt) until `seconds` from now.
    void waitFor(double seconds) {
        const double until = station.clock.now + seconds;
        run([&] {
            while (station.clock.now < until) console::idle(until);
        });
    }
    long count(const std::string& frame) const {
        const auto all = frames();
        return std::count(all.begin(), all.end(), frame);
    }
};

TEST(TransmitMachine, UnknownCountsAsKeyedAndOnlyAConfirmedOffEndsIt) {
    using S = TransmitState;
    using E = TransmitEvent;
    const struct {
        S from;
        E event;
        S to;
    } cells[] = {
        {S::off, E::onUnanswered, S::unknown},
        {S::off, E::offUnconfirmed, S::off},
        {S::off, E::portLost, S::off},
        {S::off, E::foundOn, S::unknown},
        {S::keyed, E::offUnconfirmed, S::unknown},
        {S::keyed, E::portLost, S::unknown},
        {S::keyed, E::onRefused, S::keyed},
        {S::unknown, E::onRefused, S::unknown},
        {S::unknown, E::offConfirmed, S::off},
        {S::unknown, E::onConfirmed, S::keyed},
    };
    for (const auto& c : cells)
        EXPECT_EQ(riglink::nextTransmitState(c.from, c.event), c.to)
            << static_cast<int>(c.from) << " " << static_cast<int>(c.event);
}

// The rig keys but says nothing: the client hears of the failure, yet everything stays armed,
// its going unkeys, and the off is repeated until the rig's word comes.
TEST(TransmitMachine, ALostWordOnTheOnKeepsEverySafeguardAndTheDisconnectUnkeysOnceItIsHeard) {
    TransmitHarness h;
    h.rig.rig.options.silent = true;
    h.ask(1, "T 1\n");
    EXPECT_EQ(h.take(1), "RPRT -5\n");
    EXPECT_EQ(riglink::transmitState(), TransmitState::unknown);
    h.ask(2, "t\n");
    EXPECT_EQ(h.take(2), "1\n");
    EXPECT_LT(riglink::transmitDeadline(), console::never);
    h.port.disconnected(1);
    h.waitFor(2);
    EXPECT_GE(h.count(offFrame), 2);  // at least once a second
    EXPECT_TRUE(records::rigState().transmitting);
    h.rig.rig.options.silent = false;
    h.waitFor(1);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
    EXPECT_EQ(riglink::transmitDeadline(), console::never);
    h.ask(2, "t\n");
    EXPECT_EQ(h.take(2), "0\n");
}

// Without FB on the on the rig is asked, and what it says is the state.
TEST(TransmitMachine, WithoutAcknowledgementsTheRigIsAskedAndItsAnswerCounts) {
    TransmitHarness h;
    h.rig.rig.options.acknowledge = false;
    h.ask(1, "T 1\n");
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    EXPECT_EQ(riglink::transmitState(), TransmitState::keyed);
    EXPECT_TRUE(h.rig.rig.state.transmitting);
    const auto sent = h.frames();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], onFrame);
    EXPECT_EQ(sent[1], readFrame);
    h.port.disconnected(1);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
}

// A T 0 whose word is lost leaves transmit unknown; the tick repeats it.
TEST(TransmitMachine, ALostWordOnTheOffIsRepeatedUntilConfirmed) {
    TransmitHarness h;
    h.ask(1, "T 1\n");
    ASSERT_EQ(riglink::transmitState(), TransmitState::keyed);
    h.rig.rig.options.silent = true;
    h.ask(1, "T 0\n");
    EXPECT_EQ(riglink::transmitState(), TransmitState::unknown);
    h.waitFor(2);
    EXPECT_GE(h.count(offFrame), 3);  // the T 0's own and then at least once a second
    h.rig.rig.options.silent = false;
    h.waitFor(1);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
}

// The port vanishes under a keying and a T 0 comes: the port is tried again while nobody is at
// the keyboard, and the first thing it gets back is the off frame.
TEST(TransmitMachine, ThePortGoneAndBackGetsTheOffFirst) {
    TransmitHarness h;
    h.ask(1, "T 1\n");
    h.rig.vanished = true;
    h.ask(1, "T 0\n");
    EXPECT_EQ(h.take(1), "RPRT 0\nRPRT 0\n");
    EXPECT_NE(riglink::transmitState(), TransmitState::off);
    // The port as a failed open leaves it: closed, the recovery prompt up.
    riglink::closePort();
    h.waitFor(2);
    const std::size_t opensWhileGone = static_cast<std::size_t>(
        std::count(h.station.ports.opens.begin(), h.station.ports.opens.end(), 1));
    EXPECT_GE(opensWhileGone, 3u);
    const std::size_t before = h.rig.writes.size();
    h.rig.vanished = false;
    h.waitFor(1);
    ASSERT_GT(h.rig.writes.size(), before);
    EXPECT_EQ(fakes::hex(h.rig.writes[before].bytes), offFrame);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
}

// The time-out ends transmit at a wait in any screen, the rig silent or not.
TEST(TransmitMachine, TheTimeOutActsInAWaitAndRepeatsUntilHeard) {
    TransmitHarness h("tx_timeout = 2\n");
    h.ask(1, "T 1\n");
    h.rig.rig.options.silent = true;
    h.waitFor(1.5);
    EXPECT_EQ(h.count(offFrame), 0);
    h.waitFor(2.5);
    EXPECT_GE(h.count(offFrame), 2);
    h.rig.rig.options.silent = false;
    h.waitFor(1);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
}

// Whoever keyed, a shared port client or a program on a virtual CI-V port, the time-out is the
// machine's deadline from the first keying; the keying client is forgotten with the confirmed off.
TEST(TransmitMachine, EveryKeyingEndsAtTheOneTimeOut) {
    struct NoOutput : share::CivPorts::Output {
        void write(int, std::span<const std::uint8_t>) override {}
    };
    for (const bool virtualPort : {false, true}) {
        SCOPED_TRACE(virtualPort ? "virtual port" : "shared port");
        TransmitHarness h("tx_timeout = 2\n");
        riglink::setTransmitSettled([&] { h.port.answerWaiting(); });
        NoOutput output;
        share::CivPorts civ(h.rigStation, output, [](std::uint8_t, std::span<const std::uint8_t>) {
            return share::PassedReply{};
        });
        const auto key = [&] {
            if (!virtualPort) return h.ask(1, "T 1\n");
            civ.received(1, test_support::unhex(onFrame));
            h.run([&] {
                while (civ.serveFreeBus()) {
                }
            });
        };
        const double keyedAt = h.station.clock.now;
        key();
        ASSERT_EQ(riglink::transmitState(), TransmitState::keyed);
        const double deadline = riglink::transmitDeadline();
        EXPECT_GE(deadline, keyedAt + 2);
        EXPECT_LT(deadline, keyedAt + 2.5);
        h.waitFor(1);
        key();
        EXPECT_EQ(riglink::transmitDeadline(), deadline);
        h.waitFor(deadline - 0.2 - h.station.clock.now);
        EXPECT_EQ(h.count(offFrame), 0);
        h.waitFor(0.5);
        EXPECT_EQ(h.count(offFrame), 1);
        EXPECT_EQ(riglink::transmitState(), TransmitState::off);
        EXPECT_FALSE(h.rig.rig.state.transmitting);
        h.port.disconnected(1);
        EXPECT_EQ(h.count(offFrame), 1);
        riglink::setTransmitSettled(nullptr);
    }
}

// A rig left transmitting (the controller killed while it keyed) is unkeyed at start.
TEST(TransmitMachine, AStartFindsTheRigTransmittingAndEndsIt) {
    TransmitHarness h;
    h.rig.rig.state.transmitting = true;
    bool found = false;
    h.run([&] { found = riglink::checkTransmitAtStart(); });
    EXPECT_TRUE(found);
    const auto sent = h.frames();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], readFrame);
    EXPECT_EQ(sent[1], offFrame);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);

    TransmitHarness quiet;
    quiet.run([&] { found = riglink::checkTransmitAtStart(); });
    EXPECT_FALSE(found);
    EXPECT_EQ(quiet.frames(), std::vector<std::string>{readFrame});
}

// Keyed by RTS of the controller port: the poll's reopening opens it with the line up, so the
// line never drops under a keying; once off, every open holds it off again.
TEST(TransmitMachine, TheControllerPortKeyedByALineReopensKeyed) {
    ProfileHarness h("ptt = rts\n", "IC-735");
    share::RigStation rigStation;
    TextClients clients;
    share::ControlPort port{rigStation, clients};
    port.connected(1);
    const auto ask = [&](const std::string& lines) {
        port.received(1, lines);
        h.run([&] {
            while (port.serveFreeBus()) {
            }
        });
    };
    ask("T 1\n");
    ASSERT_EQ(riglink::transmitState(), TransmitState::keyed);
    const std::size_t opens = h.station.ports.setups.size();
    h.run([] { riglink::requestStatusQuietly(); });
    ASSERT_GT(h.station.ports.setups.size(), opens);
    EXPECT_TRUE(h.station.ports.setups.back().rts);
    EXPECT_TRUE(h.rig.controlLines.back().rts);
    port.disconnected(1);
    EXPECT_FALSE(h.rig.controlLines.back().rts);
    EXPECT_EQ(riglink::transmitState(), TransmitState::off);
    h.run([] { riglink::requestStatusQuietly(); });
    EXPECT_FALSE(h.station.ports.setups.back().rts);
}

// A keying interface on the other port is let go at start with its line off: a line a killed
// run left up comes down, and the port is not kept.
TEST(TransmitMachine, TheOtherKeyingPortIsOpenedLineOffAtStartAndLetGo) {
    ProfileHarness h("ptt = rts\nptt_port = COM2\n", "IC-735");
    h.station.terminalOn(2);  // the keying interface
    h.run([] { riglink::checkTransmitAtStart(); });
    ASSERT_FALSE(h.station.ports.opens.empty());
    EXPECT_EQ(h.station.ports.opens.back(), 2);
    EXPECT_FALSE(h.station.ports.setups.back().rts);
    EXPECT_FALSE(riglink::rigLink().keyingLine);
    EXPECT_TRUE(h.frames().empty());  // no CI-V transmit: nothing asked
}

// The off settling answers the gets that waited for it, never one ahead of the T 0 itself.
TEST(TransmitMachine, TheAnswersStayInOrderWhenTheOffSettles) {
    TransmitHarness h;
    riglink::setTransmitSettled([&] { h.port.answerWaiting(); });
    h.ask(1, "T 1\n");
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    h.ask(1, "T 0\nt\nf\n");
    EXPECT_EQ(h.take(1).substr(0, 9), "RPRT 0\n0\n");
    riglink::setTransmitSettled(nullptr);
}

// A T 1 held behind a dialogue for more than a second is refused there and never keys.
TEST(TransmitMachine, AKeyingHeldBehindADialogueIsRefusedAndNeverSent) {
    TransmitHarness h;
    h.port.received(1, "T 1\n");
    riglink::setKeyingCheck([&] { return h.port.refuseLateKeying(); });
    h.waitFor(1.5);  // a menu open: no free bus
    EXPECT_EQ(h.take(1), "RPRT -5\n");
    h.ask(1, "");
    EXPECT_EQ(h.count(onFrame), 0);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
    riglink::setKeyingCheck(nullptr);
}

// With nothing transmitting F12 is a key like any other; while not off it is taken.
TEST(TransmitMachine, TheEmergencyKeyPassesWhenOffAndIsTakenOtherwise) {
    TransmitHarness h;
    int drops = 0;
    shell::EmergencyKeyboard keys(h.station.keyboard, [&] { ++drops; });
    h.station.keyboard.press(std::string(shell::emergencyKey));
    EXPECT_EQ(keys.readKey(), std::string(shell::emergencyKey));
    h.ask(1, "T 1\n");
    h.station.keyboard.press(std::string(shell::emergencyKey));
    EXPECT_EQ(keys.readKey(), "");
    EXPECT_EQ(drops, 1);
}

// The corner banner stands on any screen while not off and gives back what it covered.
TEST(TransmitMachine, TheCornerBannerComesAndGoesWithTheState) {
    TransmitHarness h;
    shell::EmergencyKeyboard keys(h.station.keyboard, [] {});
    console::resetWindow();
    console::moveCursor(1, 61);
    console::writeText("TOP RIGHT TEXT HERE!");
    console::setWindow(19, 25);
    h.ask(1, "T 1\n");
    keys.readKey();
    EXPECT_EQ(console::rowText(1).substr(60), std::string(shell::transmitBanner));
    h.port.disconnected(1);
    keys.readKey();
    EXPECT_EQ(console::rowText(1).substr(60), "TOP RIGHT TEXT HERE!");
}

}  // namespace
