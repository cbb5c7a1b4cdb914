// The status poll and the link over a port served on the network: the answer windows grown by
// the line's round trip, a link that hears nothing, and a line that comes back after a drop.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "link/transmit.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "share/control_port.h"
#include "share/rig_station.h"
#include "tests/support/fakes.h"
#include "tests/support/profile_fixture.h"

namespace {

using fakes::hex;

class NetworkLineTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);

    void SetUp() override {
        station.writeStationFiles();
        records::loadSettings();
        console::setWindow(19, 25);
        riglink::openControllerPort();
        riglink::receiveOff(1);
    }
    void overTheNetwork(double oneWay, double measured) {
        rig.oneWayDelay = oneWay;
        rig.lineStatus = {true, false, 0, measured};
    }
};

TEST_F(NetworkLineTest, EveryPollIsConfirmedOverALongRoundTripWithEchoOrWithout) {
    // 50 ms each way on top of the 1200-baud line: the echo alone comes back after the
    // operator's 0.1 s question pause has ended.
    overTheNetwork(0.05, 0.12);
    struct Tuning {
        std::uint32_t hertz;
        std::uint8_t mode;
        const char* frequency;
        const char* modeText;
    };
    const std::vector<Tuning> tunings{{7040000, 0x03, " 7040 KHz", "CW  "},
                                      {14255000, 0x01, " 14255 KHz", "USB "},
                                      {3650000, 0x00, " 3650 KHz", "LSB "},
                                      {28500000, 0x02, " 28500 KHz", "AM  "}};
    for (bool echo : {true, false}) {
        rig.rig.options.echo = echo;
        for (const Tuning& t : tunings) {
            rig.rig.state.vfo[0] = {t.hertz, t.mode, true};
            riglink::requestStatus();
            EXPECT_EQ(records::statusLine().vfoText, t.frequency) << echo;
            EXPECT_EQ(records::statusLine().modeText, t.modeText) << echo;
            EXPECT_EQ(records::rigState().current.frequencyHz, t.hertz) << echo;
        }
    }
}

TEST_F(NetworkLineTest, ALinkThatHearsNothingShowsNoneNeverTheLastAnswer) {
    overTheNetwork(0.01, 0.05);
    rig.rig.state.vfo[0] = {7040000, 0x03, true};
    riglink::requestStatus();
    ASSERT_EQ(records::statusLine().vfoText, " 7040 KHz");
    const double confirmed = records::rigState().current.frequencyConfirmedAt;
    // The link stops forwarding: not even the echo comes back.
    rig.rig.options.silent = true;
    rig.rig.options.echo = false;
    station.clock.now += 5;
    riglink::requestStatus();
    EXPECT_EQ(records::statusLine().vfoText, " NONE");
    EXPECT_EQ(records::statusLine().modeText, " NONE");
    EXPECT_EQ(records::rigState().current.frequencyConfirmedAt, confirmed);
}

TEST_F(NetworkLineTest, ALineBackAfterADropRunsItsHandlerFirstAndAsksForAPollOnce) {
    overTheNetwork(0, 0.05);
    std::vector<std::string> order;
    riglink::setReconnectHandler([&] {
        order.push_back("handler");
        const std::vector<std::uint8_t> first{0xFE, 0xFE, 0x04, 0x02, 0x1C, 0x00, 0x00, 0xFD};
        riglink::writeRaw(first);
    });
    rig.lineStatus.reconnecting = true;
    EXPECT_TRUE(riglink::reconnecting());
    riglink::pollReceive();
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(riglink::takeReconnected());
    rig.writes.clear();
    // Back: the next write finds it, and the handler's bytes go out before its own.
    rig.lineStatus = {true, false, 1, 0.05};
    EXPECT_FALSE(riglink::reconnecting());
    const std::vector<std::uint8_t> frame{0xFE, 0xFE, 0x04, 0x02, 0x03, 0xFD};
    riglink::writeRaw(frame);
    ASSERT_EQ(order.size(), 1u);
    ASSERT_EQ(rig.writes.size(), 2u);
    EXPECT_EQ(hex(rig.writes[0].bytes), "FE FE 04 02 1C 00 00 FD");
    EXPECT_EQ(hex(rig.writes[1].bytes), "FE FE 04 02 03 FD");
    EXPECT_TRUE(riglink::takeReconnected());
    EXPECT_FALSE(riglink::takeReconnected());
    riglink::pollReceive();
    EXPECT_EQ(order.size(), 1u);
}

struct TextClients : share::Clients {
    std::map<int, std::string> sent;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

// The IC-7300 profile (it has 1C 00 and acknowledges) on a 1200-baud fake line.
struct NetworkRig : ProfileHarness {
    NetworkRig() : ProfileHarness("rig = IC-7300\nspeed = 1200\n", "IC-7300") {
        rig.lineStatus = {true, false, 0, 0.05};
    }
};

TEST(NetworkLineTransmit, ARigLeftKeyedAcrossADropHearsTheOffFrameFirst) {
    NetworkRig h;
    riglink::installTransmitSafety();
    h.run([] { EXPECT_EQ(riglink::keyTransmit(), riglink::Outcome::done); });
    ASSERT_TRUE(records::rigState().transmitting);
    h.rig.lineStatus.reconnecting = true;
    h.rig.writes.clear();
    h.rig.lineStatus = {true, false, 1, 0.05};
    h.run([] { riglink::requestStatus(); });
    const std::vector<std::string> frames = h.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), "FE FE 94 E0 1C 00 00 FD");
    // Off once the rig's word on it is in: the safety tick has it within the second.
    h.run([] { riglink::pauseSeconds(1.5); });
    EXPECT_FALSE(records::rigState().transmitting);
}

TEST(NetworkLineShare, WhileTheRigsPortReconnectsClientsHearMinusFiveAndNothingGoesOut) {
    NetworkRig h;
    share::RigStation station;
    TextClients clients;
    share::ControlPort port{station, clients};
    port.connected(1);
    h.rig.lineStatus.reconnecting = true;
    h.station.clock.now += 5;  // the state is stale: a get needs the rig
    h.rig.writes.clear();
    for (const char* request : {"F 7074000\n", "M USB 0\n", "f\n", "T 1\n"}) {
        port.received(1, request);
        h.run([&] {
            while (port.serveFreeBus()) {
            }
        });
        EXPECT_EQ(std::exchange(clients.sent[1], ""), "RPRT -5\n") << request;
    }
    EXPECT_EQ(h.frames(), std::vector<std::string>{});
    EXPECT_FALSE(records::rigState().transmitting);
}

}  // namespace
