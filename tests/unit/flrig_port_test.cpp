// flrig's port on a fake station: what is answered at once and what waits for the free bus, in
// order per connection; VFO B through the rig's own commands; sets answered as flrig does and
// confirmed after; a transmit call that waited too long for the bus refused; faults as flrig gives
// them.
#include "share/flrig_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "civ/rig_profiles.h"
#include "records/records.h"
#include "tests/support/fakes.h"

namespace {

using share::Reply;

struct RigStation : share::Station {
    share::RigView view() const override { return state; }
    share::RigFacts facts() const override { return {}; }
    Reply tune(std::int64_t hertz) override {
        operations.push_back("tune " + std::to_string(hertz));
        state.frequencyHz = hertz;
        return Reply::ok;
    }
    Reply setMode(std::uint8_t code) override {
        operations.push_back("mode " + std::to_string(code));
        return Reply::ok;
    }
    Reply setProtocolMode(share::ProtocolMode m) override {
        operations.push_back("mode " + std::to_string(m.code) + (m.data ? " data" : ""));
        state.modeCode = m.code;
        state.dataMode = m.data;
        return Reply::ok;
    }
    Reply selectVfo(share::Vfo) override { return Reply::ok; }
    void poll() override {
        operations.push_back("poll");
        state.frequencyFresh = state.modeFresh = true;
        // What arrives while the bus works: the program's event loop runs in its pauses.
        if (duringPoll) std::exchange(duringPoll, nullptr)();
    }
    std::function<void()> duringPoll;
    void confirm() override { operations.push_back("confirm"); }
    share::Abilities abilities() const override { return {true, true, true}; }
    Reply setTransmit(bool on) override {
        operations.push_back(on ? "key" : "unkey");
        state.transmitting = on;
        return Reply::ok;
    }
    void dropTransmit() override {
        operations.push_back("drop");
        state.transmitting = false;
    }
    std::optional<std::int64_t> splitFrequency() override {
        operations.push_back("read other VFO");
        return 7010000;
    }
    Reply setSplitFrequency(std::int64_t hertz) override {
        operations.push_back("other VFO " + std::to_string(hertz));
        return Reply::ok;
    }
    share::RigView state{14250000, true, 0x01, true};
    std::vector<std::string> operations;
};

struct Connections : share::Clients {
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    // As the socket server does when the answer went out at once: the client is gone before
    // this returns.
    void closeAfterSending(int client) override {
        closed.push_back(client);
        if (gone) gone(client);
    }
    std::function<void(int)> gone;
    void setReading(int, bool) override {}
    std::map<int, std::string> sent;
    std::vector<int> closed;
};

std::string post(const std::string& method, const std::string& params = "") {
    const std::string body = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>" + method +
                             "</methodName>\r\n" + params + "</methodCall>\r\n";
    return "POST /RPC2 HTTP/1.1\r\nContent-type: text/xml\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string param(const std::string& typed) {
    return "<params><param><value>" + typed + "</value></param></params>";
}

class FlrigPortTest : public ::testing::Test {
  protected:
    fakes::FakeStation devices;  // the virtual clock
    RigStation station;
    Connections connections;
    share::FlrigPort port{station, connections, "IC-7300"};

