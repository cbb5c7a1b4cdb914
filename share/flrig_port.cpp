// flrig's methods on the station. VFO A and B are the rig's own: the one in use is read from the
// rig's state, the other through the rig's commands for the unselected VFO, never made up.
#include "share/flrig_port.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "civ/civ.h"
#include "console/console.h"
#include "records/records.h"
#include "share/answers.h"

namespace share {
namespace {

using xmlrpc::Array;
using xmlrpc::MethodCall;
using XValue = xmlrpc::Value;

constexpr std::string_view version = "1.4.7";

// flrig's name of a mode is Hamlib's plain one; its data mode adds "-D" (USB-D).
std::string dataName(const civ::Mode& mode) {
    return std::string(mode.protocolName) + "-D";
}

bool hasDataMode(const civ::Mode& mode) {
    return *mode.dataProtocolName != '\0';
}

// The methods served. Every other name is flrig's unknown-method fault.
constexpr std::array<std::string_view, 44> methods{
    "main.get_version", "rig.get_xcvr",      "rig.get_info",        "system.listMethods",
    "rig.get_vfo",      "rig.get_vfoA",      "rig.get_vfoB",        "rig.set_vfo",
    "rig.set_vfoA",     "rig.set_vfoB",      "rig.set_verify_vfoA", "rig.set_verify_vfoB",
    "rig.get_mode",     "rig.get_modeA",     "rig.get_modeB",       "rig.set_mode",
    "rig.set_modeA",    "rig.set_modeB",     "rig.get_modes",       "rig.get_bw",
    "rig.get_bwA",      "rig.get_bwB",       "rig.set_bw",          "rig.set_bwA",
    "rig.set_bwB",      "rig.set_bandwidth", "rig.get_bws",         "rig.get_ptt",
    "rig.set_ptt",      "rig.set_ptt_fast",  "rig.get_split",       "rig.set_split",
    "rig.get_AB",       "rig.set_AB",        "rig.get_smeter",      "rig.get_DBM",
    "rig.get_pwrmeter", "rig.get_swrmeter",  "rig.get_SWR",         "rig.get_pwrmeter_scale",
    "rig.cat_string",   "rig.get_sideband",  "rig.get_vfo_AB",      "rig.get_trx",
};

std::string ok(const XValue& value) {
    return xmlrpc::responseBody(value);
}

// flrig answers a mode set with the int 1 and its other sets with an empty value.
std::string done(const MethodCall& call) {
    if (call.method.starts_with("rig.set_mode")) return ok(XValue::integer(1));
    return ok(XValue::text(""));
}

std::string fault(const MethodCall& call, std::string_view why) {
    return xmlrpc::faultBody(-1, call.method + ": " + std::string(why));
}

const char* replyText(Reply reply) {
    switch (reply) {
        case Reply::ok:
            return "done";
        case Reply::invalidParameter:
            return "invalid parameter";
        case Reply::timedOut:
            return "the rig did not answer";
        case Reply::ioError:
            return "the rig's port failed";
        case Reply::rejected:
            return "the rig refused it";
        case Reply::notAvailable:
            return "the rig has no such command";
        case Reply::protocolError:
            break;
    }
    return "protocol error";
}

std::string outcome(const MethodCall& call, Reply reply) {
    return reply == Reply::ok ? done(call) : fault(call, replyText(reply));
}

// The rig's width for a mode: its filter's, from the profile's widths where the rig reported
// the filter, else the passband a rig of this kind gives the mode.
long widthOf(std::uint8_t modeCode, bool data, const std::optional<records::RigMode>& known) {
    if (known && known->code == modeCode && known->filter != 0) {
        const int hertz =
            civ::filterWidthHz(records::rigProfile().filterWidths, modeCode, known->filter, data);
        if (hertz > 0) return hertz;
    }
    return passbandOf(modeCode);
}

bool hasDataModes() {
    const civ::RigCommands& has = records::rigProfile().commands;
    return has.dataMode || has.selectedVfo;
}

// The menu's modes the rig's menu has, and the other modes the rig takes.
bool rigTakes(std::uint8_t modeCode) {
    const civ::RigProfile& profile = records::rigProfile();
    if (civ::modeForCode(modeCode)) return (profile.menuModes & (1U << modeCode)) != 0;
    return civ::takesModeCode(profile, modeCode);
}

// Which VFO a method names: 'A', 'B', or 0 for the one in use.
char sideOf(std::string_view method, std::string_view stem) {
    if (method.size() == stem.size() + 1) return method.back();
    return 0;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

}  // namespace

std::string flrigModeName(std::uint8_t modeCode, bool data) {
    // Beyond the menu's six, flrig's names are the rig's own (CW-R, RTTY-R, PSK).
    const civ::Mode* mode = civ::anyModeForCode(modeCode);
    if (!mode) return "";
    if (data && hasDataMode(*mode)) return dataName(*mode);
    return civ::modeForCode(modeCode) ? mode->protocolName : mode->directoryText;
}

std::optional<ProtocolMode> flrigMode(std::string_view name) {
    for (const civ::Mode& m : civ::modeTable) {
        if (name == m.protocolName) return ProtocolMode{m.code, false};
        if (hasDataMode(m) && name == dataName(m)) return ProtocolMode{m.code, true};
    }
    // The rig's other modes by the names flrigModeName gives them.
    for (const civ::Mode& m : civ::allModes)
        if (!civ::modeForCode(m.code) && name == m.directoryText)
            return ProtocolMode{m.code, false};
    return std::nullopt;
}

int flrigSMeter(int decibels) {
    if (decibels <= -54) return 0;
    if (decibels <= 0) return (decibels + 54) * 50 / 54;
    if (decibels >= 60) return 100;
    return 50 + decibels * 50 / 60;
}

FlrigPort::FlrigPort(Station& station, Clients& clients, std::string transceiver, MeterReader meter,
                     FilterWidthControl filter)
    : station_(station),
      clients_(clients),
      transceiver_(std::move(transceiver)),
      meter_(std::move(meter)),
      filter_(std::move(filter)) {}

std::vector<int> FlrigPort::widthsFor(std::uint8_t mode) const {
    if (!filter_.widths || !filter_.read || !filter_.set) return {};
    return filter_.widths(mode);
}

// flrig's set_bw takes an index into get_bws's widths, set_bandwidth a width in hertz; either
// sets the nearest width the rig has for its mode, then reads back what the rig took.
std::optional<std::string> FlrigPort::setWidth(const MethodCall& call, bool busFree) {
    const RigView view = station_.view();
    const bool bandwidth = call.method == "rig.set_bandwidth";
    const bool onB = view.vfo == Vfo::b && !view.memoryMode;
    const char side = bandwidth ? '\0' : sideOf(call.method, "rig.set_bw");
    const bool other = side != 0 && ((side == 'B') != onB);
    const auto value = call.params.empty() ? std::nullopt : xmlrpc::numberOf(call.params[0]);
    const std::vector<int> widths = view.modeCode ? widthsFor(*view.modeCode) : std::vector<int>{};
    if (!value || other || widths.empty()) {
        // Not settable here; a width the rig already has is no change.
        if (value && view.modeCode &&
            std::lround(*value) ==
                widthOf(*view.modeCode, view.dataMode, records::rigState().current.mode))
            return done(call);
        return fault(call, other ? "the filter width is set on the VFO in use"
                                 : "the filter width is not set through this port");
    }
    if (!busFree) return std::nullopt;
    const long asked = std::lround(*value);
    long hertz = asked;
    if (!bandwidth && asked >= 0 && asked < static_cast<long>(widths.size()))
        hertz = widths[static_cast<std::size_t>(asked)];
    int nearest = widths.front();
    for (const int width : widths)
        if (std::labs(width - hertz) <= std::labs(nearest - hertz)) nearest = width;
    const std::uint8_t mode = *view.modeCode;
    const Reply r = filter_.set(mode, nearest);
    if (r != Reply::ok) return fault(call, replyText(r));
    const auto now = filter_.read(mode);
    if (!now) return fault(call, "the rig did not answer");
    if (*now != nearest) return fault(call, "the rig kept another width");
    return done(call);
}

void FlrigPort::connected(int client) {
    sessions_[client] = Session{};
}

void FlrigPort::disconnected(int client) {
    // XML-RPC has no session: a client may well reconnect for each call, so a transmitter it
    // keyed stays on until its set_ptt 0, the time-out or the emergency key.
    sessions_.erase(client);
}

void FlrigPort::received(int client, std::string_view bytes) {
    const auto found = sessions_.find(client);
    if (found == sessions_.end()) return;
    Session& s = found->second;
    for (xmlrpc::HttpRequest& request : s.http.take(bytes)) {
        Call call;
        call.arrivedAt = console::monotonicSeconds();
        call.keepAlive = request.keepAlive;
        if (request.errorStatus != 0) {
            call.what = request.errorStatus;
        } else {
            auto parsed = xmlrpc::parseMethodCall(request.body);
            if (auto* c = std::get_if<MethodCall>(&parsed)) {
                call.what = std::move(*c);
            } else {
                call.what = std::get<std::string>(parsed);
            }
        }
        s.waiting.push_back(std::move(call));
    }
    answerWithoutBus(client);
    const auto still = sessions_.find(client);
    if (still != sessions_.end()) still->second.pauseWhenFarAhead(client, clients_);
}

void FlrigPort::reply(int client, const Call& call, const std::string& body) {
    const auto found = sessions_.find(client);
    if (found == sessions_.end()) return;
    // Marked before sending: a connection closed at once is gone (and its session with it)
    // by the time closeAfterSending returns.
    const int* status = std::get_if<int>(&call.what);
    const bool closing = status != nullptr || !call.keepAlive;
    if (closing) found->second.closed = true;
    clients_.send(client,
                  status ? xmlrpc::httpError(*status) : xmlrpc::httpResponse(body, call.keepAlive));
    if (closing) clients_.closeAfterSending(client);
}

void FlrigPort::answerWithoutBus(int client) {
    for (;;) {
        const auto found = sessions_.find(client);
        if (found == sessions_.end()) return;
        Session& s = found->second;
        if (s.waiting.empty() || s.closed || s.serving) break;
        const auto body = answer(s.waiting.front(), false);
        if (!body) break;
        const Call call = std::move(s.waiting.front());
        s.waiting.pop_front();
        reply(client, call, *body);
    }
    const auto found = sessions_.find(client);
    if (found != sessions_.end()) found->second.resumeWhenCaughtUp(client, clients_);
}

bool FlrigPort::wantsBus() const {
    if (confirmPending_) return true;
    for (const auto& [client, s] : sessions_)
        if (!s.waiting.empty() && !s.closed) return true;
    return false;
}

bool FlrigPort::serveFreeBus() {
    std::vector<int> clients;
    for (const auto& [client, s] : sessions_) clients.push_back(client);
    for (const int client : clients) answerWithoutBus(client);
    // The next connection after the last one served with a call at its front.
    std::optional<int> next;
    for (const auto& [client, s] : sessions_) {
        if (s.waiting.empty() || s.closed) continue;
        if (client > lastServed_) {
            next = client;
            break;
        }
        if (!next) next = client;
    }
    if (!next) {
        if (!confirmPending_) return false;
        confirmPending_ = false;
        station_.confirm();
        return true;
    }
    lastServed_ = *next;
    // The call keeps its place while the bus works for it: calls that arrive meanwhile, even
    // ones answered without the bus, are answered after it.
    Session& s = sessions_.at(*next);
    s.serving = true;
    const Call call = s.waiting.front();
    const auto body = answer(call, true);
    const auto still = sessions_.find(*next);
    // Gone meanwhile: there is no one to answer.
    if (still != sessions_.end()) {
        still->second.serving = false;
        still->second.waiting.pop_front();
        reply(*next, call, body.value_or(xmlrpc::faultBody(-1, "no answer")));
    }
    // A set's confirming poll runs once its answer is out and no call waits behind it.
    bool callsWaiting = false;
    for (const auto& [client, other] : sessions_)
        callsWaiting = callsWaiting || (!other.waiting.empty() && !other.closed);
    if (confirmPending_ && !callsWaiting) {
        confirmPending_ = false;
        station_.confirm();
    }
    answerWithoutBus(*next);
    return true;
}

void FlrigPort::forgetTransmit() {
    keyed_ = false;
}

void FlrigPort::dropTransmit() {
    station_.dropTransmit();
    keyed_ = keyed_ && station_.view().transmitting;
}

std::optional<std::string> FlrigPort::answer(const Call& call, bool busFree) {
    if (std::holds_alternative<int>(call.what)) return std::string();
    if (const auto* why = std::get_if<std::string>(&call.what))
        return xmlrpc::faultBody(-1, "bad request: " + *why);
    return dispatch(std::get<MethodCall>(call.what), call.arrivedAt, busFree);
}

std::optional<std::string> FlrigPort::dispatch(const MethodCall& call, double arrivedAt,
                                               bool busFree) {
    const std::string& m = call.method;
    bool known = false;
    for (std::string_view name : methods) known = known || name == m;
    if (!known) return xmlrpc::faultBody(-1, m + ": unknown method name");

    const RigView view = station_.view();
    // The machine's time-out, F12 or the rig itself may have ended transmit meanwhile.
    keyed_ = keyed_ && view.transmitting;
    const bool onB = view.vfo == Vfo::b && !view.memoryMode;
    const auto number = [&]() -> std::optional<double> {
        if (call.params.empty()) return std::nullopt;
        return xmlrpc::numberOf(call.params[0]);
    };
    const auto text = [&]() -> std::optional<std::string> {
        if (call.params.empty()) return std::nullopt;
        return xmlrpc::textOf(call.params[0]);
    };

    if (m == "main.get_version") return ok(XValue::text(std::string(version)));
    if (m == "rig.get_xcvr") return ok(XValue::text(transceiver_));
    if (m == "system.listMethods") {
        Array names;
        for (std::string_view name : methods) names.push_back(XValue::text(std::string(name)));
        return ok(XValue::array(std::move(names)));
    }
    if (m == "rig.cat_string")
        return fault(call, "raw CI-V is not passed to the rig; use the methods that name it");
    if (m == "rig.get_AB" || m == "rig.get_vfo_AB") return ok(XValue::text(onB ? "B" : "A"));
    if (m == "rig.get_ptt" || m == "rig.get_trx") return ok(XValue::integer(view.transmitting));
    if (m == "rig.get_split") return ok(XValue::integer(view.split));
    if (m == "rig.get_pwrmeter_scale") return ok(XValue::integer(1));
    if (m == "rig.get_modes") {
        Array names;
        // The plain modes of the rig's menu first, then their data modes where it has them.
        const std::uint8_t menu = records::rigProfile().menuModes;
        for (const bool data : {false, true}) {
            for (const civ::Mode& mode : civ::modeTable) {
                if ((menu & (1U << mode.code)) == 0) continue;
                if (data && (!hasDataModes() || !hasDataMode(mode))) continue;
                names.push_back(XValue::text(data ? dataName(mode) : mode.protocolName));
            }
        }
        // The rig's other modes, which it may report and this port names, after them.
        for (const civ::Mode& mode : civ::allModes)
            if (!civ::modeForCode(mode.code) &&
                civ::takesModeCode(records::rigProfile(), mode.code))
                names.push_back(XValue::text(mode.directoryText));
        return ok(XValue::array(std::move(names)));
    }

    // The VFO a method names, as the one in use or the other one.
    const auto otherSide = [&](std::string_view stem) {
        const char side = sideOf(m, stem);
        return side != 0 && ((side == 'B') != onB);
    };

    if (startsWith(m, "rig.get_vfo")) {
        if (otherSide("rig.get_vfo")) {
            if (!busFree) return std::nullopt;
            const auto hertz = station_.splitFrequency();
            if (!hertz) return fault(call, "the rig did not answer");
            return ok(XValue::text(hertzText(*hertz)));
        }
        if (!view.frequencyFresh && view.polling && !view.memoryMode) {
            if (!busFree) return std::nullopt;
            station_.poll();
        }
        const RigView after = station_.view();
        if (!after.frequencyHz) return fault(call, "the rig did not answer");
        return ok(XValue::text(hertzText(*after.frequencyHz)));
    }

    const auto modeOf = [&](bool other) -> std::optional<ProtocolMode> {
        if (other) return station_.splitMode();
        if (!view.modeFresh && view.polling) station_.poll();
        const RigView after = station_.view();
        if (!after.modeCode) return std::nullopt;
        return ProtocolMode{*after.modeCode, after.dataMode};
    };
    const auto modeNeedsBus = [&](bool other) {
        return other || (!view.modeFresh && view.polling);
    };

    if (startsWith(m, "rig.get_mode") || m == "rig.get_sideband") {
        const bool other = m != "rig.get_sideband" && otherSide("rig.get_mode");
        if (modeNeedsBus(other) && !busFree) return std::nullopt;
        const auto mode = modeOf(other);
        if (!mode) return fault(call, "the rig did not answer");
        if (m == "rig.get_sideband")
            return ok(XValue::text(flrigModeName(mode->code, false) == "LSB" ? "L" : "U"));
        return ok(XValue::text(flrigModeName(mode->code, mode->data)));
    }
    if (startsWith(m, "rig.get_bw")) {
        if (m == "rig.get_bws") {
            if (modeNeedsBus(false) && !busFree) return std::nullopt;
            const auto mode = modeOf(false);
            Array widths{XValue::text("Bandwidth")};
            const std::vector<int> settable = mode ? widthsFor(mode->code) : std::vector<int>{};
            for (const int width : settable) widths.push_back(XValue::text(std::to_string(width)));
            if (mode && settable.empty())
                widths.push_back(XValue::text(std::to_string(
                    widthOf(mode->code, mode->data, records::rigState().current.mode))));
            return ok(XValue::array({XValue::array(std::move(widths))}));
        }
        const bool other = otherSide("rig.get_bw");
        // The width in use is the rig's own where it sets one: asked of it.
        const bool asksWidth = !other && view.modeCode && !widthsFor(*view.modeCode).empty();
        if ((asksWidth || modeNeedsBus(other)) && !busFree) return std::nullopt;
        const auto mode = modeOf(other);
        if (!mode) return fault(call, "the rig did not answer");
        if (!other && !widthsFor(mode->code).empty()) {
            const auto hertz = filter_.read(mode->code);
            if (!hertz) return fault(call, "the rig did not answer");
            return ok(XValue::array({XValue::text(std::to_string(*hertz)), XValue::text("")}));
        }
        const records::RigState& rig = records::rigState();
        const auto& reported = other ? rig.vfos[onB ? 0 : 1].mode : rig.current.mode;
        return ok(
            XValue::array({XValue::text(std::to_string(widthOf(mode->code, mode->data, reported))),
                           XValue::text("")}));
    }
    if (startsWith(m, "rig.set_bw") || m == "rig.set_bandwidth") return setWidth(call, busFree);
    if (m == "rig.get_smeter" || m == "rig.get_DBM") {
        if (!station_.abilities().sMeter) return fault(call, "the rig has no S-meter command");
        if (!busFree) return std::nullopt;
        const auto decibels = station_.strength();
        if (!decibels) return fault(call, "the rig did not answer");
        // flrig gives its meters as strings.
        return ok(XValue::text(
            std::to_string(m == "rig.get_DBM" ? *decibels - 73 : flrigSMeter(*decibels))));
    }
    if (m == "rig.get_pwrmeter" || m == "rig.get_swrmeter" || m == "rig.get_SWR") {
        // A rig with the meters is read whatever it does, as flrig reads it; without them,
        // receiving has no output to measure: the power meter reads 0, and the SWR, which has
        // no value then, -1 as flrig gives it.
        const bool meters = meter_ && station_.abilities().controls.meters;
        if (!meters && !view.transmitting)
            return ok(XValue::text(m == "rig.get_pwrmeter" ? "0" : "-1"));
        if (!meters) return fault(call, "the rig has no meter command");
        if (!busFree) return std::nullopt;
        const auto reading =
            meter_(m == "rig.get_pwrmeter" ? civ::sub::powerMeter : civ::sub::swrMeter);
        if (!reading) return fault(call, "the rig did not answer");
        return ok(XValue::text(std::to_string(*reading * 100 / 255)));
    }
    if (m == "rig.get_info") {
        std::string info = "R:" + transceiver_ + "\nT:" + (view.transmitting ? "X" : "R") + "\n";
        if (view.frequencyHz) info += "FA:" + hertzText(*view.frequencyHz) + "\n";
        if (view.modeCode) info += "M:" + flrigModeName(*view.modeCode, view.dataMode) + "\n";
        return ok(XValue::text(info));
    }

    // The sets: each over the bus, the transmit off excepted.
    if (m == "rig.set_ptt" || m == "rig.set_ptt_fast") {
        const auto on = number();
        if (!on) return fault(call, "needs 0 or 1");
        if (!station_.abilities().transmit)
            return fault(call, "this station has no way to key the transmitter");
        if (*on == 0) {
            dropTransmit();
            return done(call);
        }
        if (!busFree) return std::nullopt;
        // Keying is never late: a call that waited too long is refused, not carried out.
        if (console::monotonicSeconds() - arrivedAt > keyingLateSeconds)
            return fault(call, "the bus was busy; not keyed");
        const Reply keyed = station_.setTransmit(true);
        if (keyed != Reply::ok) return fault(call, replyText(keyed));
        keyed_ = true;
        return done(call);
    }
    if (startsWith(m, "rig.set_vfo") || startsWith(m, "rig.set_verify_vfo")) {
        const auto hertz = number();
        if (!hertz || *hertz < 1 || *hertz > 1e11) return fault(call, "needs a frequency in hertz");
        if (!busFree) return std::nullopt;
        const auto whole = static_cast<std::int64_t>(std::llround(*hertz));
        const std::string_view stem =
            startsWith(m, "rig.set_vfo") ? "rig.set_vfo" : "rig.set_verify_vfo";
        if (otherSide(stem)) return outcome(call, station_.setSplitFrequency(whole));
        const Reply r = station_.tune(whole);
        confirmPending_ = confirmPending_ || r == Reply::ok;
        return outcome(call, r);
    }
    if (startsWith(m, "rig.set_mode")) {
        const auto name = text();
        const auto mode = name ? flrigMode(*name) : std::nullopt;
        if (!mode || (mode->data && !hasDataModes()) || !rigTakes(mode->code))
            return fault(call, "not a mode of this rig");
        if (!busFree) return std::nullopt;
        if (otherSide("rig.set_mode")) return outcome(call, station_.setSplitMode(*mode));
        const Reply r = station_.setProtocolMode(*mode);
        confirmPending_ = confirmPending_ || r == Reply::ok;
        return outcome(call, r);
    }
    if (m == "rig.set_split") {
        const auto on = number();
        if (!on) return fault(call, "needs 0 or 1");
        if (!station_.abilities().split) {
            // Without a split command only "split off" can be honoured.
            return *on == 0 ? done(call) : fault(call, "the rig has no split command");
        }
        if (!busFree) return std::nullopt;
        return outcome(call, station_.setSplit(*on != 0));
    }
    if (m == "rig.set_AB") {
        const auto side = text();
        if (!side || (*side != "A" && *side != "B")) return fault(call, "needs A or B");
        if (!busFree) return std::nullopt;
        const Reply r = station_.selectVfo(*side == "B" ? Vfo::b : Vfo::a);
        confirmPending_ = confirmPending_ || r == Reply::ok;
        return outcome(call, r);
    }
    return xmlrpc::faultBody(-1, m + ": unknown method name");
}

}  // namespace share
