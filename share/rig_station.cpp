// The station behind the shared control port. Its answers come from the rig state the link
// keeps, in whole hertz and mode codes.
#include "share/rig_station.h"

#include <charconv>
#include <cmath>
#include <string>

#include "civ/civ.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/station_options.h"

namespace share {

RigView RigStation::view() const {
    const records::RigState& rig = records::rigState();
    const double now = console::monotonicSeconds();
    const auto recent = [now](double at) { return now - at < freshSeconds; };
    RigView v;
    v.frequencyHz = rig.current.frequencyHz;
    v.frequencyFresh =
        v.frequencyHz && (recent(rig.current.frequencyConfirmedAt) ||
                          (recent(frequencySet_.at) && *v.frequencyHz == frequencySet_.hertz));
    if (rig.current.mode) {
        v.modeCode = rig.current.mode->code;
        v.dataMode = rig.current.mode->data;
    }
    v.modeFresh = v.modeCode && (recent(rig.current.modeConfirmedAt) ||
                                 (recent(modeSet_.at) && *v.modeCode == modeSet_.modeCode));
    v.vfo = rig.inUse == records::InUse::vfoB ? Vfo::b : Vfo::a;
    v.memoryMode = rig.inUse == records::InUse::memory;
    v.polling = !records::statusLine().statusDisabled;
    v.split = rig.split;
    v.transmitting = rig.transmitting;
    v.transmitSettling = riglink::offInFlight();
    return v;
}

RigFacts RigStation::facts() const {
    const civ::RigProfile& profile = records::rigProfile();
    const Abilities can = abilities();
    // The longest a request waits at a free bus: a set and the poll after it.
    return {std::llround(profile.lowestKilohertz * 1000.0),
            std::llround(profile.highestKilohertz * 1000.0), 2000, can.transmit, can.sMeter};
}

Reply RigStation::tune(std::int64_t hertz) {
    const civ::RigProfile& profile = records::rigProfile();
    if (!civ::withinCoverage(profile, static_cast<double>(hertz) / 1000.0))
        return Reply::invalidParameter;
    riglink::showTypedFrequency(hertz);
    if (!riglink::tuneHertz(hertz)) return Reply::invalidParameter;
    frequencySet_ = {console::monotonicSeconds(), hertz, 0};
    return Reply::ok;
}

Reply RigStation::setMode(std::uint8_t modeCode) {
    if (modeCode >= civ::modeTable.size()) return Reply::invalidParameter;
    riglink::showModeSent(civ::modeTable[modeCode]);
    riglink::sendMode(modeCode);
    modeSet_ = {console::monotonicSeconds(), 0, modeCode};
    return Reply::ok;
}

namespace {

const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

Reply replyOf(riglink::Outcome outcome) {
    switch (outcome) {
        case riglink::Outcome::done:
            return Reply::ok;
        case riglink::Outcome::refused:
            return Reply::rejected;
        case riglink::Outcome::lacking:
            return Reply::notAvailable;
        case riglink::Outcome::noAnswer:
            break;
    }
    return Reply::timedOut;
}

// A client's questions, like its sets, never put the banner over the operator's status line.
// Where the rig has a data mode, the plain mode answer does not tell it: it is asked too.
void pollQuietly() {
    riglink::requestStatusQuietly();
    if (!records::statusLine().statusDisabled && (has().dataMode || has().selectedVfo))
        riglink::readVfoMode(riglink::VfoSide::selected);
}

records::InUse otherVfo() {
    return records::rigState().inUse == records::InUse::vfoB ? records::InUse::vfoA
                                                             : records::InUse::vfoB;
}

// The transmit VFO of a rig without 25h/26h is reached through it: over to it, `work`, and
// back, each change of VFO given its pause.
template <class Work>
auto onTransmitVfo(Work work) {
    const records::InUse back =
        otherVfo() == records::InUse::vfoA ? records::InUse::vfoB : records::InUse::vfoA;
    riglink::selectVfo(otherVfo());
    riglink::pauseAfterCommand(riglink::framePauseSeconds);
    auto result = work();
    riglink::selectVfo(back);
    riglink::pauseAfterCommand(riglink::framePauseSeconds);
    return result;
}

}  // namespace

double transmitTimeout() {
    return records::stationOptions().txTimeoutSeconds;
}

int strengthDecibels(int reading) {
    if (reading <= 120) return (reading * 54 + 60) / 120 - 54;
    if (reading >= 241) return 60;
    return ((reading - 120) * 60 + 60) / 121;
}

// 07 00 / 01, or 07 D0 / D1 on a rig that names its receivers main and sub.
Reply RigStation::selectVfo(Vfo vfo) {
    if (vfo == Vfo::current) return Reply::ok;
    return replyOf(riglink::selectVfo(vfo == Vfo::b ? records::InUse::vfoB : records::InUse::vfoA));
}

void RigStation::poll() {
    pollQuietly();
}

void RigStation::confirm() {
    pollQuietly();
}

void RigStation::refreshFrequency() {
    riglink::readFrequencyNow();
}

void RigStation::refreshMode() {
    riglink::readModeNow();
}

Abilities RigStation::abilities() const {
    return {keying() != Keying::none, has().split, has().sMeter};
}

Reply RigStation::setProtocolMode(ProtocolMode mode) {
    // The first rig's way, frame for frame, where there is no data mode to set.
    if (!has().dataMode && !has().selectedVfo) return setMode(mode.code);
    if (mode.code >= civ::modeTable.size()) return Reply::invalidParameter;
    riglink::showModeSent(civ::modeTable[mode.code]);
    modeSet_ = {console::monotonicSeconds(), 0, mode.code};
    // Answered once the frame is out; the confirming poll has the rig's word.
    return replyOf(riglink::sendVfoMode(records::RigMode{mode.code, 0, mode.data}));
}

double RigStation::now() const {
    return console::monotonicSeconds();
}

Reply RigStation::setTransmit(bool on) {
    // Never keyed where the station has no way to key.
    if (keying() == Keying::none) return Reply::notAvailable;
    if (!on) {
        riglink::unkeyTransmit(riglink::UnkeyCause::request);
        return Reply::ok;
    }
    const riglink::Outcome outcome = riglink::keyTransmit();
    if (keying() == Keying::line && outcome != riglink::Outcome::done) return Reply::ioError;
    return replyOf(outcome);
}

void RigStation::dropTransmit() {
    riglink::unkeyTransmit(riglink::UnkeyCause::request);
}

Reply RigStation::setSplit(bool on) {
    return replyOf(riglink::setSplit(on));
}

Reply RigStation::setSplitFrequency(std::int64_t hertz) {
    if (!civ::withinCoverage(records::rigProfile(), static_cast<double>(hertz) / 1000.0))
        return Reply::invalidParameter;
    if (has().selectedVfo)
        return replyOf(riglink::setVfoFrequency(riglink::VfoSide::unselected, hertz));
    return onTransmitVfo([&] {
        if (!riglink::tuneHertz(hertz)) return Reply::invalidParameter;
        riglink::pauseAfterCommand(riglink::framePauseSeconds);
        return Reply::ok;
    });
}

Reply RigStation::setSplitMode(ProtocolMode mode) {
    const records::RigMode wanted{mode.code, 0, mode.data};
    if (has().selectedVfo)
        return replyOf(riglink::setVfoMode(riglink::VfoSide::unselected, wanted));
    return onTransmitVfo(
        [&] { return replyOf(riglink::setVfoMode(riglink::VfoSide::selected, wanted)); });
}

std::optional<std::int64_t> RigStation::splitFrequency() {
    if (has().selectedVfo) return riglink::readVfoFrequency(riglink::VfoSide::unselected);
    return onTransmitVfo([] {
        const double asked = console::monotonicSeconds();
        riglink::requestStatusQuietly();
        const records::Tuning& now = records::rigState().current;
        return now.frequencyConfirmedAt >= asked ? now.frequencyHz : std::nullopt;
    });
}

std::optional<ProtocolMode> RigStation::splitMode() {
    const auto side = has().selectedVfo ? riglink::VfoSide::unselected : riglink::VfoSide::selected;
    const auto read = [side] {
        const auto mode = riglink::readVfoMode(side);
        return mode ? std::optional<ProtocolMode>({mode->code, mode->data}) : std::nullopt;
    };
    if (has().selectedVfo) return read();
    return onTransmitVfo(read);
}

std::optional<int> RigStation::strength() {
    const auto reading = riglink::readSMeter();
    if (!reading) return std::nullopt;
    return strengthDecibels(*reading);
}

}  // namespace share
