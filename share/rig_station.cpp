// The station behind the shared control port. Its answers come from the rig state the link
// keeps, in whole hertz and mode codes.
#include "share/rig_station.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "civ/civ.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_commands.h"
#include "link/rig_controls.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/station_options.h"

namespace share {

// Turns a client's requests into riglink calls and judges how far the stored rig state can be
// believed. A set of frequency or mode is stamped in frequencySet_ or modeSet_, with the rig's
// last confirmed value kept aside; confirm() then polls and puts that value back if no
// confirmation came. view() reads the same stamps to tell fresh values from stale ones. Split work
// takes one of two routes: straight to the unselected VFO where the profile has selectedVfo,
// otherwise over to the other VFO and back. replyOf turns link outcomes into reply codes.
RigView RigStation::view() const {
    const records::RigState& rig = records::rigState();
    const double now = console::monotonicSeconds();
    // Strictly under freshSeconds: at 100.0 a stamp of 99.5 is recent and one of 99.0 is not. The
    // set stamps start at -1e9, so a set that never happened does not count.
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
    // Memory mode is reported as VFO A with memoryMode beside it, so the "other" tuning picked
    // below is then vfos[1].
    v.vfo = rig.inUse == records::InUse::vfoB ? Vfo::b : Vfo::a;
    v.memoryMode = rig.inUse == records::InUse::memory;
    v.polling = !records::statusLine().statusDisabled;
    v.split = rig.split;
    v.transmitting = rig.transmitting;
    v.splitFresh = recent(rig.splitConfirmedAt);
    if (rig.current.mode) v.filter = rig.current.mode->filter;
    const double heard = std::max({rig.current.frequencyConfirmedAt, rig.current.modeConfirmedAt,
                                   rig.splitConfirmedAt, rig.transmitConfirmedAt});
    // Any later word from the rig clears this, whatever it was about: with a failure at 100.6 and
    // the last word at 100.0 it is true, and a split confirmed at 101.0 makes it false.
    v.unconfirmed = failedAt_ > heard;
    // The operator's poll found no usable frequency, or a client's poll went unanswered.
    const bool unanswered = !lastPollAnswered_ || rig.frequencyUnheard;
    // On a fast line waiting for the confirmation costs little: quiet is enough there.
    v.silent = v.polling && (unanswered || riglink::fastLine()) && now - heard > silentSeconds;
    v.frequencyAgeSeconds = now - rig.current.frequencyConfirmedAt;
    const records::Tuning& other = rig.vfos[v.vfo == Vfo::b ? 0 : 1];
    v.otherFrequencyHz = other.frequencyHz;
    v.otherMode = other.mode;
    // The client's passband belongs to one mode code. When the rig moves to another mode it is
    // left out here but not forgotten, and it shows again if the rig returns to that mode.
    if (clientPassband_ && v.modeCode == clientPassband_->first)
        v.clientPassbandHz = clientPassband_->second;
    v.transmitSettling = riglink::offInFlight();
    return v;
}

// The kilohertz bounds are rounded, not cut, to hertz: a bound with no exact binary form could
// otherwise come out one hertz low. The profile goes out as a pointer to the records' own object,
// not as a copy.
RigFacts RigStation::facts() const {
    const civ::RigProfile& profile = records::rigProfile();
    const Abilities can = abilities();
    // The longest a request waits at a free bus: a set and the poll after it.
    RigFacts facts{std::llround(profile.lowestKilohertz * 1000.0),
                   std::llround(profile.highestKilohertz * 1000.0),
                   2000,
                   can.transmit,
                   can.sMeter,
                   &profile};
    for (const LevelName& level : levelNames()) {
        // Three groups, each with its own ability: the S-meter, the levels named here, and
        // everything else as a meter. A new control that is a level must be added to this test, or
        // it is judged by controls.meters.
        const bool levels = level.control == Control::rfPower || level.control == Control::afGain ||
                            level.control == Control::keySpeed;
        const bool has = level.control == Control::sMeter ? can.sMeter
                         : levels                         ? can.controls.levels
                                                          : can.controls.meters;
        if (!has) continue;
        facts.levelsRead |= level.bit;
        // Reached only for a level the rig has, so a bit added to levelsSet is also in levelsRead.
        if (level.settable) facts.levelsSet |= level.bit;
    }
    facts.ritXit = can.controls.ritXit;
    return facts;
}

const civ::RigProfile& RigStation::profile() const {
    return records::rigProfile();
}

// Keeps a fallback before the new value goes out. With 14,074,000 confirmed, sets of 14,075,000
// and then 14,076,000 before any word from the rig both leave confirmedHz_ at 14,074,000, because
// the second finds the confirmation older than the first set's stamp.
Reply RigStation::tune(std::int64_t hertz) {
    const civ::RigProfile& profile = records::rigProfile();
    // Coverage is tested in kilohertz: 14,074,000 Hz is asked as 14074.0.
    if (!civ::withinCoverage(profile, static_cast<double>(hertz) / 1000.0))
        return Reply::invalidParameter;
    const records::Tuning& now = records::rigState().current;
    // The value held is the rig's word unless it is a set of ours not yet confirmed.
    if (now.frequencyConfirmedAt >= frequencySet_.at) confirmedHz_ = now.frequencyHz;
    riglink::showTypedFrequency(hertz);
    if (!riglink::tuneHertz(hertz)) return Reply::invalidParameter;
    // Stamped only once the link has taken the value, so a refused one is never vouched for. Only
    // a confirmation at or after this moment counts for the new frequency.
    frequencySet_ = {console::monotonicSeconds(), hertz, 0};
    return Reply::ok;
}

// The mode's counterpart of the bookkeeping in tune(). Both callers run it before the frame goes
// out, so that the mode saved is the one held before the set.
void RigStation::noteModeSet(std::uint8_t modeCode) {
    const records::Tuning& now = records::rigState().current;
    if (now.modeConfirmedAt >= modeSet_.at) confirmedMode_ = now.mode;
    modeSet_ = {console::monotonicSeconds(), 0, modeCode};
}

Reply RigStation::setMode(std::uint8_t modeCode) {
    // The code is used as an index into modeTable below, so the range is checked first and nothing
    // is noted or sent for a code outside it.
    if (modeCode >= civ::modeTable.size()) return Reply::invalidParameter;
    noteModeSet(modeCode);
    riglink::showModeSent(civ::modeTable[modeCode]);
    riglink::sendMode(modeCode);
    return Reply::ok;
}

namespace {

const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

// noAnswer leaves the switch and ends as timedOut, as would an outcome that has no case here.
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

// Anything but VFO B, memory mode included, has B as its other.
records::InUse otherVfo() {
    return records::rigState().inUse == records::InUse::vfoB ? records::InUse::vfoA
                                                             : records::InUse::vfoB;
}

// The transmit VFO of a rig without 25h/26h is reached through it: over to it, `work`, and
// back, each change of VFO given its pause.
template <class Work>
auto onTransmitVfo(Work work) {
    // Worked out before the switch, because otherVfo() reads the rig state: asked again afterwards
    // it could name the wrong side to return to.
    const records::InUse back =
        otherVfo() == records::InUse::vfoA ? records::InUse::vfoB : records::InUse::vfoA;
    riglink::selectVfo(otherVfo());
    riglink::pauseAfterCommand(riglink::framePauseSeconds);
    // Held by value until the first VFO is back, so a reading taken on the transmit VFO survives
    // the return. `work` should leave early only by returning, since the way back is plain code
    // after it.
    auto result = work();
    riglink::selectVfo(back);
    riglink::pauseAfterCommand(riglink::framePauseSeconds);
    return result;
}

}  // namespace

int strengthDecibels(int reading) {
    // Goes through the text that the level table gives for STRENGTH, so both forms of the answer
    // come from one conversion. The table must hold that name, and its text must start with a
    // number, or std::stoi throws.
    return std::stoi(levelText(*levelNamed(strengthLevel), reading));
}

// 07 00 / 01, or 07 D0 / D1 on a rig that names its receivers main and sub.
Reply RigStation::selectVfo(Vfo vfo) {
    if (vfo == Vfo::current) return Reply::ok;
    return replyOf(riglink::selectVfo(vfo == Vfo::b ? records::InUse::vfoB : records::InUse::vfoA));
}

// The time is taken before the question, so a confirmation counts as an answer only if it came
// during this poll. Either frequency or mode is enough. With status checking disabled the earlier
// verdict stays.
void RigStation::poll() {
    const double asked = console::monotonicSeconds();
    pollQuietly();
    const records::Tuning& now = records::rigState().current;
    if (!records::statusLine().statusDisabled)
        lastPollAnswered_ = now.frequencyConfirmedAt >= asked || now.modeConfirmedAt >= asked;
}

// The order matters: checkConfirmed() judges by the confirmation times that the poll has just had
// a chance to renew.
void RigStation::confirm() {
    poll();
    checkConfirmed();
}

void RigStation::checkConfirmed() {
    // With status checking disabled the poll is no test of a set, so a missing confirmation is not
    // held against it.
    if (records::statusLine().statusDisabled) return;
    records::RigState& rig = records::rigState();
    const double now = console::monotonicSeconds();
    // Pending means set less than freshSeconds ago with no rig word since. A set stamped 100.0 and
    // checked at 100.6 is pending if the last confirmation was at 99.8, and settled if it was at
    // 100.4.
    const bool frequencyPending = now - frequencySet_.at < freshSeconds &&
                                  rig.current.frequencyConfirmedAt < frequencySet_.at;
    const bool modePending =
        now - modeSet_.at < freshSeconds && rig.current.modeConfirmedAt < modeSet_.at;
    if (!frequencyPending && !modePending) return;
    // Never confirmed: what the rig last said stands, and the gets say they cannot tell.
    failedAt_ = now;
    if (frequencyPending) {
        // Clearing the stamp stops view() from calling the failed value fresh, and lets the next
        // tune() take the held value as a new fallback. If no frequency was known before the set,
        // confirmedHz_ is empty and nothing is put back.
        frequencySet_.at = -1e9;
        if (confirmedHz_) riglink::noteSentFrequency(*confirmedHz_);
    }
    if (modePending) {
        modeSet_.at = -1e9;
        if (confirmedMode_) riglink::noteSentMode(*confirmedMode_);
    }
}

void RigStation::refreshFrequency() {
    riglink::readFrequencyNow();
}

void RigStation::refreshMode() {
    riglink::readModeNow();
}

Abilities RigStation::abilities() const {
    return {keying() != Keying::none, has().split, has().sMeter,
            civ::controlsOf(records::rigProfile())};
}

Reply RigStation::setProtocolMode(ProtocolMode mode) {
    // Dropped first, so a set that names no passband does not inherit the one from an earlier set.
    // It is kept with its mode code for view() to match.
    clientPassband_.reset();
    if (mode.passbandHz > 0) clientPassband_ = std::pair{mode.code, mode.passbandHz};
    // The first rig's way, frame for frame, where there is no data mode or filter to set.
    if (!has().dataMode && !has().selectedVfo && mode.filter == 0) return setMode(mode.code);
    const civ::Mode* known = civ::anyModeForCode(mode.code);
    // A code within modeTable passes for any rig; one beyond it must also be taken by this rig's
    // profile. The lookup result is tested first because it is dereferenced below.
    if (!known || (mode.code >= civ::modeTable.size() &&
                   !civ::takesModeCode(records::rigProfile(), mode.code)))
        return Reply::invalidParameter;
    riglink::showModeSent(*known);
    noteModeSet(mode.code);
    const records::RigMode wanted{mode.code, mode.filter, mode.data};
    // A rig with neither ability gets this far only when a filter was asked for, since filter 0
    // has already returned through setMode().
    if (!has().dataMode && !has().selectedVfo)
        return replyOf(riglink::setVfoMode(riglink::VfoSide::selected, wanted));
    // Answered once the frame is out; the confirming poll has the rig's word.
    return replyOf(riglink::sendVfoMode(wanted));
}

double RigStation::now() const {
    return console::monotonicSeconds();
}

Reply RigStation::setTransmit(bool on) {
    // Never keyed where the station has no way to key.
    if (keying() == Keying::none) return Reply::notAvailable;
    // Unkeying gives no outcome to translate: the client gets ok at once, and view() shows through
    // transmitSettling that the off is still in flight.
    if (!on) {
        riglink::unkeyTransmit(riglink::UnkeyCause::request);
        return Reply::ok;
    }
    const riglink::Outcome outcome = riglink::keyTransmit();
    // With line keying, any failure is the port's and is answered as an I/O error; other ways of
    // keying get the usual translation.
    if (keying() == Keying::line && outcome != riglink::Outcome::done) return Reply::ioError;
    return replyOf(outcome);
}

// Unlike setTransmit(false), this does not ask keying() first, so the unkey call is made whatever
// the way of keying.
void RigStation::dropTransmit() {
    riglink::unkeyTransmit(riglink::UnkeyCause::request);
}

Reply RigStation::setSplit(bool on) {
    return replyOf(riglink::setSplit(on));
}

Reply RigStation::setSplitFrequency(std::int64_t hertz) {
    if (!civ::withinCoverage(records::rigProfile(), static_cast<double>(hertz) / 1000.0))
        return Reply::invalidParameter;
    // The unselected VFO can be written directly, so the VFO in use does not change.
    if (has().selectedVfo)
        return replyOf(riglink::setVfoFrequency(riglink::VfoSide::unselected, hertz));
    return onTransmitVfo([&] {
        if (!riglink::tuneHertz(hertz)) return Reply::invalidParameter;
        // Gives the frequency frame its pause before onTransmitVfo sends the change back.
        riglink::pauseAfterCommand(riglink::framePauseSeconds);
        return Reply::ok;
    });
}

Reply RigStation::setSplitMode(ProtocolMode mode) {
    // Filter 0 is passed on: the split mode carries only the code and the data flag.
    const records::RigMode wanted{mode.code, 0, mode.data};
    if (has().selectedVfo)
        return replyOf(riglink::setVfoMode(riglink::VfoSide::unselected, wanted));
    // Once over on the transmit VFO, that one is the selected side, hence the different side from
    // the direct route.
    return onTransmitVfo(
        [&] { return replyOf(riglink::setVfoMode(riglink::VfoSide::selected, wanted)); });
}

std::optional<std::int64_t> RigStation::splitFrequency() {
    if (has().selectedVfo) return riglink::readVfoFrequency(riglink::VfoSide::unselected);
    return onTransmitVfo([] {
        // The state may still hold the frequency of the VFO just left. Only a confirmation at or
        // after this time is taken as the transmit VFO's; otherwise the answer is empty.
        const double asked = console::monotonicSeconds();
        riglink::requestStatusQuietly();
        const records::Tuning& now = records::rigState().current;
        return now.frequencyConfirmedAt >= asked ? now.frequencyHz : std::nullopt;
    });
}

std::optional<ProtocolMode> RigStation::splitMode() {
    // The same reading serves both routes; only the side differs, as in setSplitMode().
    const auto side = has().selectedVfo ? riglink::VfoSide::unselected : riglink::VfoSide::selected;
    const auto read = [side] {
        const auto mode = riglink::readVfoMode(side);
        return mode ? std::optional<ProtocolMode>({mode->code, mode->data}) : std::nullopt;
    };
    if (has().selectedVfo) return read();
    return onTransmitVfo(read);
}

std::optional<int> RigStation::strength() {
    const auto reading = readControl(Control::sMeter);
    if (!reading) return std::nullopt;
    return strengthDecibels(*reading);
}

std::optional<bool> RigStation::readSplit() {
    return riglink::readSplit();
}

namespace {

// Gives the sub-command of the controls that readControl() and writeControl() look up. They
// dereference the result unchecked, so a control added to one of those cases needs its entry here
// too.
std::optional<std::uint8_t> subOf(Control control) {
    switch (control) {
        case Control::powerMeter:
            return civ::sub::powerMeter;
        case Control::swrMeter:
            return civ::sub::swrMeter;
        case Control::alcMeter:
            return civ::sub::alcMeter;
        case Control::compMeter:
            return civ::sub::compMeter;
        case Control::rfPower:
            return civ::sub::rfPower;
        case Control::afGain:
            return civ::sub::afLevel;
        case Control::keySpeed:
            return civ::sub::keySpeed;
        case Control::ritOn:
            return civ::sub::ritOn;
        case Control::xitOn:
            return civ::sub::xitOn;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<int> RigStation::readControl(Control control) {
    switch (control) {
        case Control::sMeter: {
            const double now = console::monotonicSeconds();
            // Between readings the last one is repeated: after a reading at 10.00 a request at
            // 10.15 gets the same value, and one at 10.25 asks the rig.
            if (now - sMeterAt_ < sMeterSeconds) return sMeterReading_;
            const auto reading = riglink::readMeter(civ::sub::sMeter);
            if (!reading) return std::nullopt;
            // Stamped only on success, so after a failed reading the next request asks again
            // instead of being given an old value.
            sMeterAt_ = now;
            sMeterReading_ = *reading;
            return reading;
        }
        case Control::powerMeter:
        case Control::swrMeter:
        case Control::alcMeter:
        case Control::compMeter:
            return riglink::readMeter(*subOf(control));
        case Control::rfPower:
        case Control::afGain:
        case Control::keySpeed:
            return riglink::readLevel(*subOf(control));
        case Control::ritOffset:
            return riglink::readRitOffset();
        case Control::ritOn:
        case Control::xitOn: {
            const auto on = riglink::readRitXitOn(*subOf(control));
            // No answer stays empty, so the caller can tell it from "off", which is 0.
            if (!on) return std::nullopt;
            return *on ? 1 : 0;
        }
    }
    return std::nullopt;
}

// Only levels, the RIT offset and the two switches can be written; the meters end in the default
// as not available. For the switches any value but 0 means on.
Reply RigStation::writeControl(Control control, int value) {
    switch (control) {
        case Control::rfPower:
        case Control::afGain:
        case Control::keySpeed:
            return replyOf(riglink::setLevel(*subOf(control), value));
        case Control::ritOffset:
            return replyOf(riglink::setRitOffset(value));
        case Control::ritOn:
        case Control::xitOn:
            return replyOf(riglink::setRitXitOn(*subOf(control), value != 0));
        default:
            return Reply::notAvailable;
    }
}

Reply RigStation::sendMorse(std::string_view text) {
    return replyOf(riglink::sendCw(text));
}

Reply RigStation::stopMorse() {
    return replyOf(riglink::stopCw());
}

Reply RigStation::setPower(bool on) {
    return replyOf(riglink::setPower(on));
}

}  // namespace share
