// The status poll: ask the transceiver for frequency and mode, read the answers in handlers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace riglink {

void requestStatus();
void onFrequencyReply();
void onModeReply();
std::string parseFrequencyReply(std::span<const std::uint8_t> received);
std::string parseModeReply(std::span<const std::uint8_t> received);

}  // namespace riglink
