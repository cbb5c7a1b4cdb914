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
// The status line texts of the bytes read after a question. On a profile of four frequency
// bytes they are read as the first rig's controller read them, byte positions and all; on a
// longer one only a whole answer counts, and anything else is " NONE".
std::string parseFrequencyReply(std::span<const std::uint8_t> received);
std::string parseModeReply(std::span<const std::uint8_t> received);
// What the rig's state takes from those bytes: a whole answer from the rig to us, with the
// profile's exact number of frequency bytes, every one of them two digits.
std::optional<std::int64_t> frequencyAnswer(std::span<const std::uint8_t> received);
std::optional<records::RigMode> modeAnswer(std::span<const std::uint8_t> received);

// The rig's broadcast frames put on the status line as a poll's answers would, while status
// checking is enabled; disabled, they change nothing. True when a text changed.
bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames);

}  // namespace riglink
