// Sessions of the shared control port: in order per client, turns between clients at the bus.
#include "share/control_port.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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

// The passband of the mode in use: the rig's filter's, or on a rig that reports none the one a
// client asked for, as Hamlib keeps it.
long passbandNow(const RigView& view, const civ::RigProfile& profile) {
    if (!profile.modeFilterByte && view.clientPassbandHz > 0) return view.clientPassbandHz;
    return civ::passbandOf(profile, view.modeCode.value_or(0), view.filter);
}

std::string modeTextOf(const std::optional<records::RigMode>& mode) {
    return mode ? protocolNameOf(mode->code, mode->data) : "None";
}

long widthOf(const civ::RigProfile& profile, const std::optional<records::RigMode>& mode) {
    return mode ? civ::passbandOf(profile, mode->code, mode->filter) : 0;
}

// Freq, Mode, Width, Split, SatMode: rigctld's record of one VFO.
Answer vfoInfoAnswer(Vfo vfo, const RigView& view, const civ::RigProfile& profile) {
    const bool inUse = vfo == view.vfo;
    std::optional<records::RigMode> mode = view.otherMode;
    if (inUse && view.modeCode) mode = records::RigMode{*view.modeCode, view.filter, view.dataMode};
    if (inUse && !view.modeCode) mode.reset();
    const auto hertz = inUse ? view.frequencyHz : view.otherFrequencyHz;
    return {Reply::ok,
            {{"Freq", hertzText(hertz.value_or(0))},
             {"Mode", modeTextOf(mode)},
             {"Width",
              std::to_string(inUse && mode ? passbandNow(view, profile) : widthOf(profile, mode))},
             {"Split", view.split ? "1" : "0"},
             {"SatMode", "0"}},
            {}};
}

// Both VFOs, split, the rig, signed with a CRC as Hamlib's clients check it.
Answer rigInfoAnswer(const RigView& view, const civ::RigProfile& profile) {
    std::string text;
    for (const Vfo vfo : {Vfo::a, Vfo::b}) {
        const Answer one = vfoInfoAnswer(vfo, view, profile);
        const bool receives = vfo == view.vfo;
        const bool transmits = view.split ? !receives : receives;
        text += std::string("VFO=") + vfoName(vfo) + " Freq=" + one.values[0].text +
                " Mode=" + one.values[1].text + " Width=" + one.values[2].text +
                " RX=" + (receives ? "1" : "0") + " TX=" + (transmits ? "1" : "0") + "\n";
    }
    text += std::string("Split=") + (view.split ? "1" : "0") + " SatMode=0\n";
    text += std::string("Rig=") + profile.name + "\nApp=rigdx\nVersion=1\n";
    char crc[24];
    std::snprintf(crc, sizeof crc, "CRC=0x%08x\n", static_cast<unsigned>(crc32Of(text)));
    return {Reply::ok, {}, text + crc + "\n"};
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
    if (const auto still = sessions_.find(client); still != sessions_.end())
        still->second.pauseWhenFarAhead(client, clients_);
    wakeForOverdue();
}

namespace {

// A get the state can answer when the rig cannot be asked in time.
bool readsState(const Request& r) {
    return r.command == Command::getFrequency || r.command == Command::getMode ||
           r.command == Command::getSplitVfo;
}

}  // namespace

void ControlPort::wakeForOverdue() {
    const RigView view = station_.view();
    std::optional<double> first;
    for (const auto& [id, s] : sessions_) {
        if (s.waiting.empty() || s.inHand) continue;
        // Each client's first waiting request; the rest wait behind it.
        const Request& r = s.waiting.front();
        if (!needsBus(r, view) || (!readsState(r) && lastOffered_ > r.receivedAt)) continue;
        if (!first || r.receivedAt < *first) first = r.receivedAt;
    }
    if (!first) return clients_.wakeForRequests(std::nullopt);
    const double left = *first + busWaitSeconds - station_.now();
    clients_.wakeForRequests(left > 0 ? left : 0.0);
}

