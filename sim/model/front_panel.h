// Front-panel actions on the simulated transceiver, one text line each ("dial 14255.00",
// "mode USB", "vfo B", "memory 3", ...): parsed and carried out on the model, so the program
// that serves it and the tests share one reading of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/model/rig_model.h"

namespace sim {

struct PanelOutcome {
    std::string message;  // one line for the operator of the simulator, empty for a blank line
    Bytes transceive;     // frames the rig sends on its own after the change
    bool understood = true;
    bool quit = false;
    bool hangUp = false;  // "break": the server drops the line and offers a fresh one
};

PanelOutcome frontPanel(RigModel& rig, std::string_view line);

// Digits only, at most six, from `lowest` to `highest`.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest);

// A dial reading: with a decimal point, or below 100000, it is kHz (at most three decimals);
// otherwise whole hertz. "14255.00", "14255" and "14255000" all give 14255000.
std::optional<std::uint32_t> parseDialHz(std::string_view text);

// The whole state on one line: VFOs, memory mode, split, transmit and S-meter where the rig
// has their commands, stored channels, switches.
std::string describeState(const RigModel& rig);

inline constexpr std::string_view panelHelp =
    "dial KHZ|HZ, mode NAME, vfo A|B, memory N, smeter 0-255, ptt on|off, split on|off, "
    "silent on|off, echo on|off, ack on|off, transceive on|off, break, status, quit";

}  // namespace sim
