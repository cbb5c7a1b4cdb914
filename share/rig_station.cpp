// The station behind the shared control port. Its answers come from the rig state the link
// keeps, in whole hertz and mode codes.
#include "share/rig_station.h"

#include <charconv>
#include <cmath>
#include <string>

#include "civ/civ.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace share {

RigView RigStation::view() const {
    const records::RigState& rig = records::rigState();
    const double now = console::monotonicSeconds();
    RigView v;
    v.frequencyHz = rig.current.frequencyHz;
    v.frequencyFresh = v.frequencyHz && now - rig.current.frequencyConfirmedAt < freshSeconds;
    if (rig.current.mode) v.modeCode = rig.current.mode->code;
    v.modeFresh = v.modeCode && now - rig.current.modeConfirmedAt < freshSeconds;
    v.vfo = rig.inUse == records::InUse::vfoB ? Vfo::b : Vfo::a;
    v.memoryMode = rig.inUse == records::InUse::memory;
    v.polling = !records::statusLine().statusDisabled;
    return v;
}

RigFacts RigStation::facts() const {
    const civ::RigProfile& profile = records::rigProfile();
    // The longest a request waits at a free bus: a set and the poll after it.
    return {std::llround(profile.lowestKilohertz * 1000.0),
            std::llround(profile.highestKilohertz * 1000.0), 2000};
}

Reply RigStation::tune(std::int64_t hertz) {
    const civ::RigProfile& profile = records::rigProfile();
    if (!civ::withinCoverage(profile, static_cast<double>(hertz) / 1000.0))
        return Reply::invalidParameter;
    riglink::showTypedFrequency(riglink::frequencyText(hertz));
    if (!riglink::tuneHertz(hertz)) return Reply::invalidParameter;
    riglink::requestStatus();
    return Reply::ok;
}

Reply RigStation::setMode(std::uint8_t modeCode) {
    if (modeCode >= civ::modeTable.size()) return Reply::invalidParameter;
    riglink::showModeSent(civ::modeTable[modeCode]);
    riglink::sendMode(modeCode);
    riglink::requestStatus();
    return Reply::ok;
}

Reply RigStation::selectVfo(Vfo vfo) {
    if (vfo == Vfo::current) return Reply::ok;
    const std::uint8_t code = vfo == Vfo::b ? 0x01 : 0x00;
    riglink::noteInUse(vfo == Vfo::b ? records::InUse::vfoB : records::InUse::vfoA);
    const std::array<std::uint8_t, 1> data{code};
    riglink::sendFrame(civ::Command::selectVfo, data);
    riglink::requestStatus();
    return Reply::ok;
}

void RigStation::poll() {
    riglink::requestStatus();
}

}  // namespace share