void ControlPort::requestsOverdue() {
    // The bus is in use: its end offers the rest a turn and asks again.
    if (serving_) return;
    const double now = station_.now();
    std::vector<int> clients;
    for (const auto& entry : sessions_) clients.push_back(entry.first);
    for (const int client : clients) {
        for (;;) {
            const auto found = sessions_.find(client);
            if (found == sessions_.end() || found->second.waiting.empty()) break;
            RigView view = station_.view();
            const Request r = found->second.waiting.front();
            if (!needsBus(r, view)) {
                answerWithoutBus(client);
                const auto again = sessions_.find(client);
                if (again == sessions_.end() || again->second.waiting.empty() ||
                    !needsBus(again->second.waiting.front(), station_.view()))
                    break;
                continue;
            }
            if (now - r.receivedAt < busWaitSeconds - 1e-6) break;
            const bool get = readsState(r);
            // The bus offered since it came: it waits its turn among the others' requests and
            // is carried out; only a get is answered from the state meanwhile.
            if (!get && lastOffered_ > r.receivedAt) break;
            found->second.waiting.pop_front();
            // A get takes the state as it is (none known: a time-out); everything else cannot
            // be done in time.
            view.frequencyFresh = view.modeFresh = view.splitFresh = true;
            reply(client, r, get ? answerOf(client, r, view) : faultAnswer(Reply::timedOut));
        }
    }
    wakeForOverdue();
}

bool ControlPort::repeatsPendingSet(const Request& r) const {
    return pendingSet_ && r.arrival > pendingSince_ && sameSet(r, *pendingSet_);
}

Request ControlPort::targeted(const Request& r, const RigView& view) const {
    if (!r.vfoNamed || r.vfo == Vfo::current || r.vfo == view.vfo || view.memoryMode) return r;
    Request other = r;
    switch (r.command) {
        case Command::getFrequency:
            other.command = Command::getSplitFrequency;
            break;
        case Command::setFrequency:
            other.command = Command::setSplitFrequency;
            break;
        case Command::getMode:
            other.command = Command::getSplitMode;
            break;
        case Command::setMode:
            other.command = Command::setSplitMode;
            break;
        default:
            break;
    }
    return other;
}

namespace {

// The level or function a request names, and the control that serves it on this rig.
std::optional<Control> controlOf(const Request& r, const Abilities& can) {
    const bool function = r.command == Command::getFunction || r.command == Command::setFunction;
    if (function) {
        if (!can.controls.ritXit) return std::nullopt;
        if (r.level == "RIT") return Control::ritOn;
        if (r.level == "XIT") return Control::xitOn;
        return std::nullopt;
    }
    const LevelName* level = levelNamed(r.level);
    if (!level) return std::nullopt;
    if (r.command == Command::setLevel && !level->settable) return std::nullopt;
    const bool has = level->control == Control::sMeter ? can.sMeter
                     : level->control == Control::rfPower || level->control == Control::afGain ||
                             level->control == Control::keySpeed
                         ? can.controls.levels
                         : can.controls.meters;
    if (!has) return std::nullopt;
    return level->control;
}

}  // namespace

namespace {

// A fault the port may lift: a level or function the rig may have.
bool lifted(const Request& r) {
    return r.fault == Reply::notAvailable && levelRequest(r.command);
}

}  // namespace

bool ControlPort::needsBus(const Request& request, const RigView& view) const {
    const Abilities can = station_.abilities();
    if (request.fault != Reply::ok && !lifted(request)) return false;
    const Request r = targeted(request, view);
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
        case Command::getSplitVfo:
            return can.split && view.polling && !view.splitFresh;
        case Command::getPtt:
            return view.transmitSettling && can.transmit;
        case Command::getFrequency:
            return !view.frequencyFresh && view.polling;
        case Command::getMode:
            return !view.modeFresh && view.polling;
        case Command::getLevel:
        case Command::setLevel:
        case Command::getFunction:
        case Command::setFunction:
            return controlOf(r, can).has_value();
        case Command::getRit:
        case Command::setRit:
        case Command::getXit:
        case Command::setXit:
            return can.controls.ritXit;
        case Command::sendMorse:
        case Command::stopMorse:
            return can.controls.cw;
        case Command::setPowerStatus:
            return can.controls.power;
        default:
            return false;
    }
}

