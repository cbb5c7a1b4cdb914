// Transmit, split, data modes and the S-meter through the shared port on a rig profile that has
// the newer commands, frames byte for byte; and on the first rig, which has none of them,
// nothing sent. A transmitter keyed by a client is dropped when that client goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "link/transmit.h"
#include "records/records.h"
#include "share/control_port.h"
#include "share/rig_station.h"
#include "shell/command_loop.h"
#include "shell/emergency_key.h"
#include "tests/support/profile_fixture.h"

namespace {

struct TextClients : share::Clients {
    std::map<int, std::string> sent;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

// The fake line carries bytes at 1200 baud's pace: the profile's speed says the same, so the
// link waits for the rig's answers as long as they take.
constexpr const char* ic7300 = "rig = IC-7300\nspeed = 1200\n";

// A rig of the profile table, its simulator answering as that rig does.
struct ClientHarness : ProfileHarness {
    share::RigStation rigStation;
    TextClients clients;
    share::ControlPort port{rigStation, clients};

    explicit ClientHarness(const std::string& ini, const char* simulated)
        : ProfileHarness(ini, simulated) {
        port.connected(1);
        port.connected(2);
    }
    // The client's lines, served at the free bus until nothing waits; the frames they sent.
    std::vector<std::string> ask(int client, const std::string& lines) {
        const std::size_t before = rig.writes.size();
        port.received(client, lines);
        run([&] {
            while (port.serveFreeBus()) {
            }
        });
        const std::vector<std::string> all = frames();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    std::string take(int client) { return std::exchange(clients.sent[client], ""); }
};

TEST(ShareTransmit, AClientKeysTheRigAndItsDisconnectDropsTransmitAtOnce) {
    ClientHarness h(ic7300, "IC-7300");
    EXPECT_EQ(h.ask(1, "T 1\n"), std::vector<std::string>{"FE FE 94 E0 1C 00 01 FD"});
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    EXPECT_TRUE(records::rigState().transmitting);
    h.ask(2, "t\n");
    EXPECT_EQ(h.take(2), "1\n");
    // Another client going changes nothing; the keying one going drops it with no bus turn.
    h.port.disconnected(2);
    EXPECT_EQ(h.frames().back(), "FE FE 94 E0 1C 00 01 FD");
    h.port.disconnected(1);
    EXPECT_EQ(h.frames().back(), "FE FE 94 E0 1C 00 00 FD");
    EXPECT_FALSE(records::rigState().transmitting);
}

TEST(ShareTransmit, TransmitOffAndTheTimeOutSendTheOffFrame) {
    ClientHarness h(std::string(ic7300) + "tx_timeout = 1\n", "IC-7300");
    riglink::installTransmitSafety();
    h.ask(1, "\\set_ptt 1\n");
    EXPECT_EQ(h.ask(1, "\\set_ptt 0\n\\get_ptt\n"),
              std::vector<std::string>{"FE FE 94 E0 1C 00 00 FD"});
    EXPECT_EQ(h.take(1), "RPRT 0\nRPRT 0\n0\n");
    h.ask(1, "T 1\n");
    // The time-out is the transmit machine's, acting in whatever wait the program is in.
    const double until = h.station.clock.now + 1.5;
    h.run([&] {
        while (h.station.clock.now < until) console::idle(until);
    });
    EXPECT_EQ(h.frames().back(), "FE FE 94 E0 1C 00 00 FD");
}

TEST(ShareTransmit, TheFirstRigHasNoWayToKeyAndNothingIsSent) {
    ClientHarness h("", "IC-735");
    EXPECT_TRUE(h.ask(1, "T 1\nt\nS 1 VFOB\nI 7076000\nl STRENGTH\n").empty());
    EXPECT_EQ(h.take(1), "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\n");
    h.port.disconnected(1);
    EXPECT_TRUE(h.frames().empty());
}

TEST(ShareTransmit, DataModesOnARigThatHasThemAndThePlainModeOnOneThatHasNot) {
    ClientHarness h(ic7300, "IC-7300");
    const std::vector<std::string> sent = h.ask(1, "M PKTUSB 0\n");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "FE FE 94 E0 26 00 01 01 FD");
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    h.ask(1, "m\n");
    // The simulated rig keeps FIL1, the widest: 3 kHz in SSB.
    EXPECT_EQ(h.take(1), "PKTUSB\n3000\n");

