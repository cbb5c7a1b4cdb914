// The status poll against the simulated transceiver, and the receive notification rules.
#include "link/status_poll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>

#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

using fakes::hex;
using fakes::unhex;
using riglink::NotifyState;

// Fixture for polls against a simulated rig on port 1. SetUp opens the controller port once, so
// station.ports.opens already holds one entry before a test polls, and it leaves notification off,
// so a handler that runs was armed by the test or by the poll.
class StatusPollTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);

    void SetUp() override {
        station.writeStationFiles();
        records::loadSettings();
        console::setWindow(19, 25);
        riglink::openControllerPort();
        riglink::receiveOff(1);
        // Mode code 0x01 is shown as "USB " and 14255000 Hz as " 14255 KHz"; the tests below
        // expect these texts.
        rig.rig.state.vfo[0] = {14255000, 0x01, true};
    }
    riglink::ReceiveNotification& port1() { return riglink::rigLink().notifications[1]; }
    std::vector<std::string> frames() const { return fakes::frameTexts(rig.writes); }
};

TEST_F(StatusPollTest, AnswersBecomeTheStatusTextsWithAndWithoutEcho) {
    for (bool echo : {true, false}) {
        rig.rig.options.echo = echo;
        // Both are emptied so that the second round cannot pass on texts or frames left by the
        // first.
        records::statusLine() = {};
        rig.writes.clear();
        const double start = station.clock.now;
        riglink::requestStatus();
        EXPECT_EQ(records::statusLine().vfoText, " 14255 KHz") << echo;
        EXPECT_EQ(records::statusLine().modeText, "USB ") << echo;
        ASSERT_EQ(frames(), (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
        // The handler's own 0.2 s wait comes between the two questions.
        EXPECT_GE(rig.writes[1].at - start, 0.2);
        // The two handler waits take 0.4 s. A further 0.1 s after each question, run one after the
        // other, would bring the poll to 0.6 s and fail here.
        EXPECT_LT(station.clock.now - start, 0.6);
        // The mode handler cleared the window and switched the notification off.
        EXPECT_EQ(console::rowText(25), std::string(80, ' '));
        // Switching off leaves the handler registered, so the mode handler is still set after the
        // poll.
        EXPECT_EQ(port1().state, NotifyState::off);
        EXPECT_EQ(port1().handler, &riglink::onModeReply);
    }
}

// With the rig silent, the bus echo is all that comes back. The echoed frequency question holds no
// digits and gives NONE, while the echoed mode question is read as mode 04, which is shown as
// RTTY.
TEST_F(StatusPollTest, OnlyTheEchoedQuestionsGiveNoneAndRtty) {
    rig.rig.options.silent = true;
    riglink::requestStatus();
    EXPECT_EQ(records::statusLine().vfoText, " NONE");
    EXPECT_EQ(records::statusLine().modeText, "RTTY");
}

// With neither echo nor answer no byte arrives, so no handler runs: the old texts stay, the
// message is not cleared, and notification stays on with the mode handler waiting.
TEST_F(StatusPollTest, NothingConnectedKeepsTextsAndTheMessage) {
    rig.rig.options.silent = true;
    rig.rig.options.echo = false;
    records::statusLine().vfoText = " 7040 KHz";
    records::statusLine().modeText = "LSB ";
    riglink::requestStatus();
    EXPECT_EQ(records::statusLine().vfoText, " 7040 KHz");
    EXPECT_EQ(records::statusLine().modeText, "LSB ");
    EXPECT_EQ(console::rowText(25).substr(27, 23), "** REQUESTING STATUS **");
    EXPECT_EQ(port1().state, NotifyState::on);
    EXPECT_EQ(port1().handler, &riglink::onModeReply);
}

// The 0.35 s delay brings the frequency answer in after the poll has changed to the mode handler.
// That handler uses up the late bytes, so the mode is updated but the old frequency text stays.
TEST_F(StatusPollTest, LateFrequencyAnswerIsReadByTheModeHandler) {
    rig.rig.options.echo = false;
    rig.rig.options.replyDelaySeconds = 0.35;
    records::statusLine().vfoText = " 7040 KHz";
    riglink::requestStatus();
    EXPECT_EQ(port1().state, NotifyState::on);
    riglink::pauseSeconds(1.0);  // the command loop's check points
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    EXPECT_EQ(records::statusLine().vfoText, " 7040 KHz");
    EXPECT_EQ(port1().state, NotifyState::off);
}

TEST_F(StatusPollTest, BytesWaitingBeforeThePollNeverReachAHandler) {
    // Two whole answers, 17 bytes, the first for 7100 kHz. They arrive with notification off and
    // stay unread; if the poll did not discard them, its handlers would show them as fresh
    // answers.
    rig.deliverNow(unhex("FE FE 02 04 03 00 00 10 07 FD FE FE 02 04 04 03 FD"));
    riglink::pauseSeconds(0.5);
    ASSERT_GT(riglink::bytesWaiting(), 0u);
    rig.rig.options.silent = true;
    rig.rig.options.echo = false;
    riglink::requestStatus();
    EXPECT_EQ(records::statusLine().vfoText, "");
    EXPECT_EQ(records::statusLine().modeText, "");
    EXPECT_EQ(riglink::bytesWaiting(), 0u);
}

// The first rig's byte-position reading is what the state takes, so the status line and what
// clients are told never differ: a cut answer, a lone echo, a whole answer.
TEST_F(StatusPollTest, WhatTheStatusLineShowsIsWhatTheStateHolds) {
    // An empty hertz or mode means the state must hold no such value after the handler has run.
    struct Case {
        riglink::ReceiveHandler handler;
        const char* bytes;
        const char* shown;
        std::optional<std::int64_t> hertz;
        std::optional<std::uint8_t> mode;
    };
    // Frequency bytes are digit pairs, lowest first: 10 50 04 07 reads backwards as 07 04 50 10,
    // which is 7045010 Hz. The cut answer has only 00 50, so it counts as 5000 Hz.
    const Case cases[] = {
        {riglink::onFrequencyReply, "FE FE 02 04 03 00 50", " 5 KHz", 5000, std::nullopt},
        {riglink::onFrequencyReply, "FE FE 02 04 03 10 50 04 07 FD", " 7045.01 KHz", 7045010,
         std::nullopt},
        {riglink::onFrequencyReply, "FE FE 04 02 03 FD", " NONE", std::nullopt, std::nullopt},
        {riglink::onModeReply, "FE FE 04 02 04 FD", "RTTY", std::nullopt, 0x04},
        {riglink::onModeReply, "FE FE 02 04 04 07 FD", " NONE", std::nullopt, std::nullopt},
    };
    rig.rig.options.silent = true;
    rig.rig.options.echo = false;
    for (const Case& c : cases) {
        records::rigState() = {};
        records::statusLine() = {};
        // Handler and notification are set before the bytes are delivered, because bytes that
        // arrive while notification is off do not call a handler by themselves.
        riglink::setReceiveHandler(1, c.handler);
        riglink::receiveOn(1);
        rig.deliverNow(unhex(c.bytes));
        // Long enough for the bytes to arrive and for the handler's own 0.2 s wait to end.
        riglink::pauseSeconds(0.5);
        const records::Tuning& now = records::rigState().current;
        const std::string& text = c.handler == riglink::onModeReply ? records::statusLine().modeText
                                                                    : records::statusLine().vfoText;
        EXPECT_EQ(text, c.shown) << c.bytes;
        EXPECT_EQ(now.frequencyHz, c.hertz) << c.bytes;
        EXPECT_EQ(now.mode ? std::optional(now.mode->code) : std::nullopt, c.mode) << c.bytes;
    }
}

// A disabled poll returns without writing a frame, clearing the window or reopening the port.
TEST_F(StatusPollTest, DisabledStatusDoesNothing) {
    records::statusLine().statusDisabled = true;
    console::writeText("KEPT");
    const int opens = static_cast<int>(station.ports.opens.size());
    riglink::requestStatus();
    EXPECT_TRUE(rig.writes.empty());
    EXPECT_EQ(console::rowText(19).substr(0, 4), "KEPT");
    EXPECT_EQ(static_cast<int>(station.ports.opens.size()), opens);
}

TEST_F(StatusPollTest, EveryPollReopensTheControllerPort) {
    riglink::requestStatus();
    riglink::requestStatus();
    // One open from SetUp and one from each of the two polls.
    EXPECT_EQ(station.ports.opens, (std::vector<int>{1, 1, 1}));
}

// ---- when the frequency handler runs: how soon the first byte comes back decides it

// A pseudo-terminal hands the bus echo back the moment the question is written, before the
// check point that follows the write; the rig's answer then comes at line speed.
class InstantEchoRig : public fakes::RigEndpoint {
  public:
    using RigEndpoint::RigEndpoint;

  protected:
    // The echo is queued with the present time before the base class handles the question and adds
    // its answer.
    void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) override {
        if (instantEcho) {
            for (std::uint8_t b : bytes)
                inFlight.emplace_back(now(), console::ReceivedByte{b, false});
            // The echo bytes share one arrival time, so the sort must be stable to keep them in
            // the order they were written.
            std::stable_sort(inFlight.begin(), inFlight.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        RigEndpoint::onBytes(bytes, lastArrival);
    }

  public:
    bool instantEcho = false;
};

TEST(StatusPollTiming, TheModeQuestionFollowsTheFirstAnswerByteByTheHandlersWaitAlone) {
    // Ten bit times a byte at 1200 baud, about 8.3 ms.
    constexpr double byte = 10.0 / 1200.0;
    constexpr double thinking = 0.02;  // the rig's time from question to answer
    struct Case {
        const char* line;
        bool instantEcho;
        bool busEcho;
        double firstByteAfterQuestion;
    };
    // Without an echo the first byte is the answer's, after all six of the question.
    const Case cases[] = {
        {"echo at once (pseudo-terminal)", true, false, 0.0},
        {"echo at line speed", false, true, byte},
        {"no echo", false, false, 7 * byte + thinking},
    };
    for (const Case& c : cases) {
        fakes::FakeStation station;
        // The endpoint is placed by hand, in place of rigOn, so that the port opens on the
        // subclass.
        auto rig = std::make_shared<InstantEchoRig>(station.clock);
        station.ports.endpoints[1] = rig;
        station.writeStationFiles();
        records::loadSettings();
        console::setWindow(19, 25);
        riglink::openControllerPort();
        riglink::receiveOff(1);
        rig->instantEcho = c.instantEcho;
        rig->rig.options.echo = c.busEcho;
        rig->rig.options.replyDelaySeconds = thinking;
        rig->rig.state.vfo[0] = {14255000, 0x01, true};

        const double start = station.clock.now;
        riglink::requestStatus();
        ASSERT_EQ(fakes::frameTexts(rig->writes),
                  (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}))
            << c.line;
        EXPECT_EQ(records::statusLine().vfoText, " 14255 KHz") << c.line;
        EXPECT_EQ(records::statusLine().modeText, "USB ") << c.line;
        // The 0.1 s after the question runs while the handler waits, not after it.
        const double gap = rig->writes[1].at - rig->writes[0].at;
        // Without an echo the first byte comes after 7 * 8.3 + 20 = 78 ms, so the gap is 278 ms;
        // with the instant echo it is 200 ms.
        EXPECT_NEAR(gap, c.firstByteAfterQuestion + 0.2, 0.001) << c.line;
        // The mode question takes as long as the frequency question, and the poll ends with its
        // handler, hence twice the gap.
        EXPECT_NEAR(station.clock.now - start, 2 * (c.firstByteAfterQuestion + 0.2), 0.002)
            << c.line;
        // The link outlives this round's station, so it is reset while the station still exists.
        riglink::resetLink();
    }
}

// ---- the notification rules, with a counting handler on a plain terminal endpoint

int deliveries = 0;
// Counts entries made while an earlier call was still running; it must stay 0.
int nested = 0;
int depth = 0;
// Bytes unread when the handler was last entered.
std::size_t seenWaiting = 0;

// Leaves the bytes unread, so tests can see what had gathered and that leftovers alone do not
// raise another delivery.
void countingHandler() {
    ++deliveries;
    if (++depth > 1) ++nested;
    seenWaiting = riglink::bytesWaiting();
    riglink::pauseSeconds(0.2);  // check points inside a handler deliver nothing
    --depth;
}

class NotificationTest : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    fakes::TerminalEndpoint& far = station.terminalOn(1);
    void SetUp() override {
        // These are globals, because the handler captures nothing, and they would otherwise carry
        // over from the test before.
        deliveries = nested = depth = 0;
        seenWaiting = 0;
        riglink::openPort(1);
        riglink::setReceiveHandler(1, countingHandler);
    }
};

// Switching on does not announce the three bytes already there. The fourth raises one delivery,
// and its handler finds 3 + 1 = 4 waiting.
TEST_F(NotificationTest, BytesArrivingWhileOffWaitForTheNextByte) {
    riglink::receiveOff(1);
    far.deliverNow(unhex("41 42 43"));
    riglink::pauseSeconds(0.1);
    riglink::receiveOn(1);
    riglink::pauseSeconds(0.5);
    EXPECT_EQ(deliveries, 0);
    far.deliverNow(unhex("44"));
    riglink::pauseSeconds(0.5);
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(seenWaiting, 4u);
}

// The first byte starts the handler, and those arriving during its 0.2 s wait are merged into one
// pending delivery: five bytes, two deliveries.
TEST_F(NotificationTest, RaisedWhileHeldIsDeliveredOnceAfterwardsAndNeverNested) {
    riglink::receiveOn(1);
    // A byte every 50 ms: many arrive while the handler runs its 0.2 s wait.
    for (int i = 0; i < 5; ++i) far.deliver(unhex("55"), i * 0.05);
    riglink::pauseSeconds(0.05);
    EXPECT_EQ(deliveries, 1);
    riglink::pauseSeconds(1.0);
    EXPECT_EQ(deliveries, 2);
    EXPECT_EQ(nested, 0);
}

TEST_F(NotificationTest, AHandlerThatSwitchesItsPortOffDropsWhatWasPending) {
    // Static so that the lambda can set it without a capture, and set again below because it keeps
    // its value between runs.
    static bool switchedOff;
    switchedOff = false;
    riglink::setReceiveHandler(1, [] {
        switchedOff = true;
        riglink::pauseSeconds(0.2);
        // Bytes that came during the wait are read here, and receiveOff then drops the delivery
        // they had raised, so the handler is not called again for them.
        riglink::readBytes(riglink::bytesWaiting());
        riglink::receiveOff(1);
    });
    riglink::receiveOn(1);
    for (int i = 0; i < 5; ++i) far.deliver(unhex("55"), i * 0.05);
    riglink::pauseSeconds(1.0);
    EXPECT_TRUE(switchedOff);
    EXPECT_EQ(riglink::rigLink().notifications[1].state, NotifyState::off);
    EXPECT_FALSE(riglink::rigLink().notifications[1].pending);
}

}  // namespace
