// The status poll: ask the transceiver for frequency and mode, read the answers in handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/rig_state.h"

namespace riglink {

void requestStatus();
// The same questions without the banner over the status line: a client's set confirms itself
// this way, so that the operator's screen stays his.
void requestStatusQuietly();

void onFrequencyReply();
void onModeReply();
// A client's get on stale state: the frequency question alone through the exchange engine,
// ended by its answer frame (or the answer window), its answer read as the poll's, the port
// opened afresh as for a poll. True when it brought a value.
bool readFrequencyNow();
// The same for the mode: the selected VFO's mode alone (04h, with 1A 06 or as 26h where the
// profile has them).
bool readModeNow();
// What the rig said in the bytes read after a question, read once: on a profile of four
// frequency bytes as the first rig's controller read them, byte positions and all; on a longer
// one only a whole answer counts. Nothing where they hold no usable value.
std::optional<std::int64_t> readFrequencyReply(std::span<const std::uint8_t> received);
std::optional<records::RigMode> readModeReply(std::span<const std::uint8_t> received);
// The same reading of the data after the command (an answer the exchange engine took).
std::optional<std::int64_t> frequencyOfData(std::span<const std::uint8_t> data);
// The status line's texts of those readings: the value's text, or " NONE".
std::string parseFrequencyReply(std::span<const std::uint8_t> received);
std::string parseModeReply(std::span<const std::uint8_t> received);

// The rig's broadcast frames put on the status line as a poll's answers would, while status
// checking is enabled; disabled, they change nothing. True when a text changed.
bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames);

}  // namespace riglink