    ClientHarness first("", "IC-735");
    const std::vector<std::string> plain = first.ask(1, "M PKTLSB 0\n");
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0], "FE FE 04 02 06 00 FD");
}

TEST(ShareTransmit, SplitAndTheTransmitVfoThroughTheNewerCommands) {
    ClientHarness h(ic7300, "IC-7300");
    EXPECT_EQ(h.ask(1, "S 1 VFOB\n"), std::vector<std::string>{"FE FE 94 E0 0F 01 FD"});
    EXPECT_EQ(h.ask(1, "I 7076000\n"),
              std::vector<std::string>{"FE FE 94 E0 25 01 00 60 07 07 00 FD"});
    EXPECT_EQ(h.ask(1, "X PKTUSB 0\n"), std::vector<std::string>{"FE FE 94 E0 26 01 01 01 FD"});
    EXPECT_EQ(h.ask(1, "S 0 VFOA\n"), std::vector<std::string>{"FE FE 94 E0 0F 00 FD"});
    EXPECT_EQ(h.take(1), "RPRT 0\nRPRT 0\nRPRT 0\nRPRT 0\n");
}

// Hamlib's IC-7300 table, not a straight line: S9 at 120, +64 dB at 241.
TEST(ShareTransmit, StrengthIsDecibelsOverS9OnIcomsScale) {
    const struct {
        int reading;
        int decibels;
    } cases[] = {{0, -54}, {20, -42}, {60, -24}, {75, -18},
                 {120, 0}, {180, 32}, {241, 64}, {255, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(share::strengthDecibels(c.reading), c.decibels) << c.reading;
}

}  // namespace

namespace {

// F12 in the middle of the frequency dialogue: transmit off at once, the dialogue unaware.
TEST(EmergencyKey, DropsTransmitInADialogueAndTheDialogueGoesOn) {
    ClientHarness h(ic7300, "IC-7300");
    h.ask(1, "T 1\n");
    int drops = 0;
    shell::EmergencyKeyboard keys(h.station.keyboard, [&] {
        ++drops;
        h.port.dropTransmit();
    });
    console::devices().keyboard = &keys;
    h.station.keyboard.type("71");
    h.station.keyboard.press(std::string(shell::emergencyKey));
    h.station.keyboard.type("00\r");
    ASSERT_TRUE(h.run(commands::enterFrequency));
    console::devices().keyboard = &h.station.keyboard;
    EXPECT_EQ(drops, 1);
    const std::vector<std::string> sent = h.frames();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], "FE FE 94 E0 1C 00 00 FD");           // while the operator typed
    EXPECT_EQ(sent[2], "FE FE 94 E0 05 00 00 10 07 00 FD");  // and then his 7100 kHz
    EXPECT_FALSE(records::rigState().transmitting);
    // The client that keyed going later sends nothing more.
    const std::size_t before = h.rig.writes.size();
    h.port.disconnected(1);
    EXPECT_EQ(h.rig.writes.size(), before);
}

TEST(TransmitBanner, Row19ShowsItFromColumnOneBeforeColumn28WhileTransmitting) {
    ClientHarness h(ic7300, "IC-7300");
    records::rigState().transmitting = true;
    shell::drawStatusLine();
    const std::string row = console::rowText(19);
    EXPECT_EQ(row.substr(0, 20), " ** TRANSMITTING ** ");
    EXPECT_EQ(row.find_last_not_of(' ', 58), 18u);  // nothing else up to the clock
    records::rigState().transmitting = false;
    shell::drawStatusLine();
    EXPECT_EQ(console::rowText(19).substr(0, 27), std::string(27, ' '));
}

}  // namespace