Answer ControlPort::levelAnswerOf(const Request& r) {
    const Abilities can = station_.abilities();
    const auto control = controlOf(r, can);
    if (!control) return faultAnswer(Reply::notAvailable);
    if (r.command == Command::setFunction)
        return faultAnswer(station_.writeControl(*control, r.on ? 1 : 0));
    if (r.command == Command::setLevel) {
        const auto reading = readingOf(*levelNamed(r.level), r.levelValue);
        if (!reading) return faultAnswer(Reply::invalidParameter);
        return faultAnswer(station_.writeControl(*control, *reading));
    }
    if (*control == Control::sMeter) {
        const auto decibels = station_.strength();
        if (!decibels) return faultAnswer(Reply::timedOut);
        return levelValueAnswer(std::to_string(*decibels));
    }
    const auto reading = station_.readControl(*control);
    if (!reading) return faultAnswer(Reply::timedOut);
    if (r.command == Command::getFunction)
        return {Reply::ok, {{nullptr, std::to_string(*reading)}}, {}};
    return levelValueAnswer(levelText(*levelNamed(r.level), *reading));
}

// RIT and XIT share the rig's one offset (21 00); each is switched on and off by its function
// (U RIT 1), as Hamlib's ICOM driver keeps them.
Answer ControlPort::controlAnswerOf(const Request& r) {
    const bool rit = r.command == Command::getRit || r.command == Command::setRit;
    switch (r.command) {
        case Command::getRit:
        case Command::getXit: {
            const auto offset = station_.readControl(Control::ritOffset);
            if (!offset) return faultAnswer(Reply::rejected);
            return {Reply::ok, {{rit ? "RIT" : "XIT", std::to_string(*offset)}}, {}};
        }
        case Command::setRit:
        case Command::setXit:
            return faultAnswer(station_.writeControl(Control::ritOffset, r.offsetHz));
        case Command::sendMorse:
            return faultAnswer(station_.sendMorse(r.text));
        case Command::stopMorse:
            return faultAnswer(station_.stopMorse());
        default:
            return faultAnswer(station_.setPower(r.on));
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
            return faultAnswer(station_.setSplitMode(
                {r.modeCode, r.dataMode,
                 civ::filterFor(station_.profile(), r.modeCode, r.passbandHz)}));
        case Command::getSplitFrequency: {
            const auto hertz = station_.splitFrequency();
            return hertz ? splitFrequencyAnswer(*hertz) : faultAnswer(Reply::timedOut);
        }
        default: {
            const auto mode = station_.splitMode();
            return mode ? splitModeAnswer(
                              mode->code,
                              civ::passbandOf(station_.profile(), mode->code, mode->filter),
                              mode->data)
                        : faultAnswer(Reply::timedOut);
        }
    }
}

