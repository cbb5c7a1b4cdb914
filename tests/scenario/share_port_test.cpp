// The shared control port in the whole program on the virtual clock: a client's requests go out
// through the link only at the command prompt, as whole frames after the operator's, and the
// rig's broadcast frames move the status line without a poll and never pass for an answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "civ/rig_profiles.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "share/control_port.h"
#include "share/rig_station.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

struct RecordingClients : share::Clients {
    std::map<int, std::string> sent;
    // Each answer with the virtual moment it went out.
    std::vector<std::pair<double, std::string>> answers;
    const double* now = nullptr;
    void send(int client, std::string_view bytes) override {
        sent[client] += bytes;
        if (now) answers.emplace_back(*now, std::string(bytes));
    }
    void closeAfterSending(int) override {}
    void setReading(int, bool) override {}
};

class SharePortScenario : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);
    share::RigStation rigStation;
    RecordingClients clients;
    share::ControlPort port{rigStation, clients};
    // Client lines and rig broadcasts, each due at a virtual time.
    std::vector<std::tuple<double, int, std::string>> requests;
    std::vector<std::pair<double, fakes::Bytes>> broadcasts;
    std::vector<std::function<void()>> checks;  // run at every wait
    bool delivered = false;                     // a request came in during this wait

    void SetUp() override {
        station.writeStationFiles();
        clients.now = &station.clock.now;
        port.connected(1);
        riglink::setFreeBusTask([this] { return port.serveFreeBus(); });
        station.clock.onWait = [this] {
            const double now = station.clock.now;
            for (auto& [at, client, text] : requests)
                if (at >= 0 && at <= now) {
                    port.received(client, text);
                    at = -1;
                    delivered = true;
                }
            for (auto& [at, bytes] : broadcasts)
                if (at >= 0 && at <= now) {
                    rig.deliverNow(bytes);
                    at = -1;
                }
            for (const auto& check : checks) check();
        };
    }
    void TearDown() override { riglink::setFreeBusTask(nullptr); }

    // Requests arrive at their own moments, not at the program's next wake-up.
    void wakeForRequests() {
        station.clock.nextEvent = [this](double after) {
            // As a socket's data ends a real wait, a request taken in ends this one.
            std::optional<double> next;
            if (std::exchange(delivered, false)) return std::optional<double>(after);
            for (const auto& [at, client, text] : requests)
                if (at > after && (!next || at < *next)) next = at;
            return next;
        };
    }

    void run() {
        station.runUntilIdle([] { shell::runProgram(); });
    }
    std::vector<std::string> frames() const { return fakes::frameTexts(rig.writes); }
    static std::string statusRow() { return console::rowText(25); }
};

TEST_F(SharePortScenario, AClientsSetIsAWholeFrameAtThePromptWithThePollAfterIt) {
    station.keyboard.type(" ");
    requests.emplace_back(3.0, 1, "F 7074000.000000\nf\n");
    run();
    const std::vector<std::string> sent = frames();
    ASSERT_EQ(sent.size(), 5u);  // start-up poll, the set, its poll
    EXPECT_EQ(sent[2], "FE FE 04 02 05 00 40 07 07 FD");
    EXPECT_EQ(sent[3], "FE FE 04 02 03 FD");
    EXPECT_EQ(sent[4], "FE FE 04 02 04 FD");
    EXPECT_EQ(clients.sent[1], "RPRT 0\n7074000\n");
    EXPECT_EQ(statusRow().substr(0, 20), " VFO FREQ-> 7074 KHz");
    EXPECT_EQ(rig.rig.operating().frequencyHz, 7074000u);
}

