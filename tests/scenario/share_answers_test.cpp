// What a client reads from the shared port on the newer rigs: only what the rig confirmed, the
// split and passband the rig has, the dump of what is served, the meters, levels, RIT and CW,
// gpredict's VFO forms, rigctld's long commands, and an answer in time while the bus is taken.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "share/control_port.h"
#include "share/rig_station.h"
#include "tests/support/profile_fixture.h"

namespace {

struct TextClients : share::Clients {
    std::map<int, std::string> sent;
    std::optional<double> requestsDue;
    void send(int client, std::string_view bytes) override { sent[client] += bytes; }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
    void wakeForRequests(std::optional<double> seconds) override { requestsDue = seconds; }
};

struct Client : ProfileHarness {
    share::RigStation rigStation;
    TextClients clients;
    share::ControlPort port{rigStation, clients};

    Client(const std::string& ini, const char* simulated, std::uint32_t startHz = 14250000)
        : ProfileHarness(ini, simulated, startHz) {
        port.connected(1);
    }
    // The lines served at a free bus until nothing waits; the frames they sent.
    std::vector<std::string> ask(const std::string& lines) {
        const std::size_t before = rig.writes.size();
        port.received(1, lines);
        run([&] {
            while (port.serveFreeBus()) {
            }
        });
        const std::vector<std::string> all = frames();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    std::string take() { return std::exchange(clients.sent[1], ""); }
    void wait(double seconds) {
        run([&] { riglink::pauseSeconds(seconds); });
    }
};

// The fake line carries bytes at 1200 baud's pace: the profile's speed says the same.
constexpr const char* ic7300 = "rig = IC-7300\nspeed = 1200\n";

TEST(ShareAnswers, ASetTheSilentRigNeverTookIsATimeOutAndTheStateKeepsTheRigsWord) {
    Client c(ic7300, "IC-7300");
    c.ask("f\n");
    EXPECT_EQ(c.take(), "14250000\n");
    c.rig.rig.options.silent = true;
    c.wait(1.5);
    // Out before its confirmation fails; then every get says it cannot tell.
    c.ask("F 7100000\n");
    EXPECT_EQ(c.take(), "RPRT 0\n");
    EXPECT_EQ(records::rigState().current.frequencyHz, 14250000);
    c.ask("f\nm\n");
    EXPECT_EQ(c.take(), "RPRT -5\nRPRT -5\n");
    // Silent for over 2 s: the next set waits for its confirmation and says it failed.
    c.wait(2.5);
    c.ask("F 7050000\n");
    EXPECT_EQ(c.take(), "RPRT -5\n");
    EXPECT_EQ(records::rigState().current.frequencyHz, 14250000);
    // The rig back: it answers for itself again.
    c.rig.rig.options.silent = false;
    c.wait(1.5);
    c.ask("f\n");
    EXPECT_EQ(c.take(), "14250000\n");
}

TEST(ShareAnswers, SplitSwitchedAtThePanelIsReadFromTheRig) {
    Client c(ic7300, "IC-7300");
    c.rig.rig.state.split = true;
    EXPECT_EQ(c.ask("s\n"), std::vector<std::string>{"FE FE 94 E0 0F FD"});
    EXPECT_EQ(c.take(), "1\nVFOB\n");
    c.ask("+s\n");
    EXPECT_EQ(c.take(), "get_split_vfo:\nSplit: 1\nTX VFO: VFOB\nRPRT 0\n");
}

TEST(ShareAnswers, ThePassbandPicksTheRigsFilterAndIsReadBackFromIt) {
    Client c(ic7300, "IC-7300");
    const struct {
        const char* request;
        const char* frame;
        const char* answer;
    } cases[] = {
        {"M CW 500\n", "FE FE 94 E0 26 00 03 00 02 FD", "CW\n500\n"},
        {"M CW 1200\n", "FE FE 94 E0 26 00 03 00 01 FD", "CW\n1200\n"},
        {"M CW 250\n", "FE FE 94 E0 26 00 03 00 03 FD", "CW\n250\n"},
        {"M PKTUSB 1800\n", "FE FE 94 E0 26 00 01 01 03 FD", "PKTUSB\n1800\n"},
        {"M CWR 500\n", "FE FE 94 E0 26 00 07 00 02 FD", "CWR\n500\n"},  // a mode past the six
    };
    for (const auto& k : cases) {
        const std::vector<std::string> sent = c.ask(k.request);
        ASSERT_FALSE(sent.empty()) << k.request;
        EXPECT_EQ(sent[0], k.frame) << k.request;
        c.wait(1.5);  // stale: read from the rig
        c.ask("m\n");
        EXPECT_EQ(c.take(), std::string("RPRT 0\n") + k.answer) << k.request;
    }
}

// A rig whose mode answer has no filter byte: the passband a client asked for, as Hamlib keeps
// it; passband 0 is the mode's normal one.
TEST(ShareAnswers, OnTheFirstRigThePassbandIsTheOneTheClientAskedFor) {
    Client c("", "IC-735");
    c.ask("M CW 500\nm\nM CW 250\nm\nM AM 0\nm\n");
    EXPECT_EQ(c.take(), "RPRT 0\nCW\n500\nRPRT 0\nCW\n250\nRPRT 0\nAM\n8000\n");
    EXPECT_EQ(c.ask("M CW 1200\n"),
              (std::vector<std::string>{"FE FE 04 02 06 03 FD", "FE FE 04 02 03 FD",
                                        "FE FE 04 02 04 FD"}));
    c.wait(1.5);
    c.ask("m\n");
    EXPECT_EQ(c.take(), "RPRT 0\nCW\n1200\n");
}

TEST(ShareAnswers, TheDumpAdvertisesTheDataModesLevelsAndRitOfTheRig) {
    Client c(ic7300, "IC-7300");
    const std::string dump = share::dumpState(c.rigStation.facts());
    EXPECT_NE(dump.find("30000.000000 74800000.000000 0x401dbf -1 -1 0x3 0x0\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\n0xc0c 2400\n"), std::string::npos);  // SSB and its data modes
    EXPECT_NE(dump.find("\n9999\n9999\n"), std::string::npos);  // RIT and XIT
    EXPECT_NE(dump.find("\n0x81000000\n0x81000000\n"), std::string::npos);  // RIT, XIT
    // STRENGTH, RFPOWER, AF, KEYSPD, SWR, ALC, the power and COMP meters.
    EXPECT_NE(dump.find("\n0x8370005008\n0x5008\n"), std::string::npos);
    Client first("", "IC-735");
    const std::string plain = share::dumpState(first.rigStation.facts());
    EXPECT_NE(plain.find(" 0x3f -1 -1 "), std::string::npos);
    EXPECT_NE(plain.find("\n0x0\n0x0\n0x0\n0x0\n"), std::string::npos);  // no levels
}

TEST(ShareAnswers, LevelsInEveryFormAsRigctldWritesThem) {
    Client c(ic7300, "IC-7300");
    c.rig.rig.state.sMeter = 75;
    c.ask("l STRENGTH\n+l STRENGTH\n;l STRENGTH\n|l KEYSPD\n");
    EXPECT_EQ(c.take(),
              "-18\nget_level: STRENGTH\n-18\nRPRT 0\nget_level: STRENGTH;-18;RPRT 0\n"
              "get_level: KEYSPD|23|RPRT 0\n");
    c.ask("L RFPOWER 0.5\nl RFPOWER\nl FOO\nL SWR 1\n");
    EXPECT_EQ(c.take(), "RPRT 0\n0.498039\nRPRT -11\nRPRT -11\n");
    EXPECT_EQ(c.rig.rig.state.rfPower, 127);
}

TEST(ShareAnswers, TheIc7300sMetersWhileTransmittingAndItsRit) {
    Client c(ic7300, "IC-7300");
    c.ask("l RFPOWER_METER_WATTS\nl SWR\n");
    EXPECT_EQ(c.take(), "0.000000\n1.000000\n");
    c.rig.rig.state.transmitting = true;
    c.rig.rig.state.rfPower = 255;
    EXPECT_EQ(c.ask("l RFPOWER_METER_WATTS\n"), std::vector<std::string>{"FE FE 94 E0 15 11 FD"});
    c.ask("l RFPOWER_METER\nl SWR\nl ALC\nl COMP_METER\n");
    EXPECT_EQ(c.take(), "100.000000\n1.000000\n1.500000\n0.500000\n0.000000\n");
    // The offset alone; RIT itself is switched by its function.
    EXPECT_EQ(c.ask("J -120\n"), std::vector<std::string>{"FE FE 94 E0 21 00 20 01 01 FD"});
    c.ask("j\n+j\nu RIT\nU RIT 1\nu RIT\nZ 0\nz\nu XIT\n");
    EXPECT_EQ(c.take(), "RPRT 0\n-120\nget_rit:\nRIT: -120\nRPRT 0\n0\nRPRT 0\n1\nRPRT 0\n0\n0\n");
    EXPECT_TRUE(c.rig.rig.state.ritOn);
}

TEST(ShareAnswers, CwTextGoesThirtyCharactersAFrameAndStops) {
    Client c(ic7300, "IC-7300");
    const std::string text = "CQ CQ CQ DE DL1ABC DL1ABC DL1ABC K";
    const std::vector<std::string> sent = c.ask("b " + text + "\n\\stop_morse\n");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(c.take(), "RPRT 0\nRPRT 0\n");
    EXPECT_EQ(c.rig.rig.state.cwSent, text + "|");
    EXPECT_EQ(sent[2], "FE FE 94 E0 17 FF FD");
}

TEST(ShareAnswers, TheFirstRigHasNoneOfTheNewerControls) {
    Client c("", "IC-735");
    EXPECT_TRUE(c.ask("j\nJ 100\nl RFPOWER\nl SWR\nb CQ\n\\set_powerstat 1\n").empty());
    EXPECT_EQ(c.take(), "RPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\nRPRT -11\n");
}

TEST(ShareAnswers, GpredictsVfoFormsGetOneAnswerEachExactToTheHertz) {
    Client c("rig = IC-9700\nspeed = 1200\n", "IC-9700", 145000000);
    c.ask("\\set_vfo_opt 1\n\\chk_vfo\nF VFOA 145800123\nf VFOA\n+f VFOA\nF 145800124\nf\n");
    EXPECT_EQ(c.take(),
              "RPRT 0\n1\nRPRT 0\n145800123\nget_freq: VFOA\nFrequency: 145800123\nRPRT 0\n"
              "RPRT 0\n145800124\n");
    // The other VFO named: reached through the unselected VFO's command.
    EXPECT_EQ(c.ask("F VFOB 435000000\n"),
              std::vector<std::string>{"FE FE A2 E0 25 01 00 00 00 35 04 FD"});
    EXPECT_EQ(c.take(), "RPRT 0\n");
}

TEST(ShareAnswers, TheLongCommandsOfRigctld) {
    Client c(ic7300, "IC-7300");
    c.ask("f\nm\n");
    c.take();
    c.ask(
        "\\get_vfo_info VFOA\n+\\get_vfo_info VFOA\n\\get_vfo_list\n\\set_lock_mode 1\n"
        "\\get_lock_mode\n\\get_powerstat\n");
    EXPECT_EQ(c.take(),
              "14250000\nUSB\n3000\n0\n0\n"
              "get_vfo_info: VFOA\nFreq: 14250000\nMode: USB\nWidth: 3000\nSplit: 0\nSatMode: "
              "0\nRPRT 0\n"
              "VFOA VFOB MEM \nRPRT 0\n1\n1\n");
    c.ask("\\get_rig_info\n");
    const std::string info = c.take();
    EXPECT_EQ(info.substr(0, info.find('\n')),
              "VFO=VFOA Freq=14250000 Mode=USB Width=3000 RX=1 TX=1");
    EXPECT_NE(info.find("\nSplit=0 SatMode=0\nRig=IC-7300\n"), std::string::npos);
    EXPECT_NE(info.find("\nCRC=0x"), std::string::npos);
    c.ask("\\get_modes\n");
    EXPECT_EQ(c.take().substr(0, 69),
              "LSB PKTLSB USB PKTUSB AM PKTAM CW RTTY FM PKTFM CWR RTTYR\nBandwidths:");
    EXPECT_EQ(c.ask("\\set_powerstat 0\n"), std::vector<std::string>{"FE FE 94 E0 18 00 FD"});
    // The wake-up preamble first, then the frame.
    const std::vector<std::string> on = c.ask("\\set_powerstat 1\n");
    ASSERT_EQ(on.size(), 2u);
    EXPECT_EQ(on[0], "FE FE FE FE FE FE FE");
    EXPECT_EQ(on[1], "FE FE 94 E0 18 01 FD");
    EXPECT_EQ(c.take(), "RPRT 0\nRPRT 0\n");
}

// The bus taken by a dialogue: the port is never given it, and its requests fall due.
TEST(ShareAnswers, BehindADialogueEveryRequestIsAnsweredWithinASecondAndASetIsNeverLate) {
    Client c(ic7300, "IC-7300");
    c.ask("f\nm\n");
    c.take();
    c.wait(2.0);
    const std::size_t before = c.rig.writes.size();
    c.port.received(1, "f\nF 7074000\nm\n");
    ASSERT_TRUE(c.clients.requestsDue);
    EXPECT_LE(*c.clients.requestsDue, 1.0);
    c.wait(*c.clients.requestsDue);
    c.port.requestsOverdue();
    EXPECT_EQ(c.take(), "14250000\nRPRT -5\nUSB\n3000\n");
    // The dialogue over: nothing of it goes out late.
    c.run([&] {
        while (c.port.serveFreeBus()) {
        }
    });
    EXPECT_EQ(c.rig.writes.size(), before);
    EXPECT_FALSE(c.clients.requestsDue);
}

}  // namespace
