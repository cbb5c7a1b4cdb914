// The shared control port's sessions with a fake station and fake sockets: what needs no bus is
// answered at once, the rest waits for a free bus, each client in order, clients in turn.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "share/control_port.h"

namespace {

using share::Reply;

// A station held in memory. Each operation that would use the bus is logged in order, while view
// and facts leave no trace, so an empty log shows that a request was answered without the bus.
struct FakeStation : share::Station {
    // By default the frequency and mode are known and fresh, the rig is on VFO A and out of memory
    // mode, and polling is on. Tests change only what they are about.
    share::RigView state{7030000, true, 0x01, true, share::Vfo::a, false, true};
    std::vector<std::string> operations;
    std::function<void()> duringOperation;  // runs inside each bus operation

    share::RigView view() const override { return state; }
    share::RigFacts facts() const override { return {100000, 29999990, 1000}; }
    // The entry is logged first and the hook runs before the operation changes the state. A hook
    // that calls the port therefore enters it while serveFreeBus is still in progress.
    void busy(const std::string& what) {
        operations.push_back(what);
        if (duringOperation) duringOperation();
    }
    Reply tune(std::int64_t hertz) override {
        busy("tune " + std::to_string(hertz));
        if (hertz > state.frequencyHz.value_or(0) * 100) return Reply::invalidParameter;
        state.frequencyHz = hertz;
        state.frequencyFresh = true;
        return Reply::ok;
    }
    Reply setMode(std::uint8_t code) override {
        busy("mode " + std::to_string(code));
        state.modeCode = code;
        state.modeFresh = true;
        return Reply::ok;
    }
    Reply selectVfo(share::Vfo vfo) override {
        busy(vfo == share::Vfo::b ? "vfo B" : "vfo A");
        state.vfo = vfo;
        return Reply::ok;
    }
    // One poll freshens both values, so it can serve a waiting f and a waiting m together. The
    // values themselves stay as they were.
    void poll() override {
        busy("poll");
        state.frequencyFresh = state.modeFresh = true;
    }
};

struct FakeClients : share::Clients {
    std::map<int, std::string> sent;
    std::vector<int> closed;
    std::map<int, bool> reading;
    // Bytes are joined per client, so the tests check what was sent and in what order, not how it
    // was split into calls.
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int client) override { closed.push_back(client); }
    void setReading(int client, bool on) override { reading[client] = on; }
};

class ControlPortTest : public ::testing::Test {
  protected:
    FakeStation station;
    FakeClients clients;
    // Declared last because it is built from station and clients: members are constructed in this
    // order and destroyed in reverse.
    share::ControlPort port{station, clients};

    void SetUp() override {
        port.connected(1);
        port.connected(2);
    }
    // Empties the text as it returns it, so the next call shows only newer answers. It also
    // creates an entry for a client that had none.
    std::string take(int client) { return std::exchange(clients.sent[client], ""); }
};

TEST_F(ControlPortTest, TheOpenSequenceAndFreshGetsAreAnsweredWithoutTheBus) {
    port.received(1, "\\chk_vfo\n\\dump_state\nv\nf\nm\ns\n\\get_powerstat\nt\n");
    EXPECT_EQ(take(1), "0\n" + share::dumpState(station.facts()) +
                           "VFOA\n7030000\nUSB\n2400\n0\nVFOA\n1\nRPRT -11\n");
    EXPECT_TRUE(station.operations.empty());
    EXPECT_FALSE(port.wantsBus());
}

TEST_F(ControlPortTest, AStaleGetWaitsForAPollAtTheFreeBus) {
    station.state.frequencyFresh = false;
    port.received(1, "f\n+m\n");
    // Only the frequency is stale. The mode could be answered now, but it waits behind the f so
    // that answers keep the order of the requests.
    EXPECT_EQ(take(1), "");
    EXPECT_TRUE(port.wantsBus());
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(station.operations, std::vector<std::string>{"poll"});
    EXPECT_EQ(take(1), "7030000\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n");
    EXPECT_FALSE(port.serveFreeBus());
}

// The get in hand is answered once, with its own answer, though the state turns fresh and the
// client's next request arrives while its question is out.
TEST_F(ControlPortTest, ARequestInHandIsAnsweredOnceWhateverArrivesMeanwhile) {
    station.state.frequencyFresh = station.state.modeFresh = false;
    port.received(1, "f\n");
    station.duringOperation = [&] {
        station.duringOperation = nullptr;
        station.state.frequencyFresh = true;
        port.received(1, "m\n");
    };
    EXPECT_TRUE(port.serveFreeBus());
    // The body is empty because the call does the work. The loop ends when nothing is left that
    // needs the bus.
    while (port.serveFreeBus()) {
    }
    EXPECT_EQ(take(1), "7030000\nUSB\n2400\n");
}

TEST_F(ControlPortTest, AWaitingGetIsAnsweredOnceAnotherPollMadeTheStateFresh) {
    station.state.frequencyFresh = false;
    port.received(1, "f\n");
    station.state.frequencyHz = 7100000;  // the operator's own F and its poll
    station.state.frequencyFresh = true;
    // False means that no bus operation was made, not that nothing happened: this same call sends
    // the waiting answer.
    EXPECT_FALSE(port.serveFreeBus());
    EXPECT_EQ(take(1), "7100000\n");
    EXPECT_TRUE(station.operations.empty());
}

