// flrig's port on the real station and a simulated IC-7300, frames byte for byte: the filter
// width set through 1A 03 and read back, a mode past the menu's six, and a keying ended by the
// transmit machine's time-out alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "link/rig_controls.h"
#include "link/transmit.h"
#include "records/records.h"
#include "share/flrig_port.h"
#include "share/rig_station.h"
#include "tests/support/profile_fixture.h"

namespace {

// Gathers all that the port sends, appended per client number, and ignores closes and reading
// pauses. Nothing here empties the text, so the caller must take it out between two calls or
// answers run together.
struct HttpClients : share::Clients {
    std::map<int, std::string> sent;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

// Builds one XML-RPC request. The value goes in as it stands, so a number needs its own tag, as
// "<i4>5</i4>", while bare text counts as a string. An empty value leaves params out altogether.
// Content-Length covers the body only.
std::string post(const std::string& method, const std::string& value = "") {
    const std::string params =
        value.empty() ? "" : "<params><param><value>" + value + "</value></param></params>";
    const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method +
                             "</methodName>" + params + "</methodCall>";
    return "POST /RPC2 HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// Only Outcome::done becomes ok. A refusal, a missing answer and a command the profile lacks all
// reach the port as the same rejection.
share::FilterWidthControl rigWidths() {
    return {riglink::filterWidthsOf, riglink::readFilterWidth, [](std::uint8_t mode, int hertz) {
                return riglink::setFilterWidth(mode, hertz) == riglink::Outcome::done
                           ? share::Reply::ok
                           : share::Reply::rejected;
            }};
}

struct FlrigHarness : ProfileHarness {
    share::RigStation rigStation;
    HttpClients clients;
    // Members are built in the order they are declared, so the station and the clients have to
    // stay above the port that is given them.
    share::FlrigPort port{rigStation, clients, "IC-7300", nullptr, rigWidths()};

    // The extra settings follow complete lines, so each needs its own line end.
    explicit FlrigHarness(const std::string& extra = {})
        : ProfileHarness("rig = IC-7300\nspeed = 1200\n" + extra, "IC-7300") {
        riglink::installTransmitSafety();
        port.connected(1);
    }
    // The call served at the free bus; the frames it sent, and its answer in `answer`.
    std::vector<std::string> call(const std::string& method, const std::string& value = "") {
        // The count of writes is used below as an index into frames(), which holds as long as one
        // write carries one frame.
        const std::size_t before = rig.writes.size();
        port.received(1, post(method, value));
        run([&] {
            while (port.serveFreeBus()) {
            }
        });
        // Taking the text out leaves the client's buffer empty for the next call. What stands
        // before <methodResponse>, the HTTP header, is cut off, and a reply without that tag gives
        // an empty answer.
        const std::string all = std::exchange(clients.sent[1], "");
        const std::size_t at = all.find("<methodResponse>");
        answer = at == std::string::npos ? "" : all.substr(at);
        const std::vector<std::string> sent = frames();
        return {sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()};
    }
    bool answered(const std::string& text) const { return answer.find(text) != std::string::npos; }
    // Advances by the station's virtual clock. The loop looks at the clock again after every idle,
    // so an early return from idle does not shorten the wait.
    void waitFor(double seconds) {
        const double until = station.clock.now + seconds;
        run([&] {
            while (station.clock.now < until) console::idle(until);
        });
    }
    std::string answer;
};

bool contains(const std::vector<std::string>& frames, const std::string& frame) {
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

TEST(FlrigStation, TheFilterWidthIsSetThroughTheRigsOwnCommandAndReadBack) {
    FlrigHarness h;
    h.call("rig.get_mode");
    // 1850 Hz: the wider of 1800 and 1900, index 23.
    const auto sent = h.call("rig.set_bandwidth", "<i4>1850</i4>");
    // The index travels as BCD: 23 is sent as the byte 23, not as 17 hex.
    EXPECT_TRUE(contains(sent, "FE FE 94 E0 1A 03 23 FD")) << ::testing::PrintToString(sent);
    EXPECT_TRUE(contains(sent, "FE FE 94 E0 1A 03 FD"));  // read back
    EXPECT_TRUE(h.answered("<value></value>")) << h.answer;
    EXPECT_EQ(h.rig.rig.state.vfo[0].widthHz, 1900);
    h.call("rig.get_bw");
    EXPECT_TRUE(h.answered("<value>1900</value>")) << h.answer;
    // set_bw's index into get_bws: 5 is 300 Hz.
    EXPECT_TRUE(contains(h.call("rig.set_bw", "<i4>5</i4>"), "FE FE 94 E0 1A 03 05 FD"));
    h.call("rig.get_bw");
    EXPECT_TRUE(h.answered("<value>300</value>")) << h.answer;
}

TEST(FlrigStation, AModePastTheMenusSixGoesToTheRig) {
    FlrigHarness h;
    const auto sent = h.call("rig.set_mode", "CW-R");
    ASSERT_FALSE(sent.empty());
    // Twenty characters are the first seven bytes: 26 sets a mode, 00 means the selected VFO, 07
    // is CW-R. Whatever bytes follow are left uncompared.
    EXPECT_EQ(sent[0].substr(0, 20), "FE FE 94 E0 26 00 07");
    EXPECT_TRUE(h.answered("<i4>1</i4>")) << h.answer;
    h.call("rig.get_mode");
    EXPECT_TRUE(h.answered("<value>CW-R</value>")) << h.answer;
}

// The port keeps no alarm of its own: the transmit machine's deadline unkeys, once.
TEST(FlrigStation, AKeyingIsEndedByTheTransmitMachinesTimeOut) {
    FlrigHarness h("tx_timeout = 2\n");
    EXPECT_TRUE(contains(h.call("rig.set_ptt", "<i4>1</i4>"), "FE FE 94 E0 1C 00 01 FD"));
    EXPECT_TRUE(h.port.keyed());
    // Two waits of 1.5 s straddle the 2 s limit: at 1.5 s the rig must still transmit, at 3 s it
    // must have stopped.
    h.waitFor(1.5);
    EXPECT_TRUE(h.rig.rig.state.transmitting);
    h.waitFor(1.5);
    EXPECT_FALSE(h.rig.rig.state.transmitting);
    EXPECT_EQ(riglink::transmitState(), riglink::TransmitState::off);
    EXPECT_FALSE(h.port.keyed());
    // Takes the frames of the whole run, so a second off frame from anywhere, the port included,
    // would make the count 2.
    const auto all = h.frames();
    EXPECT_EQ(std::count(all.begin(), all.end(), std::string("FE FE 94 E0 1C 00 00 FD")), 1);
    h.call("rig.get_ptt");
    EXPECT_TRUE(h.answered("<i4>0</i4>")) << h.answer;
}

}  // namespace
