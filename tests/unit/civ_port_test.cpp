// Virtual CI-V ports: frames taken out of a program's bytes, echoed at once, carried out one a
// free-bus pass in turns between ports, answered at the program's own address; transmit through
// the station; the confirming poll after a frame that changed the rig.
#include "share/civ_port.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/fakes.h"

namespace {

using share::Bytes;
using share::PassedReply;
using share::Reply;

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string text(const Bytes& bytes) {
    std::string out;
    char part[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(part, sizeof part, "%02X ", b);
        out += part;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

struct FakeStation : share::Station {
    share::RigView view() const override { return {}; }
    share::RigFacts facts() const override { return {}; }
    Reply tune(std::int64_t) override { return Reply::ok; }
    Reply setMode(std::uint8_t) override { return Reply::ok; }
    Reply selectVfo(share::Vfo) override { return Reply::ok; }
    void poll() override {}
    void confirm() override { ++confirms; }
    Reply setTransmit(bool on) override {
        keyed = on;
        return keying;
    }
    void dropTransmit() override {
        keyed = false;
        ++drops;
    }
    double now() const override { return clock; }
    double clock = 0;
    bool keyed = false;
    int drops = 0;
    int confirms = 0;
    Reply keying = Reply::ok;
};

struct FakeOutput : share::CivPorts::Output {
    void write(int port, std::span<const std::uint8_t> bytes) override {
        written[port].push_back(text(Bytes(bytes.begin(), bytes.end())));
    }
    std::map<int, std::vector<std::string>> written;
};

class CivPortsTest : public ::testing::Test {
  protected:
    // The first rig: address 04h.
    void SetUp() override { records::rigProfile() = civ::firstRig; }

    FakeStation station;
    FakeOutput output;
    std::vector<std::string> passed;
    PassedReply next{PassedReply::Kind::answer, hex("00 00 25 14 00")};
    share::CivPorts ports{station, output,
                          [this](std::uint8_t command, std::span<const std::uint8_t> data) {
                              Bytes f{command};
                              f.insert(f.end(), data.begin(), data.end());
                              passed.push_back(text(f));
                              return next;
                          }};
};

TEST(FrameAssembler, FramesOutOfWhatAProgramWrites) {
    const struct {
        std::string bytes;
        std::vector<std::string> frames;
    } cases[] = {
        {"FE FE 04 E0 03 FD", {"FE FE 04 E0 03 FD"}},
        {"00 11 FE FE 04 E0 03 FD 22", {"FE FE 04 E0 03 FD"}},  // junk around
        {"FE FE FE 04 E0 03 FD", {"FE FE 04 E0 03 FD"}},        // a longer preamble, as the usual
        {"FE FE 04 E0 05 00 FE FE 04 E0 04 FD", {"FE FE 04 E0 04 FD"}},  // cut by a preamble
        {"FE FE FD FE FE 04 E0 03 FD", {"FE FE 04 E0 03 FD"}},           // too short
        {"FE 04 E0 03 FD", {}},                                          // half a preamble
    };
    for (const auto& c : cases) {
        share::FrameAssembler a;
        std::vector<std::string> got;
        // Byte by byte, as a slow line gives them.
        for (std::uint8_t b : hex(c.bytes + " "))
            for (const Bytes& f : a.take(std::span(&b, 1))) got.push_back(text(f));
        EXPECT_EQ(got, c.frames) << c.bytes;
    }
    share::FrameAssembler a;
    Bytes overlong = hex("FE FE 04 E0 1A ");
    overlong.resize(share::FrameAssembler::longestFrame + 10, 0x11);
    overlong.push_back(civ::endOfMessage);
    EXPECT_TRUE(a.take(overlong).empty());
    EXPECT_EQ(a.take(hex("FE FE 04 E0 03 FD ")).size(), 1U);
}

TEST_F(CivPortsTest, EchoAtOnceAnswerAtTheProgramsAddressInTurns) {
    ports.open(2);
    ports.received(1, hex("FE FE 04 E1 03 FD FE FE 04 E1 04 FD "));
    ports.received(2, hex("FE FE 04 01 03 FD "));
    // The bus echo before anything is carried out.
    EXPECT_EQ(output.written[1],
              (std::vector<std::string>{"FE FE 04 E1 03 FD", "FE FE 04 E1 04 FD"}));
    EXPECT_EQ(output.written[2], std::vector<std::string>{"FE FE 04 01 03 FD"});
    EXPECT_TRUE(passed.empty());
    // One frame a pass, the ports in turn: 1, 2, then 1 again.
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_TRUE(ports.serveFreeBus());
    next = {PassedReply::Kind::answer, hex("01 01")};
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(passed, (std::vector<std::string>{"03", "03", "04"}));
    EXPECT_EQ(output.written[1].back(), "FE FE E1 04 04 01 01 FD");
    EXPECT_EQ(output.written[2].back(), "FE FE 01 04 03 00 00 25 14 00 FD");
    // Reads change nothing: no confirming poll.
    EXPECT_FALSE(ports.serveFreeBus());
    EXPECT_EQ(station.confirms, 0);
}

TEST_F(CivPortsTest, OtherAddressesBroadcastsAndASetsConfirmingPoll) {
    ports.open(2);
    ports.received(1, hex("FE FE 5A E0 03 FD "));  // another rig on the bus
    EXPECT_EQ(output.written[1].size(), 1U);
    EXPECT_FALSE(ports.serveFreeBus());
    ports.broadcast(hex("FE FE 00 04 00 00 00 03 07 00 FD "));
    EXPECT_EQ(output.written[2].back(), "FE FE 00 04 00 00 00 03 07 00 FD");
    EXPECT_EQ(output.written[1].back(), "FE FE 00 04 00 00 00 03 07 00 FD");
    next = {PassedReply::Kind::ack, {}};
    ports.received(1, hex("FE FE 04 E0 05 00 00 03 07 00 FD "));
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FB FD");
    EXPECT_EQ(station.confirms, 0);
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(station.confirms, 1);
    // A refused set changed nothing.
    next = {PassedReply::Kind::nak, {}};
    ports.received(1, hex("FE FE 04 E0 06 09 FD "));
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FA FD");
    EXPECT_FALSE(ports.serveFreeBus());
}

// Its time-out is the transmit machine's (TransmitMachine.EveryKeyingEndsAtTheOneTimeOut).
TEST_F(CivPortsTest, TransmitGoesThroughTheStation) {
    ports.received(1, hex("FE FE 04 E0 1C 00 01 FD "));
    EXPECT_FALSE(station.keyed);
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_TRUE(station.keyed);
    EXPECT_TRUE(passed.empty());  // never passed raw
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FB FD");
    // Off goes out at once, without the bus.
    ports.received(1, hex("FE FE 04 E0 1C 00 01 FD "));
    EXPECT_TRUE(ports.serveFreeBus());
    const int drops = station.drops;
    ports.received(1, hex("FE FE 04 E0 1C 00 00 FD "));
    EXPECT_EQ(station.drops, drops + 1);
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FB FD");
    EXPECT_FALSE(ports.wantsBus());
    // A frame that waited too long for the bus is refused, never keyed late.
    ports.received(1, hex("FE FE 04 E0 1C 00 01 FD "));
    station.clock += 1.5;
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FA FD");
    EXPECT_FALSE(station.keyed);
    // A station that cannot key refuses it.
    station.keying = Reply::notAvailable;
    ports.received(1, hex("FE FE 04 E0 1C 00 01 FD "));
    EXPECT_TRUE(ports.serveFreeBus());
    EXPECT_EQ(output.written[1].back(), "FE FE E0 04 FA FD");
}

}  // namespace