    void SetUp() override {
        records::rigProfile() = civ::firstRig;
        connections.gone = [this](int client) { port.disconnected(client); };
        port.connected(1);
        port.connected(2);
    }
    // The values of the answers sent to a connection since last asked, one per response.
    std::vector<std::string> answers(int client) {
        std::string all = std::exchange(connections.sent[client], "");
        std::vector<std::string> out;
        std::size_t at = 0;
        while ((at = all.find("<methodResponse>", at)) != std::string::npos) {
            const std::size_t end = all.find("</methodResponse>", at);
            std::string body = all.substr(at, end - at);
            const std::size_t v = body.find("<value>");
            const std::size_t fault = body.find("<fault>");
            out.push_back((fault != std::string::npos ? "fault " : "") +
                          body.substr(v, body.rfind("</value>") + 8 - v));
            at = end;
        }
        return out;
    }
};

TEST_F(FlrigPortTest, FreshGetsAtOnceStaleOnesAfterAPollInOrder) {
    port.received(1, post("rig.get_vfo") + post("rig.get_ptt") + post("rig.get_AB") +
                         post("rig.get_modeA") + post("rig.get_split"));
    EXPECT_EQ(answers(1),
              (std::vector<std::string>{"<value>14250000</value>", "<value><i4>0</i4></value>",
                                        "<value>A</value>", "<value>USB</value>",
                                        "<value><i4>0</i4></value>"}));
    EXPECT_TRUE(station.operations.empty());
    // Stale: the get waits for the bus, and the fresh one behind it waits its turn.
    station.state.frequencyFresh = false;
    port.received(1, post("rig.get_vfoA") + post("main.get_version"));
    EXPECT_TRUE(answers(1).empty());
    EXPECT_TRUE(port.wantsBus());
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(station.operations, std::vector<std::string>{"poll"});
    EXPECT_EQ(answers(1),
              (std::vector<std::string>{"<value>14250000</value>", "<value>1.4.7</value>"}));
}

TEST_F(FlrigPortTest, ACallArrivingWhileTheBusWorksIsAnsweredAfterTheOneBeforeIt) {
    station.state.frequencyFresh = false;
    port.received(1, post("rig.get_vfo"));
    station.duringPoll = [this] { port.received(1, post("rig.get_ptt")); };
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(answers(1),
              (std::vector<std::string>{"<value>14250000</value>", "<value><i4>0</i4></value>"}));
    // A connection gone while its call was on the bus is simply not answered.
    station.state.frequencyFresh = false;
    port.received(2, post("rig.get_vfo"));
    station.duringPoll = [this] { port.disconnected(2); };
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_TRUE(answers(2).empty());
}

TEST_F(FlrigPortTest, VfoBIsTheRigsOwnAndSetsAreConfirmedAfterTheirAnswer) {
    port.received(1, post("rig.get_vfoB") +
                         post("rig.set_vfoA", param("<double>7074000</double>")) +
                         post("rig.set_vfoB", param("<double>7076000</double>")) +
                         post("rig.set_mode", param("LSB")));
    EXPECT_TRUE(answers(1).empty());
    while (port.serveFreeBus()) {
    }
    EXPECT_EQ(answers(1),
              (std::vector<std::string>{"<value>7010000</value>", "<value></value>",
                                        "<value></value>", "<value><i4>1</i4></value>"}));
    EXPECT_EQ(station.operations,
              (std::vector<std::string>{"read other VFO", "tune 7074000", "other VFO 7076000",
                                        "mode 0", "confirm"}));
    // On VFO B the names swap: A is the other one.
    station.state.vfo = share::Vfo::b;
    station.operations.clear();
    port.received(2, post("rig.get_vfoB") + post("rig.get_AB"));
    EXPECT_EQ(answers(2), (std::vector<std::string>{"<value>7074000</value>", "<value>B</value>"}));
    port.received(2, post("rig.get_vfoA"));
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(station.operations, std::vector<std::string>{"read other VFO"});
}

TEST_F(FlrigPortTest, FaultsAsFlrigGivesThem) {
    const struct {
        std::string request;
        std::string answer;
    } cases[] = {
        {post("rig.frobnicate"),
         "fault <value><struct><member><name>faultCode</name><value><i4>"
         "-1</i4></value></member><member><name>faultString</name>"
         "<value>rig.frobnicate: unknown method name</value>"},
        {post("rig.set_mode", param("PKT")), "fault"},
        {post("rig.set_mode", param("USB-D")), "fault"},  // the first rig has no data mode
        {post("rig.set_vfoA", param("<string>abc</string>")), "fault"},
        {post("rig.cat_string", param("FEFE04E01C0001FD")), "fault"},
        {post("rig.set_bwA", param("<i4>500</i4>")), "fault"},
    };
    for (const auto& c : cases) {
        port.received(1, c.request);
        const auto got = answers(1);
        ASSERT_EQ(got.size(), 1U) << c.request;
        EXPECT_EQ(got[0].substr(0, c.answer.size()), c.answer) << c.request;
    }
    EXPECT_TRUE(station.operations.empty());
    EXPECT_FALSE(port.wantsBus());
}

TEST_F(FlrigPortTest, TransmitIsNeverKeyedLateAndTheKeyingFollowsTheStation) {
    port.received(1, post("rig.set_ptt", param("<i4>1</i4>")));
    devices.clock.now += 1.5;  // the bus was busy for longer than keying may wait
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(answers(1)[0].substr(0, 5), "fault");
    EXPECT_TRUE(station.operations.empty());
    port.received(1, post("rig.set_ptt", param("<i4>1</i4>")));
    EXPECT_TRUE(port.serveFreeBus());
    EXPECT_EQ(answers(1), std::vector<std::string>{"<value></value>"});
    EXPECT_TRUE(port.keyed());
    port.received(2, post("rig.get_ptt"));
    EXPECT_EQ(answers(2), std::vector<std::string>{"<value><i4>1</i4></value>"});
    // Ended elsewhere (the machine's time-out): the port keyed nothing any more.
    station.state.transmitting = false;
    EXPECT_FALSE(port.keyed());
    port.received(2, post("rig.get_ptt"));
    EXPECT_EQ(answers(2), std::vector<std::string>{"<value><i4>0</i4></value>"});
    // Off needs no bus.
    port.received(1, post("rig.set_ptt", param("<i4>0</i4>")));
    EXPECT_EQ(answers(1), std::vector<std::string>{"<value></value>"});
    EXPECT_EQ(station.operations, (std::vector<std::string>{"key", "drop"}));
}

// A rig that sets its filter width: flrig's set_bw takes an index into get_bws, set_bandwidth
// hertz; either sets the nearest width and reads back what the rig took.
TEST_F(FlrigPortTest, TheFilterWidthIsSetToTheNearestAndReadBack) {
    int rigWidth = 3000;
    std::vector<std::string> sets;
    std::optional<int> kept;  // a rig that keeps this width whatever it is told
    share::FilterWidthControl filter{
        [](std::uint8_t) { return std::vector<int>{50, 100, 500, 1800, 1900, 3000, 3600}; },
        [&](std::uint8_t) -> std::optional<int> { return rigWidth; },
        [&](std::uint8_t mode, int hertz) {
            sets.push_back(std::to_string(mode) + " " + std::to_string(hertz));
            rigWidth = kept.value_or(hertz);
            return Reply::ok;
        }};
    share::FlrigPort widths{station, connections, "IC-7300", nullptr, filter};
    widths.connected(3);
    const auto call = [&](const std::string& request) {
        widths.received(3, request);
        while (widths.serveFreeBus()) {
        }
        const auto got = answers(3);
        return got.empty() ? std::string() : got[0];
    };
    EXPECT_EQ(call(post("rig.get_bw")),
              "<value><array><data><value>3000</value><value></value></data></array></value>");
    EXPECT_NE(call(post("rig.get_bws"))
                  .find("<value>Bandwidth</value><value>50</value><value>100</value>"),
              std::string::npos);
    const struct {
        std::string method;
        std::string value;
        std::string sent;  // mode and width; empty: nothing set
    } cases[] = {
        {"rig.set_bw", "<i4>2</i4>", "1 500"},             // an index
        {"rig.set_bw", "<i4>1850</i4>", "1 1900"},         // hertz: the wider of two as near
        {"rig.set_bandwidth", "<i4>3</i4>", "1 50"},       // always hertz
        {"rig.set_bandwidth", "<i4>9999</i4>", "1 3600"},  // the widest
        {"rig.set_bwA", "<double>3000</double>", "1 3000"},
        {"rig.set_bwB", "<i4>500</i4>", ""},  // the other VFO's filter is not the one set
    };
    for (const auto& c : cases) {
        sets.clear();
        const std::string got = call(post(c.method, param(c.value)));
        if (c.sent.empty()) {
            EXPECT_EQ(got.substr(0, 5), "fault") << c.method << c.value;
            EXPECT_TRUE(sets.empty()) << c.method << c.value;
        } else {
            EXPECT_EQ(got, "<value></value>") << c.method << c.value;
            EXPECT_EQ(sets, std::vector<std::string>{c.sent}) << c.method << c.value;
        }
    }
    EXPECT_EQ(call(post("rig.get_bw")).substr(0, 39), "<value><array><data><value>3000</value>");
    // A rig that kept another width: the set is a fault, and get_bw says what the rig has.
    kept = 1800;
    EXPECT_EQ(call(post("rig.set_bandwidth", param("<i4>500</i4>"))).substr(0, 5), "fault");
    EXPECT_EQ(call(post("rig.get_bw")).substr(0, 39), "<value><array><data><value>1800</value>");
}

// Beyond the menu's six, a mode the rig has is set by the name get_modes gives it.
TEST_F(FlrigPortTest, SetModeTakesEveryModeOfTheRig) {
    records::rigProfile() = *civ::findRigProfile("IC-7300");
    port.received(1, post("rig.set_mode", param("CW-R")) + post("rig.set_mode", param("RTTY-R")) +
                         post("rig.set_mode", param("USB-D")) + post("rig.set_mode", param("PSK")));
    while (port.serveFreeBus()) {
    }
    const auto got = answers(1);
    ASSERT_EQ(got.size(), 4U);
    EXPECT_EQ(got[0], "<value><i4>1</i4></value>");
    EXPECT_EQ(got[3].substr(0, 5), "fault");  // not a mode of this rig
    EXPECT_EQ(station.operations,
              (std::vector<std::string>{"mode 7", "mode 8", "mode 1 data", "confirm"}));
    port.received(1, post("rig.get_mode"));
    EXPECT_EQ(answers(1), std::vector<std::string>{"<value>USB-D</value>"});
}

TEST_F(FlrigPortTest, AClosingRequestAndABrokenOneCloseTheConnection) {
    port.received(1, "POST /RPC2 HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
    EXPECT_NE(connections.sent[1].find("faultString"), std::string::npos);
    EXPECT_EQ(connections.closed, std::vector<int>{1});
    port.received(2, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(connections.sent[2].substr(0, 12), "HTTP/1.1 405");
    EXPECT_EQ(connections.closed, (std::vector<int>{1, 2}));
}

}  // namespace
