// The rig state and the status line's texts as the link changes them: what the rig confirmed
// (a poll's answer, its own broadcast) and what was sent to it. The texts are drawn from the
// typed values and never read back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "civ/civ.h"
#include "records/rig_state.h"

namespace riglink {

// The status line's text of a frequency the rig reported: " 14250 KHz". On a profile of four
// frequency bytes seven significant digits, as single precision holds them; on a longer one
// the rig's hertz, with as many decimals of kHz as the 14 columns take.
std::string frequencyText(std::int64_t hertz);
// The display name of a mode code, or " NONE" for a code outside the table.
std::string modeText(std::uint8_t code);

// What the rig confirmed, now: the state takes it, and the status line shows it (while status
// checking is on) as a function of the value the state took.
void confirmFrequency(std::int64_t hertz);
void confirmMode(const records::RigMode& mode);
// A reply read: its value confirmed, or, with no usable value, " NONE" shown and the state kept.
void heardFrequency(std::optional<std::int64_t> hertz);
void heardMode(std::optional<records::RigMode> mode);

// What was sent: the state holds it until the rig confirms it or says otherwise; the status
// line still shows what the rig last said.
void noteSentFrequency(std::int64_t hertz);
void noteSentMode(std::uint8_t code);
void noteSentMode(const records::RigMode& mode);
// The memory channel selected, as given (a fraction included): the status line's one channel
// number; what the rig is on is the rig's word again.
void noteChannel(float channel);
// The channel the rig was sent last: the whole number of that one, halves away from zero;
// none before a channel was selected.
std::optional<int> selectedChannel();
void noteInUse(records::InUse inUse);

// While status checking is disabled no poll reports what was sent, so the status line shows
// the operator's own text instead; enabled, these change nothing.
void showTypedFrequency(std::string_view text);
// A client's set, shown as the operator's typed one would be.
void showTypedFrequency(std::int64_t hertz);
void showTypedMode(std::string_view text);
// Keys M and L name the mode on the status line as it goes out.
void showModeSent(const civ::Mode& mode);

// Keys # and &: disabled, the frequency and mode texts are cleared and nothing polls.
void setStatusChecking(bool enabled);

// The rig's broadcast frames, in arrival order, while status checking is enabled; disabled,
// they change nothing. True when a text changed.
bool applyBroadcastFrames(std::span<const std::vector<std::uint8_t>> frames);

}  // namespace riglink
