// The rig state's changes and the status line texts drawn from them.
#include "link/rig_status.h"

#include <cmath>

#include "civ/bcd.h"
#include "civ/frame.h"
#include "console/console.h"
#include "link/encodings.h"
#include "records/records.h"

namespace riglink {
namespace {

// vfoText's columns: from " VFO FREQ->" to the source item.
constexpr std::size_t frequencyColumns = 14;

// Points into the state itself, so writes through it change the stored VFO; null when neither VFO
// is in use.
records::Tuning* vfoInUse(records::RigState& state) {
    if (state.inUse == records::InUse::vfoA) return &state.vfos[0];
    if (state.inUse == records::InUse::vfoB) return &state.vfos[1];
    return nullptr;
}

// The value in use changed: the VFO in use knows it too.
void mirrorToVfo() {
    records::RigState& state = records::rigState();
    // The whole tuning is copied, confirmation times included. On a memory channel both VFOs keep
    // what they had.
    if (records::Tuning* vfo = vfoInUse(state)) *vfo = state.current;
}

}  // namespace

std::string frequencyText(std::int64_t hertz) {
    // Four bytes or fewer take this short way: 14195500 Hz is divided by 1000 and shown as
    // 14195.5.
    if (records::rigProfile().frequencyBytes <= 4)
        return console::numberText(static_cast<float>(hertz) / 1000.0f) + " KHz";
    // The leading space and the unit take 5 of the 14 columns, which leaves 9 for the number. One
    // that needs 10 characters with three decimals is tried again with two. With no decimals left
    // the text is returned whatever its length, so the loop ends and no digit is cut off.
    for (int decimals = 3;; --decimals) {
        // Built by appending: GCC 12 at -O3 misreads a joined temporary as overlap.
        std::string text(" ");
        text += civ::kilohertzOfHertz(hertz, decimals);
        text += " KHz";
        if (text.size() <= frequencyColumns || decimals == 0) return text;
    }
}

std::string modeText(std::uint8_t code) {
    if (code < civ::modeTable.size()) return civ::modeTable[code].displayName;
    // The rig's modes beyond the menu's (CW-R, PSK, DV ...) where the rig has them.
    const civ::Mode* mode = civ::anyModeForCode(code);
    return mode && civ::takesModeCode(records::rigProfile(), code) ? mode->displayName : noneText;
}

// What the rig confirmed is what the status line shows, while status checking is on.
void confirmFrequency(std::int64_t hertz) {
    records::Tuning& current = records::rigState().current;
    current.frequencyHz = hertz;
    current.frequencyConfirmedAt = console::monotonicSeconds();
    records::rigState().frequencyUnheard = false;
    mirrorToVfo();
    if (!records::statusLine().statusDisabled) records::statusLine().vfoText = frequencyText(hertz);
}

void confirmMode(const records::RigMode& mode) {
    records::Tuning& current = records::rigState().current;
    current.mode = mode;
    current.modeConfirmedAt = console::monotonicSeconds();
    mirrorToVfo();
    if (!records::statusLine().statusDisabled) records::statusLine().modeText = modeText(mode.code);
}

// A reply with no usable value leaves the state as it was, unconfirmed since, and shows so.
void heardFrequency(std::optional<std::int64_t> hertz) {
    if (hertz) {
        confirmFrequency(*hertz);
    } else if (!records::statusLine().statusDisabled) {
        records::rigState().frequencyUnheard = true;
        records::statusLine().vfoText = noneText;
    }
}

void heardMode(std::optional<records::RigMode> mode) {
    if (mode)
        confirmMode(*mode);
    else if (!records::statusLine().statusDisabled)
        records::statusLine().modeText = noneText;
}

void noteSentFrequency(std::int64_t hertz) {
    // The confirmation time is left alone: it still tells when the rig last spoke, not when this
    // was sent.
    records::rigState().current.frequencyHz = hertz;
    mirrorToVfo();
}

void noteSentMode(std::uint8_t code) {
    // The filter and data mode known so far are replaced by RigMode's defaults.
    noteSentMode(records::RigMode{code});
}

void noteSentMode(const records::RigMode& mode) {
    records::rigState().current.mode = mode;
    mirrorToVfo();
}

void noteChannel(float channel) {
    records::RigState& state = records::rigState();
    records::statusLine().selectedMemory = channel;
    // Another channel: what the rig is on is the rig's word again.
    if (state.inUse == records::InUse::memory) {
        state.current.frequencyConfirmedAt = records::neverConfirmed;
        state.current.modeConfirmedAt = records::neverConfirmed;
    }
}

std::optional<int> selectedChannel() {
    const float channel = records::statusLine().selectedMemory;
    if (!(channel > 0)) return std::nullopt;
    return static_cast<int>(std::round(channel));
}

void noteInUse(records::InUse inUse) {
    records::RigState& state = records::rigState();
    records::StatusLine& status = records::statusLine();
    // Compared before the assignment below, which would make the two equal.
    const bool changed = state.inUse != inUse;
    state.inUse = inUse;
    if (inUse == records::InUse::memory) {
        status.sourceText = records::memorySourceText;
        // No poll will say what the memory holds.
        if (status.statusDisabled) {
            status.vfoText.clear();
            status.modeText.clear();
        }
    } else {
        status.sourceText = records::vfoSourceTexts[inUse == records::InUse::vfoB ? 1 : 0];
    }
    // Naming the same source again must not take the confirmation from a tuning the rig has
    // already reported.
    if (!changed) return;
    // The one now in use, as last known; unconfirmed until the rig says so.
    const records::Tuning* vfo = vfoInUse(state);
    // With A on 14250000 and B on 7050000, going from A to B makes 7050000 current, and A's entry
    // keeps its value. A VFO with no known frequency, or a memory channel, leaves the previous
    // tuning standing as unconfirmed.
    if (vfo && vfo->frequencyHz) state.current = *vfo;
    state.current.frequencyConfirmedAt = records::neverConfirmed;
    state.current.modeConfirmedAt = records::neverConfirmed;
}

void showTypedFrequency(std::string_view text) {
    if (records::statusLine().statusDisabled) records::statusLine().vfoText = text;
}

void showTypedFrequency(std::int64_t hertz) {
    showTypedFrequency(frequencyText(hertz));
}

void showTypedMode(std::string_view text) {
    if (records::statusLine().statusDisabled) records::statusLine().modeText = text;
}

void showModeSent(const civ::Mode& mode) {
    // Shown whether or not status checking is enabled; the rig state is not touched here.
    records::statusLine().modeText = mode.displayName;
}

void setStatusChecking(bool enabled) {
    records::StatusLine& status = records::statusLine();
    status.statusDisabled = !enabled;
    // Enabling leaves the texts as they are until a poll or a broadcast replaces them.
    if (enabled) return;
    status.vfoText.clear();
    status.modeText.clear();
}

bool applyBroadcastFrames(std::span<const std::vector<std::uint8_t>> frames) {
    records::StatusLine& status = records::statusLine();
    if (status.statusDisabled) return false;
    const civ::RigProfile& profile = records::rigProfile();
    const records::StatusLine before = status;
    for (const std::vector<std::uint8_t>& bytes : frames) {
        const auto frame = civ::readFrame(bytes);
        if (!frame) continue;
        if (frame->command == civ::code(civ::Command::transferFrequency)) {
            // Only the profile's own field, every digit a digit, counts.
            const auto hertz = civ::decodeFrequencyField(frame->data, profile.frequencyBytes);
            if (hertz && *hertz > 0) confirmFrequency(*hertz);
        } else if (frame->command == civ::code(civ::Command::transferMode)) {
            const auto data = frame->data;
            if (data.empty() || data.size() > 2 ||
                !civ::reportsMode(records::rigProfile(), data[0]))
                continue;
            confirmMode({data[0], data.size() > 1 ? data[1] : std::uint8_t{0}, false});
        }
    }
    const bool changed = status.vfoText != before.vfoText || status.modeText != before.modeText;
    return changed;
}

}  // namespace riglink