namespace {

// gpredict's Doppler tuning on a rig of five frequency bytes: one F a second, each answered,
// each one frame to the hertz, each confirmed without a banner.
TEST(DopplerTuning, OneSetASecondReachesTheRigToTheHertz) {
    ClientHarness h("rig = IC-9700\n", "IC-9700");
    for (const std::int64_t hertz : {145800123, 145800456, 145800789}) {
        const std::vector<std::string> sent =
            h.ask(1, "F " + std::to_string(hertz) + ".000000\nf\n");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                                [](const std::string& f) { return f.substr(12, 2) == "05"; }),
                  1);
        EXPECT_EQ(h.take(1), "RPRT 0\n" + std::to_string(hertz) + "\n");
        EXPECT_EQ(h.rig.rig.operating().frequencyHz, static_cast<std::uint32_t>(hertz));
        EXPECT_EQ(console::rowText(25).find("REQUESTING"), std::string::npos);
    }
}

}  // namespace

namespace {

// The first rig has no transmit command; with its interface's RTS as the keying line a client
// keys it through the line, no frame sent, and the poll's reopening of the port keeps it keyed.
TEST(LineKeying, RtsOfTheControllerPortKeysTheFirstRigAndItsDisconnectLowersIt) {
    ClientHarness h("ptt = rts\nrts = off\n", "IC-735");
    EXPECT_TRUE(h.ask(1, "T 1\n").empty());
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    ASSERT_FALSE(h.rig.controlLines.empty());
    EXPECT_TRUE(h.rig.controlLines.back().rts);
    EXPECT_TRUE(h.rig.controlLines.back().dtr);  // DTR stays at its level
    // A client's poll reopens the port: the line is raised again on the new line.
    const std::size_t before = h.rig.controlLines.size();
    h.ask(2, "f\n");
    ASSERT_GT(h.rig.controlLines.size(), before);
    EXPECT_TRUE(h.rig.controlLines.back().rts);
    h.port.disconnected(1);
    EXPECT_FALSE(h.rig.controlLines.back().rts);
    EXPECT_FALSE(records::rigState().transmitting);
}

TEST(LineKeying, WithPttNoneNoClientCanKey) {
    ClientHarness h("rig = IC-7300\nspeed = 1200\nptt = none\n", "IC-7300");
    EXPECT_TRUE(h.ask(1, "T 1\n\\set_ptt 1\n").empty());
    EXPECT_EQ(h.take(1), "RPRT -11\nRPRT -11\n");
    EXPECT_FALSE(records::rigState().transmitting);
}

}  // namespace

namespace {

// A keying interface on the other port: its RTS keys, the port opened for that alone and
// closed again when transmit ends, so its line goes back down.
TEST(LineKeying, RtsOfTheOtherPortKeysAndIsLetGo) {
    ClientHarness h("ptt = rts\nptt_port = COM2\n", "IC-735");
    fakes::TerminalEndpoint& keying = h.station.terminalOn(2);
    EXPECT_TRUE(h.ask(1, "T 1\n").empty());
    EXPECT_EQ(h.take(1), "RPRT 0\n");
    ASSERT_FALSE(keying.controlLines.empty());
    EXPECT_TRUE(keying.controlLines.back().rts);
    EXPECT_TRUE(keying.controlLines.back().dtr);
    EXPECT_TRUE(records::rigState().transmitting);
    // No frame: the first rig has no transmit command.
    for (const std::string& frame : h.frames()) EXPECT_EQ(frame.find(" 1C "), std::string::npos);
    h.port.disconnected(1);
    EXPECT_FALSE(keying.controlLines.back().rts);
    EXPECT_FALSE(records::rigState().transmitting);
    // Every open of the keying port held its RTS off.
    for (std::size_t i = 0; i < h.station.ports.opens.size(); ++i) {
        if (h.station.ports.opens[i] != 2) continue;
        EXPECT_FALSE(h.station.ports.setups[i].rts);
    }
}

}  // namespace
