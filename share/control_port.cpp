// Sessions of the shared control port: in order per client, turns between clients at the bus.
#include "share/control_port.h"

#include <utility>

#include "link/rig_link.h"

namespace share {
namespace {

// The sets whose frame is followed by a poll that confirms what the rig took.
bool confirmsItself(Command command) {
    return command == Command::setFrequency || command == Command::setMode ||
           command == Command::setVfo;
}

bool sameSet(const Request& a, const Request& b) {
    return a.command == b.command && a.frequencyHz == b.frequencyHz && a.modeCode == b.modeCode &&
           a.dataMode == b.dataMode && a.vfo == b.vfo;
}

}  // namespace

void ControlPort::connected(int client) {
    sessions_[client] = Session{};
}

void ControlPort::disconnected(int client) {
    sessions_.erase(client);
    if (client == keyer_) dropTransmit();
}

void ControlPort::received(int client, std::string_view bytes) {
    const auto found = sessions_.find(client);
    if (found == sessions_.end()) return;
    Session& s = found->second;
    for (LineAssembler::Line& line : s.lines.take(bytes)) {
        if (line.overlong) {
            Request r;
            r.fault = Reply::invalidParameter;
            r.arrival = ++arrivals_;
            s.waiting.push_back(std::move(r));
            continue;
        }
        for (Request& r : parseLine(line.text)) {
            r.arrival = ++arrivals_;
            r.receivedAt = station_.now();
            s.waiting.push_back(std::move(r));
        }
    }
    answerWithoutBus(client);
    // A client far ahead of its answers is not read until they catch up.
    const auto still = sessions_.find(client);
    if (still != sessions_.end() && still->second.waiting.size() > queueLimit &&
        !still->second.paused) {
        still->second.paused = true;
        clients_.setReading(client, false);
    }
}

bool ControlPort::repeatsPendingSet(const Request& r) const {
    return pendingSet_ && r.arrival > pendingSince_ && sameSet(r, *pendingSet_);
}

bool ControlPort::needsBus(const Request& r, const RigView& view) const {
    const Abilities can = station_.abilities();
    if (r.command == Command::getLevel && r.level == strengthLevel && can.sMeter) return true;
    if (r.fault != Reply::ok) return false;
    switch (r.command) {
        case Command::setFrequency:
        case Command::setMode:
        case Command::setVfo:
            return !repeatsPendingSet(r);
        case Command::setPtt:
            // Off never waits for the bus.
            return r.ptt != 0 && can.transmit;
        case Command::setSplitVfo:
        case Command::setSplitFrequency:
        case Command::setSplitMode:
        case Command::getSplitFrequency:
        case Command::getSplitMode:
            return can.split;
        case Command::getPtt:
            return view.transmitSettling && can.transmit;
        case Command::getFrequency:
            return !view.frequencyFresh && view.polling;
        case Command::getMode:
            return !view.modeFresh && view.polling;
        default:
            return false;
    }
}

Answer ControlPort::transmitAnswer(int client, const Request& r) {
    if (!station_.abilities().transmit) return faultAnswer(Reply::notAvailable);
    if (r.command == Command::getPtt) return pttAnswer(station_.view().transmitting ? 1 : 0);
    if (r.ptt != 0) {
        // Held behind a dialogue or the terminal too long: never keyed late.
        if (station_.now() - r.receivedAt > keyingLateSeconds) return faultAnswer(Reply::timedOut);
        const Reply keyed = station_.setTransmit(true);
        // An on without the rig's word may still have keyed it: its client is kept all the
        // same, so that its going or the time-out ends it.
        if (keyed != Reply::ok && !station_.view().transmitting) return faultAnswer(keyed);
        if (!sessions_.count(client)) {
            // Gone while its transmitter was being keyed.
            dropTransmit();
        } else if (keyer_ == 0) {
            clients_.wakeAfter(station_.transmitTimeoutSeconds());
            keyer_ = client;
        } else {
            keyer_ = client;
        }
        return keyed == Reply::ok ? doneAnswer() : faultAnswer(keyed);
    }
    dropTransmit();
    return doneAnswer();
}

Answer ControlPort::splitVfoAnswer(const Request& r, const RigView& view) const {
    if (r.command == Command::getSplitVfo)
        return splitAnswer(view.split, view.split && view.vfo == Vfo::a ? Vfo::b : view.vfo);
    // Without a split command only "split off" can be honoured.
    return r.split ? faultAnswer(Reply::notAvailable) : doneAnswer();
}

// The split requests where the rig has split: each over the bus.
Answer ControlPort::splitAnswerOf(const Request& r) {
    switch (r.command) {
        case Command::setSplitVfo:
            return faultAnswer(station_.setSplit(r.split));
        case Command::setSplitFrequency:
            return faultAnswer(station_.setSplitFrequency(r.frequencyHz));
        case Command::setSplitMode:
            return faultAnswer(station_.setSplitMode({r.modeCode, r.dataMode}));
        case Command::getSplitFrequency: {
            const auto hertz = station_.splitFrequency();
            return hertz ? splitFrequencyAnswer(*hertz) : faultAnswer(Reply::timedOut);
        }
        default: {
            const auto mode = station_.splitMode();
            return mode ? splitModeAnswer(mode->code, passbandOf(mode->code), mode->data)
                        : faultAnswer(Reply::timedOut);
        }
    }
}

Answer ControlPort::answerOf(int client, const Request& r, const RigView& view) {
    if (r.fault != Reply::ok) return faultAnswer(r.fault);
    switch (r.command) {
        case Command::getFrequency:
            // Stale and unpollable, the last known value is all there is; a poll that brought
            // no answer leaves nothing to give.
            if (!view.frequencyHz)
                return faultAnswer(view.polling ? Reply::timedOut : Reply::notAvailable);
            return frequencyAnswer(*view.frequencyHz);
        case Command::getMode:
            if (!view.modeCode)
                return faultAnswer(view.polling ? Reply::timedOut : Reply::notAvailable);
            return modeAnswer(*view.modeCode, passbandOf(*view.modeCode), view.dataMode);
        case Command::getVfo:
            if (view.memoryMode) return {Reply::ok, {{"VFO", "MEM"}}, {}};
            return vfoAnswer(view.vfo);
        case Command::setFrequency:
        case Command::setMode:
        case Command::setVfo:
            // The same set as the one being confirmed: its frame is out already.
            return doneAnswer();
        case Command::getSplitVfo:
        case Command::setSplitVfo:
            return splitVfoAnswer(r, view);
        case Command::getPtt:
        case Command::setPtt:
            return transmitAnswer(client, r);
        case Command::getPowerStatus:
            return powerStatusAnswer(true);
        case Command::checkVfo:
            return checkVfoAnswer();
        case Command::dumpState:
            return stateAnswer(dumpState(station_.facts()));
        case Command::getLockMode:
            return lockModeAnswer();
        case Command::quit:
            return doneAnswer();
        default:
            return faultAnswer(Reply::notAvailable);
    }
}

Answer ControlPort::carryOut(int client, const Request& r) {
    switch (r.command) {
        case Command::setFrequency:
            return faultAnswer(station_.tune(r.frequencyHz));
        case Command::setMode:
            return faultAnswer(station_.setProtocolMode({r.modeCode, r.dataMode}));
        case Command::setVfo:
            return faultAnswer(station_.selectVfo(r.vfo));
        case Command::setPtt:
        case Command::getPtt:
            return transmitAnswer(client, r);
        case Command::getLevel: {
            const auto decibels = station_.strength();
            return decibels ? levelAnswer(*decibels) : faultAnswer(Reply::timedOut);
        }
        case Command::getFrequency:
        case Command::getMode: {
            // Only what the get needs is asked.
            if (r.command == Command::getFrequency)
                station_.refreshFrequency();
            else
                station_.refreshMode();
            // A get is answered from what the poll brought, fresh or not.
            RigView after = station_.view();
            after.polling = true;
            // A memory channel the rig gave no frequency for is an empty one: rigctld's
            // answer for a blank channel is frequency 0.
            if (r.command == Command::getFrequency && after.memoryMode && !after.frequencyFresh)
                return frequencyAnswer(0);
            return answerOf(client, r, after);
        }
        default:
            return splitAnswerOf(r);
    }
}

void ControlPort::reply(int client, const Request& r, const Answer& answer) {
    clients_.send(client, formatAnswer(r, answer));
    if (r.command == Command::quit && r.fault == Reply::ok) {
        clients_.closeAfterSending(client);
        sessions_.erase(client);
        if (client == keyer_) dropTransmit();
    }
}

void ControlPort::answerWithoutBus(int client) {
    for (;;) {
        const auto found = sessions_.find(client);
        if (found == sessions_.end()) return;
        Session& s = found->second;
        if (s.inHand) return;
        const RigView view = station_.view();
        if (s.waiting.empty() || needsBus(s.waiting.front(), view)) {
            if (s.paused && s.waiting.size() <= queueLimit / 2) {
                s.paused = false;
                clients_.setReading(client, true);
            }
            return;
        }
        const Request r = std::move(s.waiting.front());
        s.waiting.pop_front();
        // In hand while it is answered: a T 0's off settling meanwhile answers nothing of this
        // client's ahead of it.
        s.inHand = true;
        const Answer answer = answerOf(client, r, view);
        if (const auto still = sessions_.find(client); still != sessions_.end())
            still->second.inHand = false;
        reply(client, r, answer);
    }
}

void ControlPort::answerAll() {
    std::vector<int> ids;
    for (const auto& [id, session] : sessions_) ids.push_back(id);
    for (int id : ids) answerWithoutBus(id);
}

bool ControlPort::wantsBus() const {
    const RigView view = station_.view();
    for (const auto& [id, s] : sessions_)
        if (!s.inHand && !s.waiting.empty() && needsBus(s.waiting.front(), view)) return true;
    return false;
}

bool ControlPort::serveFreeBus() {
    if (serving_) return false;
    // What the rig's state now answers (a poll of the operator's, say, made it fresh) goes
    // first, without the bus.
    answerAll();
    // Clients take turns: the first waiting one after the one served last.
    const RigView view = station_.view();
    int chosen = 0;
    for (int pass = 0; pass < 2 && chosen == 0; ++pass)
        for (const auto& [id, s] : sessions_) {
            if (pass == 0 && id <= lastServed_) continue;
            if (!s.inHand && !s.waiting.empty() && needsBus(s.waiting.front(), view)) {
                chosen = id;
                break;
            }
        }
    if (chosen == 0) return false;
    lastServed_ = chosen;
    serving_ = true;
    // Also when the operator gives the request up at a recovery prompt (Esc): the client is
    // free to be served again, its given-up request unanswered, as a lost one would be.
    struct Done {
        ControlPort& port;
        int client;
        ~Done() {
            port.serving_ = false;
            port.pendingSet_.reset();
            const auto found = port.sessions_.find(client);
            if (found != port.sessions_.end()) found->second.inHand = false;
        }
    } done{*this, chosen};

    // The request leaves the queue as it starts and is in this routine's hand alone: whatever
    // runs meanwhile (a poll's check points answer from the state) leaves it and the client's
    // later requests, which wait behind it, alone.
    Session& chosenSession = sessions_[chosen];
    const Request r = std::move(chosenSession.waiting.front());
    chosenSession.waiting.pop_front();
    chosenSession.inHand = true;
    // The rig's network port is connecting again: nothing reaches the rig meanwhile.
    const Answer answer =
        riglink::reconnecting() ? faultAnswer(Reply::timedOut) : carryOut(chosen, r);
    const auto found = sessions_.find(chosen);
    if (found != sessions_.end()) {
        found->second.inHand = false;
        reply(chosen, r, answer);
    }
    // A set is answered once its frame is out; what follows it is answered from the state
    // it left while the rig confirms it, and the same set again is not sent.
    if (confirmsItself(r.command) && answer.reply == Reply::ok) {
        pendingSet_ = r;
        pendingSince_ = arrivals_;
        answerAll();
        station_.confirm();
    }
    answerAll();
    return true;
}

void ControlPort::dropTransmit() {
    station_.dropTransmit();
    // The keying client is forgotten only once the rig is known to be off.
    if (station_.view().transmitting) return;
    keyer_ = 0;
    clients_.wakeAfter(std::nullopt);
}

void ControlPort::answerWaiting() {
    if (keyer_ != 0 && !station_.view().transmitting) {
        keyer_ = 0;
        clients_.wakeAfter(std::nullopt);
    }
    answerAll();
}

std::optional<double> ControlPort::refuseLateKeying() {
    const double now = station_.now();
    std::optional<double> next;
    std::vector<int> late;
    for (auto& [id, s] : sessions_) {
        for (Request& r : s.waiting) {
            if (r.command != Command::setPtt || r.ptt == 0 || r.fault != Reply::ok) continue;
            const double due = r.receivedAt + keyingLateSeconds;
            if (now >= due) {
                r.fault = Reply::timedOut;
                late.push_back(id);
            } else if (!next || due < *next) {
                next = due;
            }
        }
    }
    for (int id : late) answerWithoutBus(id);
    return next;
}

void ControlPort::transmitTimeUp() {
    if (keyer_ != 0) dropTransmit();
}

}  // namespace share
