// The shared control port's sessions against a station that confirms its sets and can key,
// split and read its meter: answers in time and in order, sets not sent twice, one answer per
// line that is no command, and a transmitter that is never left keyed by a client.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "share/control_port.h"

namespace {

using share::Reply;

// Each set changes state at once and logs itself in operations, so a test can check what reached
// the rig and in what order. Selecting a VFO and reading the split or the meter leave no entry.
struct KeyingStation : share::Station {
    share::RigView state{7030000, true, 0x01, true, share::Vfo::a, false, true};
    share::Abilities can{true, true, true};
    std::vector<std::string> operations;
    std::function<void()> duringConfirm;  // runs while the confirming poll is out

    share::RigView view() const override { return state; }
    share::RigFacts facts() const override { return {100000, 29999990, 1000}; }
    share::Abilities abilities() const override { return can; }
    Reply tune(std::int64_t hertz) override {
        operations.push_back("tune " + std::to_string(hertz));
        state.frequencyHz = hertz;
        return Reply::ok;
    }
    Reply setMode(std::uint8_t code) override {
        operations.push_back("mode " + std::to_string(code));
        state.modeCode = code;
        return Reply::ok;
    }
    Reply setProtocolMode(share::ProtocolMode mode) override {
        operations.push_back("mode " + std::to_string(mode.code) + (mode.data ? " data" : ""));
        state.modeCode = mode.code;
        state.dataMode = mode.data;
        return Reply::ok;
    }
    Reply selectVfo(share::Vfo) override { return Reply::ok; }
    void poll() override { operations.push_back("poll"); }
    // The log entry comes before the hook runs, so whatever the hook makes the port do follows
    // "confirm" in operations. The hook is tested first because calling an empty std::function
    // throws.
    void confirm() override {
        operations.push_back("confirm");
        if (duringConfirm) duringConfirm();
    }
    // Switching off through here logs "transmit?", while dropTransmit logs "receive", so the log
    // shows which way the transmitter was released.
    Reply setTransmit(bool on) override {
        operations.push_back(on ? "transmit" : "transmit?");
        state.transmitting = on;
        return Reply::ok;
    }
    void dropTransmit() override {
        operations.push_back("receive");
        state.transmitting = false;
    }
    Reply setSplit(bool on) override {
        operations.push_back(on ? "split on" : "split off");
        state.split = on;
        return Reply::ok;
    }
    // Only logged: splitFrequency answers 7076000 whatever was set, which is also the value the
    // split test sends.
    Reply setSplitFrequency(std::int64_t hertz) override {
        operations.push_back("tx " + std::to_string(hertz));
        return Reply::ok;
    }
    std::optional<std::int64_t> splitFrequency() override { return 7076000; }
    std::optional<share::ProtocolMode> splitMode() override { return share::ProtocolMode{1, true}; }
    std::optional<int> strength() override { return -12; }
};

// Gathers what the port sends, per client, and ignores requests to close a client or pause its
// reading.
struct TextClients : share::Clients {
    std::map<int, std::string> sent;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

class SessionsTest : public ::testing::Test {
  protected:
    KeyingStation station;
    TextClients clients;
    // Built from station and clients, so it has to be declared after them: members are constructed
    // in declaration order.
    share::ControlPort port{station, clients};

    void SetUp() override {
        port.connected(1);
        port.connected(2);
    }
    // Empties the client's text as it returns it, so each expectation sees only what was sent
    // since the last take.
    std::string take(int client) { return std::exchange(clients.sent[client], ""); }
};

TEST_F(SessionsTest, ASetIsAnsweredBeforeItsConfirmingPollAndWhatFollowsFromTheStateItLeft) {
    std::string answeredBeforeConfirm;
    station.duringConfirm = [&] {
        answeredBeforeConfirm = clients.sent[1];
        // While the rig confirms, the client asks again and repeats its set as Hamlib does
        // after a time-out: answered at once, and the frame is not sent again.
        port.received(1, "f\nF 7074000\n+m\n");
    };
    // Receiving the line only queues the set; the tune, its answer and the confirm come with
    // serveFreeBus, and the hook runs inside that call.
    port.received(1, "F 7074000\n");
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(answeredBeforeConfirm, "RPRT 0\n");
    // The first RPRT 0 belongs to the set; then come the get, the repeated set and the extended
    // +m, which adds labels and its own closing RPRT 0.
    EXPECT_EQ(take(1), "RPRT 0\n7074000\nRPRT 0\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n");
    EXPECT_EQ(station.operations, (std::vector<std::string>{"tune 7074000", "confirm"}));
    // Once confirmed, the same set is the client's to send again.
    port.received(1, "F 7074000\n");
    // With the hook still in place, the second confirm would feed its three lines in again. The
    // first round left two operations, so four show that the set went out again.
    station.duringConfirm = nullptr;
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(station.operations.size(), 4u);
}

TEST_F(SessionsTest, AnotherSetDuringTheConfirmWaitsForTheBus) {
    // 7080000 differs from the set being confirmed, so it is no repeat and needs the bus. The f
    // behind it waits too, and so reads 7080000 and not 7074000.
    station.duringConfirm = [&] { port.received(1, "F 7080000\nf\n"); };
    port.received(1, "F 7074000\n");
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "RPRT 0\n");
    station.duringConfirm = nullptr;
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "RPRT 0\n7080000\n");
}

