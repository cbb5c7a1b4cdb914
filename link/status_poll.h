// The status poll: ask the transceiver for frequency and mode, read the answers in handlers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace riglink {

void requestStatus();
void onFrequencyReply();
void onModeReply();
std::string parseFrequencyReply(std::span<const std::uint8_t> received);
std::string parseModeReply(std::span<const std::uint8_t> received);

// The rig's broadcast frames put on the status line as a poll's answers would, while status
// checking is enabled; disabled, they change nothing. True when a text changed.
bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames);

}  // namespace riglink
