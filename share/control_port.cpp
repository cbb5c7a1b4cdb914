// Sessions of the shared control port: in order per client, turns between clients at the bus.
#include "share/control_port.h"

#include <utility>

namespace share {

void ControlPort::connected(int client) {
    sessions_[client] = Session{};
}

void ControlPort::disconnected(int client) {
    sessions_.erase(client);
}

void ControlPort::received(int client, std::string_view bytes) {
    const auto found = sessions_.find(client);
    if (found == sessions_.end()) return;
    Session& s = found->second;
    for (LineAssembler::Line& line : s.lines.take(bytes)) {
        if (line.overlong) {
            Request r;
            r.fault = Reply::invalidParameter;
            s.waiting.push_back(std::move(r));
            continue;
        }
        for (Request& r : parseLine(line.text)) s.waiting.push_back(std::move(r));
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

bool ControlPort::needsBus(const Request& r, const RigView& view) const {
    if (r.fault != Reply::ok) return false;
    switch (r.command) {
        case Command::setFrequency:
        case Command::setMode:
        case Command::setVfo:
            return true;
        case Command::getFrequency:
            return !view.frequencyFresh && view.polling;
        case Command::getMode:
            return !view.modeFresh && view.polling;
        default:
            return false;
    }
}

Answer ControlPort::answerOf(const Request& r, const RigView& view) const {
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
            return modeAnswer(*view.modeCode, passbandOf(*view.modeCode));
        case Command::getVfo:
            if (view.memoryMode) return {Reply::ok, {{"VFO", "MEM"}}, {}};
            return vfoAnswer(view.vfo);
        case Command::getSplitVfo:
            return splitAnswer(false, view.vfo);
        case Command::setSplitVfo:
            // The rig has no split command: only "split off" can be honoured.
            return r.split ? faultAnswer(Reply::notAvailable) : doneAnswer();
        case Command::getPtt:
        case Command::setPtt:
            // No transmit command on this rig: PTT is by VOX or a line of its own.
            return faultAnswer(Reply::notAvailable);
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

void ControlPort::reply(int client, const Request& r, const Answer& answer) {
    clients_.send(client, formatAnswer(r, answer));
    if (r.command == Command::quit && r.fault == Reply::ok) {
        clients_.closeAfterSending(client);
        sessions_.erase(client);
    }
}

void ControlPort::answerWithoutBus(int client) {
    for (;;) {
        const auto found = sessions_.find(client);
        if (found == sessions_.end()) return;
        Session& s = found->second;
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
        reply(client, r, answerOf(r, view));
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
        if (!s.waiting.empty() && needsBus(s.waiting.front(), view)) return true;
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
            if (!s.waiting.empty() && needsBus(s.waiting.front(), view)) {
                chosen = id;
                break;
            }
        }
    if (chosen == 0) return false;
    lastServed_ = chosen;
    serving_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{serving_};

    // The request stays at the front while it runs, so the client's later requests, arriving
    // in the meantime, wait behind it.
    const Request r = sessions_[chosen].waiting.front();
    Reply result = Reply::ok;
    switch (r.command) {
        case Command::setFrequency:
            result = station_.tune(r.frequencyHz);
            break;
        case Command::setMode:
            result = station_.setMode(r.modeCode);
            break;
        case Command::setVfo:
            result = station_.selectVfo(r.vfo);
            break;
        default:
            station_.poll();
            break;
    }
    const auto found = sessions_.find(chosen);
    if (found != sessions_.end() && !found->second.waiting.empty()) {
        found->second.waiting.pop_front();
        const bool isSet = r.command == Command::setFrequency || r.command == Command::setMode ||
                           r.command == Command::setVfo;
        // A get is answered from what the poll brought, fresh or not.
        RigView after = station_.view();
        after.polling = true;
        reply(chosen, r, isSet ? Answer{result, {}, {}} : answerOf(r, after));
    }
    answerAll();
    return true;
}

}  // namespace share
