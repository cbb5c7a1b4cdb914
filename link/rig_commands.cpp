// The newer CI-V commands: each frame goes out through the link, and on a rig that
// acknowledges the link waits for its FB, its FA or its answer before the state changes.
#include "link/rig_commands.h"

#include <array>
#include <utility>

#include "civ/bcd.h"
#include "civ/frame.h"
#include "console/console.h"
#include "link/exchange.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"
#include "records/settings_file.h"

namespace riglink {
namespace {

using civ::Command;
namespace sub = civ::sub;

// Looked up at each call, so the answer follows the profile active at that moment.
const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

// The side is relative to the VFO in use: with A in use, unselected is B; with B in use,
// unselected is A. Any state other than vfoB counts as A. The reference points into the shared
// state, so writes through it are kept.
records::Tuning& vfoOf(VfoSide side) {
    records::RigState& state = records::rigState();
    const bool bInUse = state.inUse == records::InUse::vfoB;
    const bool b = (side == VfoSide::unselected) != bInUse;
    return state.vfos[b ? 1 : 0];
}

// The selected VFO's values are the rig's current ones.
void noteVfoFrequency(VfoSide side, std::int64_t hertz) {
    if (side == VfoSide::selected) {
        confirmFrequency(hertz);
        return;
    }
    // The other VFO is not what the rig is working on, so only its own record and time change, not
    // the current values.
    records::Tuning& vfo = vfoOf(side);
    vfo.frequencyHz = hertz;
    vfo.frequencyConfirmedAt = console::monotonicSeconds();
}

void noteVfoMode(VfoSide side, const records::RigMode& mode) {
    if (side == VfoSide::selected) {
        confirmMode(mode);
        return;
    }
    records::Tuning& vfo = vfoOf(side);
    vfo.mode = mode;
    vfo.modeConfirmedAt = console::monotonicSeconds();
}

// The mode record of 26h and of 04h with 1A 06: mode, data flag, filter.
std::optional<records::RigMode> modeOfData(std::span<const std::uint8_t> data, bool withData) {
    // A mode byte the active profile does not report is rejected, so it never reaches the state.
    if (data.empty() || !civ::reportsMode(records::rigProfile(), data[0])) return std::nullopt;
    records::RigMode mode{data[0]};
    std::size_t next = 1;
    // The data flag shifts the filter by one place: with it, 01 01 02 is mode 01, data on, filter
    // 2; without it, 01 02 is mode 01, filter 2. Bytes missing from a short answer leave the
    // record's defaults.
    if (withData && data.size() > next) mode.data = data[next++] != 0;
    if (data.size() > next) mode.filter = data[next];
    return mode;
}

}  // namespace

// The state changes only on `done`. On a rig that does not acknowledge, `set` gives that as soon
// as the frame is out, so the state then holds what was sent.
Outcome setSplit(bool on) {
    if (!has().split) return Outcome::lacking;
    const std::array<std::uint8_t, 1> head{on ? sub::splitOn : sub::splitOff};
    const Outcome outcome = set(Command::split, head);
    if (outcome == Outcome::done) {
        records::rigState().split = on;
        records::rigState().splitConfirmedAt = console::monotonicSeconds();
    }
    return outcome;
}

std::optional<bool> readSplit() {
    if (!has().split) return std::nullopt;
    const Reply reply = ask(Command::split);
    // The answer carries 00 or 01 (newer rigs report their duplex settings as 10h to 12h).
    if (reply.outcome != Outcome::done || reply.data.size() != 1) return std::nullopt;
    // Any code other than splitOn is recorded as split off.
    const bool on = reply.data[0] == sub::splitOn;
    records::rigState().split = on;
    records::rigState().splitConfirmedAt = console::monotonicSeconds();
    return on;
}

Outcome setVfoFrequency(VfoSide side, std::int64_t hertz) {
    if (!has().selectedVfo) return Outcome::lacking;
    const auto field = civ::encodeFrequencyField(hertz, records::rigProfile().frequencyBytes);
    // Nothing is sent when the profile's bytes cannot hold the value: four bytes carry eight
    // digits, so 144000000 Hz needs five.
    if (!field) return Outcome::refused;
    const std::array<std::uint8_t, 1> head{static_cast<std::uint8_t>(side)};
    // Noted before the frame leaves, as in tuneHertz, so that a poll run meanwhile has the last
    // word. The unselected side is not the current frequency and is not noted.
    if (side == VfoSide::selected) noteSentFrequency(hertz);
    const Outcome outcome = set(Command::vfoFrequency, head, *field);
    if (outcome == Outcome::done) noteVfoFrequency(side, hertz);
    return outcome;
}

std::optional<std::int64_t> readVfoFrequency(VfoSide side) {
    if (!has().selectedVfo) return std::nullopt;
    const std::array<std::uint8_t, 1> head{static_cast<std::uint8_t>(side)};
    const Reply reply = ask(Command::vfoFrequency, head);
    // The side byte went out as the head, and transact has already cut it from the answer, so only
    // frequency bytes are left here. The decoded value counts only if the outcome below is `done`.
    const auto hertz = civ::decodeFrequencyField(reply.data, records::rigProfile().frequencyBytes);
    if (reply.outcome != Outcome::done || !hertz) return std::nullopt;
    noteVfoFrequency(side, *hertz);
    return hertz;
}

// A rig with selectedVfo gets mode, data flag and filter in one frame. Others get the plain mode
// first and then, if they have a data mode, a second command for it; the mode is confirmed only
// when the last one sent is done.
Outcome setVfoMode(VfoSide side, const records::RigMode& wanted) {
    records::RigMode mode = wanted;
    // Without a data mode the plain mode goes out, as Hamlib sends it to such a rig.
    if (!has().dataMode && !has().selectedVfo) mode.data = false;
    if (has().selectedVfo) {
        const std::array<std::uint8_t, 1> head{static_cast<std::uint8_t>(side)};
        Bytes data{mode.code, static_cast<std::uint8_t>(mode.data ? 1 : 0)};
        // Filter 0 stands for none given, and its byte is left out: mode 01 with data on goes as
        // 01 01, and with filter 2 as 01 01 02.
        if (mode.filter != 0) data.push_back(mode.filter);
        const Outcome outcome = set(Command::vfoMode, head, data);
        if (outcome == Outcome::done) noteVfoMode(side, mode);
        return outcome;
    }
    // The older commands have no side byte, so they cannot reach the other VFO.
    if (side == VfoSide::unselected) return Outcome::lacking;
    Bytes data{mode.code};
    if (mode.filter != 0) data.push_back(mode.filter);
    noteSentMode(mode.code);
    Outcome outcome = set(Command::setMode, {}, data);
    if (outcome == Outcome::done && has().dataMode) {
        // On/off, and on most rigs the filter after an on.
        const std::array<std::uint8_t, 1> head{has().dataModeSub};
        // The second byte goes out only when data is switched on and the rig takes a filter there.
        // With no filter given it falls back to 1: data on sends 01 01, data off just 00.
        const std::array<std::uint8_t, 2> flag{static_cast<std::uint8_t>(mode.data ? 1 : 0),
                                               mode.filter != 0 ? mode.filter : std::uint8_t{1}};
        const bool withFilter = mode.data && has().dataModeFilter;
        outcome = set(Command::various, head, std::span(flag).first(withFilter ? 2 : 1));
    }
    if (outcome == Outcome::done) noteVfoMode(side, mode);
    return outcome;
}

// On a rig with selectedVfo, `done` means only that the frame went out; other rigs take the
// waiting path of setVfoMode.
Outcome sendVfoMode(const records::RigMode& mode) {
    if (!has().selectedVfo) return setVfoMode(VfoSide::selected, mode);
    // `send` takes no head, so the side byte leads the data; the bytes on the line are the same as
    // in setVfoMode.
    Bytes body{static_cast<std::uint8_t>(VfoSide::selected), mode.code,
               static_cast<std::uint8_t>(mode.data ? 1 : 0)};
    if (mode.filter != 0) body.push_back(mode.filter);
    noteSentMode(mode);
    // Not waiting for its FB: the poll after it confirms the mode.
    send(Command::vfoMode, body);
    return Outcome::done;
}

// Without selectedVfo the unselected side gives nullopt and no question is sent.
std::optional<records::RigMode> readVfoMode(VfoSide side) {
    std::optional<records::RigMode> mode;
    if (has().selectedVfo) {
        const std::array<std::uint8_t, 1> head{static_cast<std::uint8_t>(side)};
        const Reply reply = ask(Command::vfoMode, head);
        if (reply.outcome == Outcome::done) mode = modeOfData(reply.data, true);
    } else if (side == VfoSide::selected) {
        const Reply reply = ask(Command::readMode);
        if (reply.outcome == Outcome::done) mode = modeOfData(reply.data, false);
        if (mode && has().dataMode) {
            const std::array<std::uint8_t, 1> head{has().dataModeSub};
            const Reply data = ask(Command::various, head);
            // Half a mode is not reported: without the data flag the whole reading is dropped and
            // the state stays as it was.
            if (data.outcome != Outcome::done || data.data.empty()) return std::nullopt;
            mode->data = data.data[0] != 0;
        }
    }
    if (mode) noteVfoMode(side, *mode);
    return mode;
}

std::optional<int> readSMeter() {
    if (!has().sMeter) return std::nullopt;
    const std::array<std::uint8_t, 1> head{sub::sMeter};
    const Reply reply = ask(Command::meter, head);
    if (reply.outcome != Outcome::done || reply.data.size() != 2) return std::nullopt;
    // Two BCD bytes, highest pair first: 01 20 reads as 120. Four digits could reach 9999, hence
    // the upper limit below.
    const auto level = civ::decodeBcd(reply.data, civ::DigitOrder::highFirst);
    if (!level || *level > 255) return std::nullopt;
    return static_cast<int>(*level);
}

Outcome selectVfo(records::InUse vfo) {
    const bool b = vfo == records::InUse::vfoB;
    // Rigs with main and sub bands take other codes for the same two choices.
    const std::uint8_t code =
        has().mainSub ? (b ? sub::subBand : sub::mainBand) : (b ? sub::vfoB : sub::vfoA);
    noteInUse(b ? records::InUse::vfoB : records::InUse::vfoA);
    const std::array<std::uint8_t, 1> head{code};
    return set(Command::selectVfo, head);
}

Outcome exchangeVfos() {
    if (!has().exchange) return Outcome::lacking;
    const std::array<std::uint8_t, 1> head{sub::vfoExchange};
    const Outcome outcome = set(Command::selectVfo, head);
    // Swapping the records without the rig's `done` would leave each VFO with the other's values.
    if (outcome != Outcome::done) return outcome;
    records::RigState& state = records::rigState();
    // Whole records change places, so the confirmation times travel with their values.
    std::swap(state.vfos[0], state.vfos[1]);
    // The VFO in use keeps its name but now holds the other's values, so the current ones are
    // copied again: with A in use on 14250 kHz and B on 7040, the current frequency becomes 7040.
    // When neither is known to be in use, the current values stay.
    if (state.inUse == records::InUse::vfoA || state.inUse == records::InUse::vfoB)
        state.current = state.vfos[state.inUse == records::InUse::vfoB ? 1 : 0];
    return outcome;
}

}  // namespace riglink