Answer ControlPort::answerOf(int client, const Request& request, const RigView& view) {
    if (request.fault != Reply::ok && !lifted(request)) return faultAnswer(request.fault);
    const Request r = targeted(request, view);
    const civ::RigProfile& profile = station_.profile();
    switch (r.command) {
        case Command::getFrequency:
            if (view.unconfirmed) return faultAnswer(Reply::timedOut);
            // Stale and unpollable, the last known value is all there is; a poll that brought
            // no answer leaves nothing to give.
            if (!view.frequencyHz)
                return faultAnswer(view.polling ? Reply::timedOut : Reply::notAvailable);
            return frequencyAnswer(*view.frequencyHz);
        case Command::getMode:
            if (view.unconfirmed) return faultAnswer(Reply::timedOut);
            if (!view.modeCode)
                return faultAnswer(view.polling ? Reply::timedOut : Reply::notAvailable);
            return modeAnswer(*view.modeCode, passbandNow(view, profile), view.dataMode);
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
        case Command::checkVfo:
            return checkVfoAnswer(sessions_.count(client) && sessions_.at(client).vfoMode);
        case Command::dumpState:
            return stateAnswer(dumpState(station_.facts()));
        case Command::getLockMode:
            return lockModeAnswer(sessions_.count(client) && sessions_.at(client).locked);
        case Command::setLockMode:
            if (sessions_.count(client)) sessions_.at(client).locked = r.on;
            return doneAnswer();
        case Command::setVfoOption:
            if (sessions_.count(client)) sessions_.at(client).vfoMode = r.on;
            return doneAnswer();
        case Command::getVfoInfo:
            return vfoInfoAnswer(r.vfo == Vfo::current ? view.vfo : r.vfo, view, profile);
        case Command::getRigInfo:
            return rigInfoAnswer(view, profile);
        case Command::getVfoList:
            return {Reply::ok, {{"VFOs", "VFOA VFOB MEM "}}, {}};
        case Command::getModes: {
            const std::string text = modesText(profile);
            const std::size_t end = text.find('\n');
            return {Reply::ok, {{"Modes", text.substr(0, end)}}, text.substr(end + 1) + "\n"};
        }
        case Command::dumpCaps:
            return {Reply::ok, {}, capsText(station_.facts(), profile)};
        case Command::getPowerStatus:
            return powerStatusAnswer(!view.silent);
        case Command::quit:
            return doneAnswer();
        default:
            // The clock, and the levels and functions where the rig lacks them.
            return faultAnswer(Reply::notAvailable);
    }
}

Answer ControlPort::carryOut(int client, const Request& request) {
    const Request r = targeted(request, station_.view());
    switch (r.command) {
        case Command::setFrequency:
            return faultAnswer(station_.tune(r.frequencyHz));
        case Command::setMode:
            return faultAnswer(station_.setProtocolMode(
                {r.modeCode, r.dataMode,
                 civ::filterFor(station_.profile(), r.modeCode, r.passbandHz), r.passbandHz}));
        case Command::setVfo:
            return faultAnswer(station_.selectVfo(r.vfo));
        case Command::setPtt:
        case Command::getPtt:
            return transmitAnswer(client, r);
        case Command::getLevel:
        case Command::setLevel:
        case Command::getFunction:
        case Command::setFunction:
            return levelAnswerOf(r);
        case Command::getRit:
        case Command::setRit:
        case Command::getXit:
        case Command::setXit:
        case Command::sendMorse:
        case Command::stopMorse:
        case Command::setPowerStatus:
            return controlAnswerOf(r);
        case Command::getSplitVfo: {
            if (!station_.readSplit()) return faultAnswer(Reply::timedOut);
            return splitVfoAnswer(r, station_.view());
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
        if (s.waiting.empty() || needsBus(s.waiting.front(), view))
            return s.resumeWhenCaughtUp(client, clients_);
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
    lastOffered_ = station_.now();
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
    // A rig that has stopped answering: a set is answered only once the rig confirms it.
    const bool silent = station_.view().silent;
    // The rig's network port is connecting again: nothing reaches the rig meanwhile.
    Answer answer = riglink::reconnecting() ? faultAnswer(Reply::timedOut) : carryOut(chosen, r);
    const bool confirming = confirmsItself(targeted(r, view).command) && answer.reply == Reply::ok;
    if (confirming && silent) {
        station_.confirm();
        if (station_.view().unconfirmed) answer = faultAnswer(Reply::timedOut);
    }
    const auto found = sessions_.find(chosen);
    if (found != sessions_.end()) {
        found->second.inHand = false;
        reply(chosen, r, answer);
    }
    // A set is answered once its frame is out; what follows it is answered from the state
    // it left while the rig confirms it, and the same set again is not sent.
    if (confirming && !silent) {
        pendingSet_ = r;
        pendingSince_ = arrivals_;
        answerAll();
        station_.confirm();
    }
    answerAll();
    wakeForOverdue();
    return true;
}

void ControlPort::dropTransmit() {
    station_.dropTransmit();
    // The keying client is forgotten only once the rig is known to be off.
    if (!station_.view().transmitting) keyer_ = 0;
}

void ControlPort::answerWaiting() {
    if (keyer_ != 0 && !station_.view().transmitting) keyer_ = 0;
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

}  // namespace share
