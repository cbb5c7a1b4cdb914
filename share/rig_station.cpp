// The station behind the shared control port. Its answers come from the status line's texts,
// so a client sees exactly what the operator sees.
#include "share/rig_station.h"

#include <charconv>
#include <cmath>
#include <string>

#include "civ/civ.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace share {

std::optional<std::int64_t> hertzOfText(const std::string& vfoText) {
    const std::size_t start = vfoText.find_first_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    const std::size_t end = vfoText.find(" KHz", start);
    if (end == std::string::npos) return std::nullopt;
    double kilohertz = 0;
    const char* first = vfoText.data() + start;
    const char* last = vfoText.data() + end;
    const auto [stop, error] = std::from_chars(first, last, kilohertz);
    if (error != std::errc{} || stop != last || !(kilohertz > 0)) return std::nullopt;
    return std::llround(kilohertz * 1000.0);
}

namespace {

std::optional<std::uint8_t> modeOfText(const std::string& modeText) {
    for (const civ::Mode& m : civ::modeTable)
        if (modeText == m.displayName) return m.code;
    return std::nullopt;
}

}  // namespace

RigView RigStation::view() const {
    const records::StatusLine& status = records::statusLine();
    const double now = console::monotonicSeconds();
    RigView v;
    v.frequencyHz = hertzOfText(status.vfoText);
    v.frequencyFresh = v.frequencyHz && now - status.frequencyReadAt < freshSeconds;
    v.modeCode = modeOfText(status.modeText);
    v.modeFresh = v.modeCode && now - status.modeReadAt < freshSeconds;
    v.vfo = status.sourceText == records::vfoSourceTexts[1] ? Vfo::b : Vfo::a;
    v.memoryMode = status.sourceText == records::memorySourceText;
    v.polling = !status.statusDisabled;
    return v;
}

RigFacts RigStation::facts() const {
    const civ::RigProfile& profile = records::rigProfile();
    // The longest a request waits at a free bus: a set and the poll after it.
    return {std::llround(profile.lowestKilohertz * 1000.0),
            std::llround(profile.highestKilohertz * 1000.0), 2000};
}

Reply RigStation::tune(std::int64_t hertz) {
    const auto kilohertz = static_cast<float>(static_cast<double>(hertz) / 1000.0);
    if (!civ::withinCoverage(records::rigProfile(), kilohertz)) return Reply::invalidParameter;
    const std::string text = console::numberText(kilohertz);
    records::StatusLine& status = records::statusLine();
    if (status.statusDisabled) status.vfoText = text + " KHz";
    if (!riglink::tuneFrequency(text)) return Reply::invalidParameter;
    riglink::requestStatus();
    return Reply::ok;
}

Reply RigStation::setMode(std::uint8_t modeCode) {
    if (modeCode >= civ::modeTable.size()) return Reply::invalidParameter;
    records::statusLine().modeText = civ::modeTable[modeCode].displayName;
    riglink::sendMode(modeCode);
    riglink::requestStatus();
    return Reply::ok;
}

Reply RigStation::selectVfo(Vfo vfo) {
    if (vfo == Vfo::current) return Reply::ok;
    const std::uint8_t code = vfo == Vfo::b ? 0x01 : 0x00;
    records::statusLine().sourceText = records::vfoSourceTexts[code];
    const std::array<std::uint8_t, 1> data{code};
    riglink::sendFrame(civ::Command::selectVfo, data);
    riglink::requestStatus();
    return Reply::ok;
}

void RigStation::poll() {
    riglink::requestStatus();
}

}  // namespace share