TEST_F(ControlPortTest, WithStatusCheckingOffAStaleGetGivesTheLastKnownValueOrNotAvailable) {
    // Without polling no fresh value will come, so the gets don't wait. The old frequency is still
    // given, while the mode, which has no value at all, gives RPRT -11.
    station.state.polling = false;
    station.state.frequencyFresh = station.state.modeFresh = false;
    station.state.modeCode.reset();
    port.received(1, "f\nm\n");
    EXPECT_EQ(take(1), "7030000\nRPRT -11\n");
    EXPECT_TRUE(station.operations.empty());
}

TEST_F(ControlPortTest, ASetIsCarriedOutAtTheFreeBusAndLaterRequestsWaitBehindIt) {
    port.received(1, "F 7074000.000000\nf\n\\chk_vfo\n");
    EXPECT_EQ(take(1), "");  // the get after the set waits, though it could be answered
    // More requests arriving while the set runs queue behind it too.
    station.duringOperation = [&] { port.received(1, "v\n"); };
    // One call carries out the set and then answers what waited behind it, up to the v that
    // arrived while the set was running.
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "RPRT 0\n7074000\n0\nVFOA\n");
    EXPECT_EQ(station.operations, std::vector<std::string>{"tune 7074000"});
}

TEST_F(ControlPortTest, RefusedSetsAnswerTheirCode) {
    // Three sets need three turns at the bus, the refused one included, because the refusal comes
    // from the station's tune and not from the parser.
    port.received(1, "F 9000000000\n+M USB 0\nV VFOB\n");
    ASSERT_TRUE(port.serveFreeBus());
    ASSERT_TRUE(port.serveFreeBus());
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "RPRT -1\nset_mode: USB 0\nRPRT 0\nRPRT 0\n");
    EXPECT_EQ(station.state.vfo, share::Vfo::b);
    port.received(1, "v\n");
    EXPECT_EQ(take(1), "VFOB\n");
}

TEST_F(ControlPortTest, ClientsTakeTurnsAtTheBus) {
    port.received(1, "F 7001000\nF 7002000\n");
    port.received(2, "F 14001000\n");
    ASSERT_TRUE(port.serveFreeBus());
    ASSERT_TRUE(port.serveFreeBus());
    ASSERT_TRUE(port.serveFreeBus());
    // Client 2's only request goes between the two of client 1, although both of those arrived
    // earlier.
    EXPECT_EQ(station.operations,
              (std::vector<std::string>{"tune 7001000", "tune 14001000", "tune 7002000"}));
    EXPECT_EQ(take(1), "RPRT 0\nRPRT 0\n");
    EXPECT_EQ(take(2), "RPRT 0\n");
}

TEST_F(ControlPortTest, AClientGoneDuringItsSetGetsNoAnswerAndTheOthersCarryOn) {
    port.received(1, "F 7074000\n");
    port.received(2, "F 7080000\n");
    station.duringOperation = [&] { port.disconnected(1); };
    ASSERT_TRUE(port.serveFreeBus());
    station.duringOperation = nullptr;
    // count is used and not take, which would add the entry itself. No entry means that send was
    // not called for this client.
    EXPECT_EQ(clients.sent.count(1), 0u);
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(2), "RPRT 0\n");
}

TEST_F(ControlPortTest, QuitAnswersAndClosesAndWhatFollowsIsNotServed) {
    port.received(1, "q\nF 7074000\n");
    EXPECT_EQ(take(1), "RPRT 0\n");
    EXPECT_EQ(clients.closed, std::vector<int>{1});
    // The F on the line after q was dropped, not queued, so no bus work is left.
    EXPECT_FALSE(port.wantsBus());
    port.received(1, "f\n");
    EXPECT_EQ(take(1), "");
}

TEST_F(ControlPortTest, JunkAndOverlongLinesAreAnsweredAsInvalidAndTheSessionGoesOn) {
    port.received(1, std::string(5000, 'x'));
    // Ends the overlong line, then adds a junk line, a blank one and an f. Four lines give three
    // answers, since a blank line gets none.
    port.received(1, "\n\xff\xfe\n\nf\n");
    EXPECT_EQ(take(1), "RPRT -1\nRPRT -1\n7030000\n");
}

TEST_F(ControlPortTest, AClientFarAheadOfItsAnswersIsNotReadUntilTheyCatchUp) {
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "F 7074000\n";
    port.received(1, lines);
    EXPECT_EQ(clients.reading[1], false);
    while (clients.reading[1] == false && port.serveFreeBus()) {
    }
    EXPECT_EQ(clients.reading[1], true);
    // Reading resumes when the queue is down to half its limit, not as soon as it is below it. Of
    // the 100 sets, all but that half have then run.
    EXPECT_EQ(station.operations.size(), 100u - share::ControlPort::queueLimit / 2);
}

TEST_F(ControlPortTest, WhatTheRigCannotDoIsNotAvailable) {
    // All five are answered with no turn at the bus. Switching split off is accepted, as split is
    // already off, while switching it on is not available.
    port.received(1, "T 1\nS 1 VFOB\nS 0 VFOA\nl STRENGTH\n\\set_powerstat 0\n");
    EXPECT_EQ(take(1), "RPRT -11\nRPRT -11\nRPRT 0\nRPRT -11\nRPRT -11\n");
    // In memory mode the answer to v is MEM, whichever VFO the state holds.
    station.state.memoryMode = true;
    port.received(1, "v\n");
    EXPECT_EQ(take(1), "MEM\n");
}

}  // namespace
