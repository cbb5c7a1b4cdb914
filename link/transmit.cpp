// The transmit state machine. The table below is the whole of what can happen to the state;
// the rest of the file turns frames, lines and ports into its events, and derives the
// safeguards from the state it leaves.
#include "link/transmit.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "civ/civ.h"
#include "civ/frame.h"
#include "console/console.h"
#include "console/devices.h"
#include "console/failure.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"

namespace riglink {
namespace {

using S = TransmitState;
using E = TransmitEvent;

constexpr std::size_t stateCount = 3;
constexpr std::size_t eventCount = 7;

// Rows: the state before. Columns: the event, in the order of TransmitEvent.
//   onConfirmed onRefused onUnanswered offConfirmed offUnconfirmed portLost foundOn
constexpr std::array<std::array<S, eventCount>, stateCount> transitions{{
    /* off     */ {S::keyed, S::off, S::unknown, S::off, S::off, S::off, S::unknown},
    /* keyed   */ {S::keyed, S::keyed, S::unknown, S::off, S::unknown, S::unknown, S::unknown},
    /* unknown */ {S::keyed, S::unknown, S::unknown, S::off, S::unknown, S::unknown, S::unknown},
}};

// An off not yet confirmed goes out again this often, and a port gone is tried as often.
constexpr double repeatSeconds = 0.5;
// How much longer a word on transmit is waited for after the exchange's own wait.
constexpr double lateWordSeconds = 0.1;

struct Machine {
    bool offWanted = false;            // an off is pending until it is confirmed
    double deadline = console::never;  // the time-out, while not off
    double nextTryAt = 0;              // the next repeat of an unconfirmed off
    bool ticking = false;              // the tick is running (its own waits do not run it again)
    bool armed = false;                // the signal path's last words are set
    bool inHook = false;
    bool offInFlight = false;
    std::uint64_t reconnectsSeen = 0;  // the rig's network line's comebacks already met
    std::function<void()> settled;
    std::function<void(const LastWords&)> sink;
    std::function<std::optional<double>()> keyingCheck;
};

Machine machine;

const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

int controllerPort() {
    return records::portNumberOf(records::settings().controllerPort);
}

double now() {
    return console::monotonicSeconds();
}

LastWords lastWordsNow() {
    LastWords words;
    if (keysByLine()) {
        const records::StationOptions& options = records::stationOptions();
        words.linePort = options.pttPort;
        words.rts = *options.ptt == records::PttMethod::rts;
        words.dtr = !words.rts;
    } else {
        words.portNumber = controllerPort();
        words.frame = transmitOffFrame();
    }
    return words;
}

void arm(bool on) {
    if (on == machine.armed) return;
    machine.armed = on;
    if (machine.sink) machine.sink(on ? lastWordsNow() : LastWords{});
}

// The state, with the published flag: a flag set from outside the machine (a test's rig
// found keyed) is a state it cannot vouch for, a flag cleared from outside is off.
S synced() {
    records::RigState& rig = records::rigState();
    if (rig.transmitting && rig.transmit == S::off) rig.transmit = S::unknown;
    if (!rig.transmitting && rig.transmit != S::off) rig.transmit = S::off;
    return rig.transmit;
}

// Every change of the state goes through here, and every safeguard is set from its result.
void apply(E event) {
    records::RigState& rig = records::rigState();
    const S before = synced();
    rig.transmit = nextTransmitState(before, event);
    rig.transmitting = rig.transmit != S::off;
    if (event == E::onConfirmed || event == E::offConfirmed || event == E::foundOn)
        rig.transmitConfirmedAt = now();
    if (rig.transmit == S::off) {
        machine.offWanted = false;
        machine.deadline = console::never;
    } else if (before == S::off) {
        machine.deadline = now() + records::stationOptions().txTimeoutSeconds;
    }
    // A rig found transmitting, or a port lost under it, is unkeyed.
    if (event == E::foundOn || (event == E::portLost && rig.transmit != S::off))
        machine.offWanted = true;
    arm(rig.transmit != S::off);
}

// The line that keys: the channel's own on the controller port; on the other port a line of
// its own, opened to key and closed to drop (its lines then go back to their set-up levels).
console::SerialLine* keyingLineFor(bool on) {
    const int port = records::stationOptions().pttPort;
    RigLink& link = rigLink();
    if (port == controllerPort()) return link.openPortNumber == port ? link.line.get() : nullptr;
    if (on && !link.keyingLine) {
        try {
            link.keyingLine = console::devices().serial->open(port, portSetup(port));
        } catch (const console::Failure&) {
            return nullptr;
        }
    }
    return link.keyingLine.get();
}

// True when the line now stands as asked (off: also when no line is open to hold it up).
bool setKeyingLine(bool on) {
    const records::StationOptions& options = records::stationOptions();
    try {
        if (console::SerialLine* line = keyingLineFor(on)) {
            const console::LineSetup setup = portSetup(options.pttPort);
            const bool rts = *options.ptt == records::PttMethod::rts;
            // The other line stays at its set-up level.
            line->setControlLines(rts ? setup.dtr : on, rts ? on : setup.rts);
        } else if (on) {
            return false;
        }
    } catch (const console::Failure&) {
        rigLink().keyingLine.reset();
        return false;
    }
    if (!on) rigLink().keyingLine.reset();
    return true;
}

std::array<std::uint8_t, 1> transmitHead() {
    return {civ::sub::transmit};
}

Outcome sendTransmit(bool on) {
    const std::array<std::uint8_t, 1> data{on ? civ::sub::transmitOn : civ::sub::transmitOff};
    return set(civ::code(civ::Command::transceiveLines), transmitHead(), data);
}

// A word that came after the exchange's wait (a slow line, a busy rig): an acknowledgement,
// or the answer to 1C 00.
Reply lateWord(const Reply& reply, bool question) {
    if (reply.outcome != Outcome::noAnswer) return reply;
    Reply late;
    listenToRig(now() + lateWordSeconds, [&](const civ::Frame& frame) {
        if (const auto outcome = acknowledgement(frame)) {
            late.outcome = *outcome;
            return true;
        }
        if (!question || frame.command != civ::code(civ::Command::transceiveLines) ||
            frame.data.size() != 2 || frame.data[0] != civ::sub::transmit)
            return false;
        late = {Outcome::done, {frame.data[1]}};
        return true;
    });
    return late;
}

std::optional<bool> askTransmit() {
    const Reply reply =
        lateWord(ask(civ::code(civ::Command::transceiveLines), transmitHead()), true);
    if (reply.outcome != Outcome::done || reply.data.size() != 1 ||
        reply.data[0] > civ::sub::transmitOn)
        return std::nullopt;
    return reply.data[0] == civ::sub::transmitOn;
}

// The bus is free for an exchange of our own: the channel is on the rig's port and nothing
// is sent, asked or delivered on it now.
bool busFree() {
    const RigLink& link = rigLink();
    const int port = controllerPort();
    return link.exchanges == 0 && !link.delivering && link.line && link.openPortNumber == port &&
           link.notifications[static_cast<std::size_t>(port)].state == NotifyState::off;
}

// What is waiting on the line answers nothing we ask now: an old FB must not pass for the
// word on our off. Broadcasts keep their place for the command prompt.
void dropStaleBytes() {
    try {
        const std::size_t waiting = bytesWaiting();
        if (waiting > 0) withoutBroadcasts(readBytes(waiting));
    } catch (const console::Failure&) {
    }
}

// The channel closed (the port gone under a failed open): the rig's port reopened for the
// channel, without a prompt. True when it is open now.
bool reopenRigPort() {
    RigLink& link = rigLink();
    if (link.openPortNumber != 0) return link.openPortNumber == controllerPort();
    const int port = controllerPort();
    try {
        link.line = console::devices().serial->open(port, portSetup(port));
    } catch (const console::Failure&) {
        return false;
    }
    link.openPortNumber = port;
    link.broadcastFilter = BroadcastFilter{};
    return true;
}

// The off frame at once, with no wait: on the channel when it holds the rig's port, on a
// line of its own when the channel is on another port (terminal mode), on the port reopened
// when it was gone. False when it could not be written.
bool writeOffFrame() {
    const std::vector<std::uint8_t> frame = transmitOffFrame();
    if (frame.empty()) return false;
    RigLink& link = rigLink();
    const int port = controllerPort();
    try {
        if (link.openPortNumber == 0 && !reopenRigPort()) return false;
        if (link.openPortNumber == port) {
            if (!link.line) return false;
            link.line->send(frame);
            return true;
        }
        // Never to the terminal port: the rig's port opened beside it for the frame alone.
        const std::unique_ptr<console::SerialLine> side =
            console::devices().serial->open(port, portSetup(port));
        side->send(frame);
        return true;
    } catch (const console::Failure&) {
        return false;
    }
}

// One try at ending transmit; the event it brings.
E tryOff() {
    if (keysByLine()) return setKeyingLine(false) ? E::offConfirmed : E::portLost;
    if (transmitOffFrame().empty()) return E::offConfirmed;  // nothing could have keyed it
    if (rigLink().openPortNumber == 0) {
        // The port gone: the off is the first thing it gets back.
        if (!reopenRigPort()) return E::portLost;
        if (!writeOffFrame()) return E::portLost;
    }
    if (!busFree()) return writeOffFrame() ? E::offUnconfirmed : E::portLost;
    dropStaleBytes();
    try {
        const std::array<std::uint8_t, 1> off{civ::sub::transmitOff};
        const Outcome outcome =
            lateWord(exchange(civ::code(civ::Command::transceiveLines), transmitHead(), off, false),
                     false)
                .outcome;
        if (outcome == Outcome::done && has().acknowledges) return E::offConfirmed;
        // No word, a refusal, or a rig that never acknowledges: the rig is asked.
        const Reply reply = ask(civ::code(civ::Command::transceiveLines), transmitHead());
        if (reply.outcome == Outcome::done && reply.data.size() == 1 &&
            reply.data[0] == civ::sub::transmitOff)
            return E::offConfirmed;
        // A rig that refuses both the off and the question has no CI-V transmit: nothing of
        // ours can have keyed it.
        if (outcome == Outcome::refused && reply.outcome == Outcome::refused)
            return E::offConfirmed;
    } catch (const console::Failure&) {
        return E::portLost;
    }
    return E::offUnconfirmed;
}

void attemptOff() {
    machine.nextTryAt = now() + repeatSeconds;
    E event = E::offUnconfirmed;
    {
        machine.offInFlight = true;
        struct Landed {
            ~Landed() { machine.offInFlight = false; }
        } landed;
        event = tryOff();
    }
    apply(event);
    if (machine.settled) machine.settled();
}

// The rig's network line back after a drop: while transmit is not off the off frame is the
// first thing it carries, and the tick confirms it at once.
void offFirst() {
    if (!transmitNotOff()) return;
    const std::vector<std::uint8_t> frame = transmitOffFrame();
    RigLink& link = rigLink();
    if (keysByLine() || frame.empty() || !link.line || link.openPortNumber != controllerPort())
        return;
    try {
        link.line->send(frame);
    } catch (const console::Failure&) {
    }
    machine.offWanted = true;
    machine.nextTryAt = now();
}

// A network line to the rig that dropped is a port lost; its return is met with the off.
void watchNetworkLine() {
    RigLink& link = rigLink();
    if (!link.line || link.openPortNumber != controllerPort()) return;
    const console::LineStatus status = link.line->status();
    if (!status.network) return;
    if (status.reconnecting) {
        if (transmitNotOff() && !machine.offWanted) apply(E::portLost);
        return;
    }
    if (status.reconnects != machine.reconnectsSeen) {
        machine.reconnectsSeen = status.reconnects;
        offFirst();
    }
}

double idleHook(double deadline) {
    if (machine.inHook) return deadline;
    machine.inHook = true;
    struct Leave {
        ~Leave() { machine.inHook = false; }
    } leave;
    // A moment already past (the tick could not act: an off of its own under way) brings no
    // wait nearer, or the wait would spin.
    double due = deadline;
    const auto nearer = [&due](double at) {
        if (at > now()) due = std::min(due, at);
    };
    if (machine.keyingCheck) {
        if (const auto next = machine.keyingCheck()) nearer(*next);
    }
    watchNetworkLine();
    transmitTick();
    if (transmitNotOff()) {
        nearer(machine.deadline);
        // An attempt that took longer than the repeat has the next one due at once.
        if (machine.offWanted && !machine.offInFlight)
            nearer(std::max(machine.nextTryAt, now() + 0.01));
    }
    return due;
}

}  // namespace

TransmitState nextTransmitState(TransmitState from, TransmitEvent event) {
    return transitions[static_cast<std::size_t>(from)][static_cast<std::size_t>(event)];
}

Keying keying() {
    const auto ptt = records::stationOptions().ptt;
    if (!ptt || *ptt == records::PttMethod::cat) return has().transmit ? Keying::cat : Keying::none;
    return keysByLine() ? Keying::line : Keying::none;
}

bool keysByLine() {
    const records::StationOptions& options = records::stationOptions();
    return options.ptt &&
           (*options.ptt == records::PttMethod::rts || *options.ptt == records::PttMethod::dtr);
}

Outcome keyTransmit() {
    const Keying how = keying();
    if (how == Keying::none) return Outcome::lacking;
    installTransmitSafety();
    watchNetworkLine();  // a comeback before this keying is none of its business
    // Armed before the rig is keyed: a signal between the two still ends transmit.
    arm(true);
    Outcome outcome = Outcome::noAnswer;
    if (how == Keying::line) {
        const bool raised = setKeyingLine(true);
        apply(raised ? E::onConfirmed : E::onRefused);
        outcome = raised ? Outcome::done : Outcome::noAnswer;
    } else {
        try {
            outcome = sendTransmit(true);
        } catch (const console::Failure&) {
            outcome = Outcome::noAnswer;
        }
        if (outcome == Outcome::done) {
            apply(E::onConfirmed);
        } else if (outcome == Outcome::refused) {
            apply(E::onRefused);
        } else {
            // The word lost: the rig is asked what it did.
            std::optional<bool> on;
            try {
                on = askTransmit();
            } catch (const console::Failure&) {
            }
            if (on) {
                apply(*on ? E::onConfirmed : E::offConfirmed);
                if (*on) outcome = Outcome::done;
            } else {
                apply(E::onUnanswered);
            }
        }
    }
    return outcome;
}

void unkeyTransmit(UnkeyCause cause) {
    const bool asked = cause == UnkeyCause::request || cause == UnkeyCause::emergency;
    if (!transmitNotOff() && !asked) return;
    installTransmitSafety();
    if (transmitNotOff()) machine.offWanted = true;
    attemptOff();
}

void dropTransmitNow() {
    unkeyTransmit(UnkeyCause::emergency);
}

TransmitState transmitState() {
    return synced();
}

bool offInFlight() {
    return machine.offInFlight;
}

void setTransmitSettled(std::function<void()> settled) {
    machine.settled = std::move(settled);
}

bool unkeyPending() {
    return machine.offWanted && transmitNotOff();
}

void transmitTick() {
    if (machine.ticking || machine.offInFlight || !transmitNotOff()) return;
    machine.ticking = true;
    struct Done {
        ~Done() { machine.ticking = false; }
    } done;
    if (now() >= machine.deadline) machine.offWanted = true;
    // The rig's port gone under a keying: lost, and to be unkeyed once it is back.
    if (rigLink().openPortNumber == 0 && !keysByLine() && !machine.offWanted) apply(E::portLost);
    if (machine.offWanted && now() >= machine.nextTryAt) attemptOff();
}

bool checkTransmitAtStart() {
    // A keying port of its own is opened with its line off and let go: a line some earlier
    // run left up comes down.
    const int pttPort = records::stationOptions().pttPort;
    if (keysByLine() && pttPort != controllerPort()) {
        try {
            console::devices().serial->open(pttPort, portSetup(pttPort));
        } catch (const console::Failure&) {
        }
    }
    if (keying() != Keying::cat) return false;
    std::optional<bool> on;
    try {
        on = askTransmit();
    } catch (const console::Failure&) {
        return false;
    }
    if (!on || !*on) return false;
    installTransmitSafety();
    apply(E::foundOn);
    attemptOff();
    return true;
}

std::vector<std::uint8_t> transmitOffFrame() {
    if (!has().transmit) return {};
    const std::array<std::uint8_t, 2> data{civ::sub::transmit, civ::sub::transmitOff};
    return civ::frame(records::rigProfile(), civ::Command::transceiveLines, data);
}

void setKeyingCheck(std::function<std::optional<double>()> check) {
    machine.keyingCheck = std::move(check);
}

void installTransmitSafety() {
    console::setIdleHook(idleHook);
    setReconnectHandler(offFirst);
}

void setLastWordsSink(std::function<void(const LastWords&)> sink) {
    machine.sink = std::move(sink);
    if (machine.sink && machine.armed) machine.sink(lastWordsNow());
}

Outcome setTransmit(bool on) {
    if (!has().transmit) return Outcome::lacking;
    if (on) return keyTransmit();
    const Outcome outcome = sendTransmit(false);
    if (outcome == Outcome::done) {
        apply(E::offConfirmed);
    } else if (transmitNotOff()) {
        machine.offWanted = true;
        apply(E::offUnconfirmed);
    }
    return outcome;
}

std::optional<bool> readTransmit() {
    if (!has().transmit) return std::nullopt;
    const auto on = askTransmit();
    if (on) {
        if (*on)
            apply(E::onConfirmed);
        else
            apply(E::offConfirmed);
    }
    return on;
}

double transmitDeadline() {
    return machine.deadline;
}

void portOpened(int portNumber) {
    // The poll's reopening of the controller port keeps a line that keys raised.
    if (transmitState() == S::keyed && keysByLine() &&
        records::stationOptions().pttPort == portNumber && portNumber == controllerPort())
        setKeyingLine(true);
}

void leavingRigPort() {
    unkeyTransmit(UnkeyCause::leaving);
}

void resetTransmit() {
    machine = Machine{};
    console::setIdleHook(nullptr);
}

}  // namespace riglink