TEST_F(SessionsTest, EveryLineThatIsNoCommandGetsOneAnswer) {
    // The NUL line is built by count because a literal would end at its first NUL. "kk" and
    // "f\x01" get one answer for the whole line, not one per character.
    for (const std::string& line : std::vector<std::string>{
             "@", "!", "~", "%", std::string(5, '\0'), "zzz", "kk", "f\x01", "\x7f"}) {
        port.received(1, line + "\n");
        EXPECT_EQ(take(1), "RPRT -1\n") << line;
    }
    // Two known letters on one line run as two commands, f and then m, and the blank line gets no
    // answer.
    port.received(1, "fm\n\n");
    EXPECT_EQ(take(1), "7030000\nUSB\n2400\n");
}

TEST_F(SessionsTest, WithStatusCheckingOffGetsAnswerTheLastKnownState) {
    station.state.polling = false;
    station.state.frequencyFresh = station.state.modeFresh = false;
    // Both gets are answered within received, without serveFreeBus, although neither value is
    // fresh.
    port.received(1, "f\nm\n");
    EXPECT_EQ(take(1), "7030000\nUSB\n2400\n");
    EXPECT_TRUE(station.operations.empty());
}

TEST_F(SessionsTest, AnEmptyMemoryChannelAnswersFrequencyZeroAsRigctldDoes) {
    station.state.memoryMode = true;
    station.state.frequencyFresh = false;  // the poll brings no frequency
    port.received(1, "f\n");
    // The get waits for a poll, which here is only logged. The frequency stays stale, and in
    // memory mode that reads as 0 instead of the old 7030000.
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "0\n");
}

TEST_F(SessionsTest, TransmitIsDroppedWhenTheKeyingClientGoesAndNotWhenAnotherDoes) {
    port.received(1, "T 1\n");
    ASSERT_TRUE(port.serveFreeBus());
    EXPECT_EQ(take(1), "RPRT 0\n");
    // Client 2 reads the shared transmitter state, so it sees the keying of client 1 without a
    // turn on the bus.
    port.received(2, "t\n");
    EXPECT_EQ(take(2), "1\n");
    port.disconnected(2);
    EXPECT_EQ(station.operations, std::vector<std::string>{"transmit"});
    port.disconnected(1);
    EXPECT_EQ(station.operations, (std::vector<std::string>{"transmit", "receive"}));
}

// The time-out is the transmit machine's (TransmitMachine.EveryKeyingEndsAtTheOneTimeOut).
TEST_F(SessionsTest, TransmitOffNeverWaitsForTheBus) {
    port.received(1, "T 1\n");
    ASSERT_TRUE(port.serveFreeBus());
    // No serveFreeBus follows, so the off is carried out within received. The first RPRT 0
    // expected below is still the answer to T 1.
    port.received(1, "\\set_ptt 0\n\\get_ptt\n");
    EXPECT_EQ(take(1), "RPRT 0\nRPRT 0\n0\n");
    EXPECT_FALSE(port.wantsBus());
}

TEST_F(SessionsTest, WithoutAWayToKeyNothingIsSent) {
    station.can.transmit = false;
    // Switching off and reading are refused like keying, in short and long form, and nothing is
    // queued for the bus.
    port.received(1, "T 1\nT 0\nt\n\\set_ptt 1\n");
    EXPECT_EQ(take(1), "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\n");
    EXPECT_FALSE(port.wantsBus());
    EXPECT_TRUE(station.operations.empty());
}

TEST_F(SessionsTest, SplitDataModesAndTheMeterWhereTheRigHasThem) {
    port.received(1, "S 1 VFOB\nI 7076000\ni\nx\nM PKTUSB 0\nm\nl STRENGTH\ns\n");
    // One call need not finish the queue, so the loop runs until serveFreeBus reports nothing more
    // to do.
    while (port.serveFreeBus()) {
    }
    EXPECT_EQ(take(1),
              "RPRT 0\nRPRT 0\n7076000\nPKTUSB\n2400\nRPRT 0\nPKTUSB\n2400\n-12\n1\nVFOB\n");
    // The sets keep the order they were sent in, and the only confirm follows the mode set; the
    // split sets bring none.
    EXPECT_EQ(station.operations,
              (std::vector<std::string>{"split on", "tx 7076000", "mode 1 data", "confirm"}));
    port.received(1, "+i\n+l STRENGTH\n");
    while (port.serveFreeBus()) {
    }
    EXPECT_EQ(take(1),
              "get_split_freq:\nTX Frequency: 7076000\nRPRT 0\n"
              "get_level: STRENGTH\n-12\nRPRT 0\n");
}

TEST_F(SessionsTest, WhatTheRigLacksIsNotAvailableAndNothingIsGuessed) {
    // With no abilities, each of the seven lines is refused at once, sets and reads alike, instead
    // of being answered from the station's fixed values.
    station.can = {};
    port.received(1, "S 1 VFOB\nI 7076000\ni\nX USB 0\nx\nl STRENGTH\nl SWR\n");
    EXPECT_EQ(take(1), "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\n");
    EXPECT_FALSE(port.wantsBus());
}

}  // namespace
