// The one exchange with the rig. Outside a question the controller port's notification is off,
// so no poll handler takes these bytes.
#include "link/exchange.h"

#include <algorithm>
#include <utility>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"
#include "records/settings_file.h"

namespace riglink {
namespace {

// The operator's pause after a question of the poll, timed from the question.
constexpr double questionPauseSeconds = 0.1;

const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

int controllerPortNumber() {
    return records::portNumberOf(records::settings().controllerPort);
}

const ReceiveNotification& notificationOf(int port) {
    return rigLink().notifications[static_cast<std::size_t>(port)];
}

// The poll's question. The pause is timed from the question: a fast line (a pseudo-terminal)
// has the echo back before the check point that follows the write, and the handler it runs
// there must not hold the pause off until it returns. On a slow line the pause runs whole; on
// a fast one it ends once the handler has read the answer. Over the network the pause grows by
// the link's round trip, the growth ending once the answer is read, and what came late for an
// earlier question is dropped before this one goes out.
Reply question(const Transaction& t, std::span<const std::uint8_t> body) {
    const int port = controllerPortNumber();
    const bool network = overNetwork();
    if (network) withoutBroadcasts(readBytes(bytesWaiting()));
    setReceiveHandler(port, t.reader);
    receiveOn(port);
    const double answered = console::monotonicSeconds() + questionPauseSeconds;
    sendFrame(t.command, body);
    const ReceiveNotification& n = notificationOf(port);
    if (!fastLine()) {
        pauseUntil(answered);
    } else {
        for (pollReceive(); n.state != NotifyState::off && console::monotonicSeconds() < answered;
             pollReceive())
            console::idle(answered);
    }
    const double late = answered + (network ? roundTripSeconds() : 0);
    while (n.state != NotifyState::off && console::monotonicSeconds() < late) {
        console::idle(late);
        pollReceive();
    }
    return {n.state == NotifyState::off ? Outcome::done : Outcome::noAnswer, {}};
}

// The answer to `t`: the frame of its command whose data begins with its head.
bool answers(const Transaction& t, const civ::Frame& frame) {
    return frame.command == civ::code(t.command) && frame.data.size() >= t.head.size() &&
           std::equal(t.head.begin(), t.head.end(), frame.data.begin());
}

// An answer still coming in when the wait for it ends (a one-wire line carries the echo of
// the questions first, so at 1200 baud it comes late) is read to its end while bytes keep
// arriving, within one more frame pause: the next question would otherwise talk over it.
Bytes readWhileArriving(Bytes raw, civ::Command command, double gapSeconds) {
    const civ::RigProfile& profile = records::rigProfile();
    const double latest = console::monotonicSeconds() + framePauseSeconds;
    while (
        !raw.empty() &&
        !civ::findFrame(raw, profile.rigAddress, profile.controllerAddress, civ::code(command)) &&
        console::monotonicSeconds() < latest) {
        pauseSeconds(gapSeconds);
        const Bytes more = readBytes(bytesWaiting());
        if (more.empty()) break;
        raw.insert(raw.end(), more.begin(), more.end());
    }
    return raw;
}

// The rest of an answer: on a slow local line whatever the frame pause brings; on a fast one
// or over the network the bytes as they come until the whole answer is in, within the same
// pause grown by the round trip; then, either way, the rest of an answer still arriving.
Bytes readAnswer(civ::Command command) {
    const civ::RigProfile& profile = records::rigProfile();
    const double gap = 4 * 10.0 / std::max(profile.baud, 1);
    if (!fastLine() && !overNetwork()) {
        pauseSeconds(framePauseSeconds);
        return readWhileArriving(readBytes(bytesWaiting()), command, gap);
    }
    const double deadline = console::monotonicSeconds() + framePauseSeconds + roundTripSeconds();
    Bytes raw;
    for (;;) {
        const Bytes more = readBytes(bytesWaiting());
        raw.insert(raw.end(), more.begin(), more.end());
        if (civ::findFrame(raw, profile.rigAddress, profile.controllerAddress, civ::code(command)))
            return raw;
        if (console::monotonicSeconds() >= deadline)
            return readWhileArriving(std::move(raw), command, gap + roundTripSeconds());
        console::idle(deadline);
        pollReceive();
    }
}

// Where the rig's answer to `command` ends in `received`; the end when there is none.
std::size_t endOfAnswer(std::span<const std::uint8_t> received, civ::Command command) {
    const civ::RigProfile& profile = records::rigProfile();
    const auto frame =
        civ::findFrame(received, profile.rigAddress, profile.controllerAddress, civ::code(command));
    if (!frame) return received.size();
    return static_cast<std::size_t>(frame->whole.data() - received.data()) + frame->whole.size();
}

}  // namespace

QuestionReply takeQuestionReply(civ::Command command) {
    if (bytesWaiting() == 0) return {};
    const Bytes raw = readAnswer(command);
    const auto cut = static_cast<std::ptrdiff_t>(endOfAnswer(raw, command));
    Bytes received = withoutBroadcasts(Bytes(raw.begin(), raw.begin() + cut));
    const std::vector<Bytes> earlier = std::exchange(rigLink().broadcasts, {});
    applyBroadcastFrames(earlier);
    const Bytes later = withoutBroadcasts(Bytes(raw.begin() + cut, raw.end()));
    received.insert(received.end(), later.begin(), later.end());
    if (received.empty()) return {Heard::broadcasts, {}};
    receiveOff(controllerPortNumber());
    return {Heard::answer, std::move(received)};
}

std::optional<Outcome> acknowledgement(const civ::Frame& frame) {
    if (frame.command == civ::ack && frame.data.empty()) return Outcome::done;
    if (frame.command == civ::nak && frame.data.empty()) return Outcome::refused;
    return std::nullopt;
}

// Broadcasts among the bytes read keep their place for the command prompt; anything else
// answers nothing that was asked.
Reply transact(const Transaction& t) {
    // The bus is taken until the outcome is in: the transmit machine waits its turn for it.
    ++rigLink().exchanges;
    struct Leave {
        ~Leave() { --rigLink().exchanges; }
    } leave;
    Bytes body(t.head.begin(), t.head.end());
    body.insert(body.end(), t.data.begin(), t.data.end());
    if (t.await == Await::question) return question(t, body);
    const int port = controllerPortNumber();
    // An acknowledging rig's FB answers nothing a poll asked: no handler may take it. A frame
    // alone to a rig that does not acknowledge goes on whatever the channel holds, as the first
    // rig's commands always did.
    if (t.await != Await::nothing || has().acknowledges) {
        if (rigLink().openPortNumber != port) openControllerPort();
        receiveOff(port);
    }
    sendFrame(t.command, body);
    if (t.await == Await::nothing) return {Outcome::done, {}};
    // A rig that does not acknowledge says nothing to a set: it is taken as done.
    if (t.await == Await::acknowledgement && !has().acknowledges) return {Outcome::done, {}};
    Reply reply;
    listenToRig(console::monotonicSeconds() + answerWaitSeconds(body.size()),
                [&](const civ::Frame& frame) {
                    if (const auto outcome = acknowledgement(frame)) {
                        reply.outcome = *outcome;
                        return true;
                    }
                    if (t.await != Await::answer || !answers(t, frame)) return false;
                    reply = {Outcome::done,
                             Bytes(frame.data.begin() + static_cast<std::ptrdiff_t>(t.head.size()),
                                   frame.data.end())};
                    return true;
                });
    return reply;
}

Reply exchange(std::uint8_t command, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> data, bool answerExpected) {
    return transact({static_cast<civ::Command>(command), head, data,
                     answerExpected ? Await::answer : Await::acknowledgement});
}

Reply ask(std::uint8_t command, std::span<const std::uint8_t> head) {
    return exchange(command, head, {}, true);
}

Reply ask(civ::Command command, std::span<const std::uint8_t> head) {
    return transact({command, head, {}, Await::answer});
}

Outcome set(std::uint8_t command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data) {
    return exchange(command, head, data, false).outcome;
}

Outcome set(civ::Command command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data) {
    return transact({command, head, data, Await::acknowledgement}).outcome;
}

void send(civ::Command command, std::span<const std::uint8_t> data) {
    transact({command, {}, data, Await::nothing});
}

void pauseAfterCommand(double seconds) {
    // A poll's handler still waiting takes the bytes: then the whole pause runs.
    if (!fastLine() || notificationOf(controllerPortNumber()).state != NotifyState::off) {
        pauseSeconds(seconds);
        return;
    }
    listenToRig(console::monotonicSeconds() + seconds + roundTripSeconds(),
                [](const civ::Frame& frame) { return acknowledgement(frame).has_value(); });
}

}  // namespace riglink