TEST_F(SharePortScenario, RequestsWaitWhileTheOperatorTypesAndGoOutAfterHisFrames) {
    station.keyboard.type(" ");
    station.keyboard.at(2.0);
    station.keyboard.type("F");
    station.keyboard.at(6.0);  // the prompt stays up while the client asks
    station.keyboard.type("71");
    station.keyboard.at(7.0);
    station.keyboard.type("00\r");
    requests.emplace_back(3.5, 1, "F 14074000\nM CW 0\n");
    std::vector<std::string> promptWhileAsked;
    checks.push_back([&] {
        // The client has asked; the operator's Enter has not yet sent his frame.
        if (station.clock.now > 3.5 && rig.writes.size() == 2)
            promptWhileAsked.push_back(console::rowText(20).substr(0, 15));
    });
    run();
    for (const std::string& row : promptWhileAsked) EXPECT_EQ(row, "FREQUENCY (KHz)");
    EXPECT_FALSE(promptWhileAsked.empty());
    const std::vector<std::string> sent = frames();
    const std::vector<std::string> after(sent.begin() + 2, sent.end());
    EXPECT_EQ(after, (std::vector<std::string>{
                         "FE FE 04 02 05 00 00 10 07 FD",  // the operator's 7100 first
                         "FE FE 04 02 03 FD", "FE FE 04 02 04 FD",
                         "FE FE 04 02 05 00 40 07 14 FD",  // then the client's set, its poll
                         "FE FE 04 02 03 FD", "FE FE 04 02 04 FD",
                         "FE FE 04 02 06 03 FD",  // and its mode
                         "FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    // Every write is one whole frame, begun after the one before had left.
    for (std::size_t i = 0; i < rig.writes.size(); ++i) {
        const fakes::Bytes& b = rig.writes[i].bytes;
        EXPECT_TRUE(b.size() >= 6 && b[0] == 0xFE && b[1] == 0xFE && b.back() == 0xFD) << i;
        if (i > 0) {
            const double lastEnds =
                rig.writes[i - 1].at + rig.writes[i - 1].bytes.size() * fakes::byteSeconds;
            EXPECT_GE(rig.writes[i].at + 1e-9, lastEnds) << i;
        }
    }
    EXPECT_EQ(clients.sent[1], "RPRT 0\nRPRT 0\n");
    EXPECT_EQ(statusRow().substr(44, 12), " MODE-> CW  ");
}

TEST_F(SharePortScenario, ARequestDuringMemoryProgrammingWaitsForTheWholeSequence) {
    station.keyboard.type(" ");
    station.keyboard.at(2.0);
    station.keyboard.type("L5\r14025\ru0\r");
    requests.emplace_back(2.3, 1, "F 7074000\n");
    bool arrivedMidSequence = false;
    checks.push_back([&] {
        if (station.clock.now >= 2.3 && station.clock.now < 2.5)
            arrivedMidSequence = arrivedMidSequence || records::controlFlags().programmingMemory;
    });
    run();
    EXPECT_TRUE(arrivedMidSequence);
    const std::vector<std::string> sent = frames();
    const std::vector<std::string> after(sent.begin() + 2, sent.end());
    EXPECT_EQ(after, (std::vector<std::string>{
                         "FE FE 04 02 08 05 FD", "FE FE 04 02 05 00 50 02 14 FD",
                         "FE FE 04 02 06 01 FD", "FE FE 04 02 09 FD",  // the channel stored
                         "FE FE 04 02 03 FD", "FE FE 04 02 04 FD",     // L's poll at its end
                         "FE FE 04 02 05 00 40 07 07 FD",              // only then the client
                         "FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    EXPECT_EQ(clients.sent[1], "RPRT 0\n");
}

TEST_F(SharePortScenario, BroadcastFramesMoveTheStatusLineWithNoPoll) {
    rig.rig.options.transceive = true;
    station.keyboard.type(" ");
    station.clock.idleLimit = 5;
    broadcasts.emplace_back(3.0, rig.rig.turnDial(7030000));
    broadcasts.emplace_back(3.5, rig.rig.pressMode(0x03));
    run();
    EXPECT_EQ(frames().size(), 2u);  // the start-up poll only
    EXPECT_EQ(statusRow().substr(0, 20), " VFO FREQ-> 7030 KHz");
    EXPECT_EQ(statusRow().substr(44, 12), " MODE-> CW  ");
    // Fresh from the broadcast: a client's get needs no poll.
    port.received(1, "f\nm\n");
    EXPECT_EQ(clients.sent[1], "7030000\nCW\n2400\n");
}

TEST_F(SharePortScenario, WithStatusCheckingDisabledBroadcastFramesChangeNothing) {
    rig.rig.options.transceive = true;
    station.keyboard.type(" #");
    station.clock.idleLimit = 5;
    broadcasts.emplace_back(3.0, rig.rig.turnDial(7030000));
    broadcasts.emplace_back(3.5, rig.rig.pressMode(0x03));
    run();
    EXPECT_EQ(frames().size(), 2u);
    EXPECT_EQ(records::statusLine().vfoText, "");
    EXPECT_EQ(records::statusLine().modeText, "");
    EXPECT_EQ(statusRow().substr(0, 20), std::string(20, ' '));
}

TEST_F(SharePortScenario, ABroadcastDuringAPollIsNoAnswer) {
    station.keyboard.type(" ");
    station.keyboard.at(4.0);
    station.keyboard.type("R");
    // The rig falls silent and without echo, and while the mode question is out it reports a
    // mode change of its own: the only bytes the mode handler is woken for.
    bool sent = false;
    checks.push_back([&] {
        if (station.clock.now > 3.0) rig.rig.options.silent = true;
        rig.rig.options.echo = !rig.rig.options.silent;
        if (!sent && rig.writes.size() == 4) {
            rig.deliverNow(fakes::unhex("FE FE 00 04 01 03 FD"));
            sent = true;
        }
    });
    run();
    ASSERT_TRUE(sent);
    // Read as an answer, the report's command byte (01h) would have shown USB; as a report it
    // is shown at the command prompt.
    EXPECT_EQ(statusRow().substr(44, 12), " MODE-> CW  ");
}

// fldigi's way at its default 200 ms time-out: a set, then a get while the set's poll is out,
// then the set again as after a time-out. Each is answered in time and in order, the set goes
// to the rig once, and no banner covers the status line.
TEST_F(SharePortScenario, ASetIsAnsweredOnceItsFrameIsOutAndTheGetsDuringItsPollFromWhatItSet) {
    station.keyboard.type(" ");
    wakeForRequests();
    requests.emplace_back(3.0, 1, "F 7074000\n");
    requests.emplace_back(3.25, 1, "f\n");
    requests.emplace_back(3.3, 1, "F 7074000\n+m\n");
    bool banner = false;
    checks.push_back([&] {
        if (station.clock.now > 2.5)
            banner = banner || console::rowText(25).find("REQUESTING") != std::string::npos;
    });
    run();
    EXPECT_FALSE(banner);
    EXPECT_EQ(clients.sent[1],
              "RPRT 0\n7074000\nRPRT 0\nget_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n");
    ASSERT_EQ(clients.answers.size(), 4u);
    EXPECT_LT(clients.answers[0].first - 3.0, 0.15);  // the set, once its frame is out
    EXPECT_LT(clients.answers[1].first - 3.25, 0.01);
    EXPECT_LT(clients.answers[2].first - 3.3, 0.01);
    // The stale mode waits for the confirming poll's answer, and needs no poll of its own.
    EXPECT_LT(clients.answers[3].first - 3.0, 0.6);
    const std::vector<std::string> sent = frames();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FE FE 04 02 05 00 40 07 07 FD"), 1);
    EXPECT_EQ(sent.size(), 5u);  // start-up poll, the set, its one confirming poll
    EXPECT_EQ(statusRow().substr(0, 20), " VFO FREQ-> 7074 KHz");
}

// WSJT-X polls f and m every half second: stale state is read again, but never under a banner.
TEST_F(SharePortScenario, AClientsPollsNeverHideTheStatusLine) {
    station.keyboard.type(" ");
    wakeForRequests();
    for (double at = 3.0; at < 6.0; at += 0.5) requests.emplace_back(at, 1, "f\nm\n");
    int passes = 0;
    int hidden = 0;
    checks.push_back([&] {
        if (station.clock.now < 2.9) return;
        ++passes;
        if (console::rowText(25).substr(0, 11) != " VFO FREQ->") ++hidden;
    });
    run();
    EXPECT_GT(passes, 0);
    EXPECT_EQ(hidden, 0);
    EXPECT_GT(frames().size(), 2u);  // it did poll
}

}  // namespace

namespace {

// A client's f and, on the same connection a moment later, its m, with the state older than a
// second: each is answered with its own value, in order, whatever runs while the first one's
// question is out. The parameter counts steps of 25 ms, from 0 to 0.5 s.
class FrequencyThenMode : public SharePortScenario, public ::testing::WithParamInterface<int> {};

TEST_P(FrequencyThenMode, EachGetsItsOwnAnswerInOrder) {
    const double spacing = GetParam() * 0.025;
    station.keyboard.type(" ");
    wakeForRequests();
    requests.emplace_back(3.0, 1, "f\n");
    requests.emplace_back(3.0 + spacing, 1, "m\n");
    run();
    EXPECT_EQ(clients.sent[1], "14250000\nUSB\n2400\n") << spacing;
    // The start-up poll, then the frequency question alone and the mode question alone.
    EXPECT_EQ(frames(), (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD",
                                                  "FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}))
        << spacing;
}

INSTANTIATE_TEST_SUITE_P(SpacingsUpToHalfASecond, FrequencyThenMode, ::testing::Range(0, 21));

// A stale f asks 03h alone and is answered as soon as the answer frame is in (the fake line runs
// at 1200 baud), on the first rig and on a newer one.
struct StaleCase {
    const char* rig;
    const char* ini;
    const char* question;
    double within;  // the question, the rig's time and the answer at 1200 baud
};

class StaleFrequency : public SharePortScenario, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleFrequency, AsksOnlyTheFrequencyAndEndsWithItsAnswer) {
    const StaleCase& c = GetParam();
    if (*c.ini) station.files.put("RIGDX.INI", c.ini);
    rig.rig.facts = sim::factsOf(*civ::findRigProfile(c.rig));
    station.keyboard.type(" ");
    wakeForRequests();
    requests.emplace_back(3.0, 1, "f\n");
    run();
    EXPECT_EQ(clients.sent[1], "14250000\n");
    ASSERT_EQ(clients.answers.size(), 1u);
    EXPECT_LT(clients.answers[0].first - 3.0, c.within);
    const std::vector<std::string> sent = frames();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), c.question);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.question), 2);  // the start-up poll's too
}

INSTANTIATE_TEST_SUITE_P(FirstAndNewerRig, StaleFrequency,
                         ::testing::Values(StaleCase{"IC-735", "", "FE FE 04 02 03 FD", 0.2},
                                           StaleCase{"IC-7300", "rig = IC-7300\nspeed = 1200\n",
                                                     "FE FE 94 E0 03 FD", 0.2}),
                         [](const ::testing::TestParamInfo<StaleCase>& param) {
                             std::string name = param.param.rig;
                             std::erase(name, '-');
                             return name;
                         });

// Esc at a recovery prompt raised while a client's request is carried out gives the request up;
// the client is not left waiting behind it for good: its next request is served.
TEST_F(SharePortScenario, EscapeWhileAClientIsServedLeavesTheClientServedNext) {
    station.keyboard.type(" ");
    station.keyboard.at(5.0);
    station.keyboard.press(fakes::escape);
    requests.emplace_back(3.0, 1, "F 7074000\n");
    requests.emplace_back(8.0, 1, "F 7040000\nf\n");
    std::vector<std::string> atEscape;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == fakes::escape) atEscape = fakes::screenRows();
    };
    checks.push_back([&] {
        if (station.clock.now >= 3.0 && station.clock.now < 4.0 && rig.failSendTimes == 0 &&
            atEscape.empty()) {
            rig.failSend = console::Condition::deviceTimeout;
            rig.failSendTimes = 1000;
        }
        if (!atEscape.empty()) rig.failSendTimes = 0;
    });
    wakeForRequests();
    run();
    ASSERT_EQ(atEscape.size(), 25u);
    EXPECT_EQ(atEscape[18], fakes::padded("Device not ready. Fix and press ENTER"));
    EXPECT_TRUE(clients.sent[1].ends_with("RPRT 0\n7040000\n")) << clients.sent[1];
    EXPECT_EQ(rig.rig.operating().frequencyHz, 7040000u);
}

}  // namespace
