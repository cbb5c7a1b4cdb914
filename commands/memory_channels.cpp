// Memory channel commands (S, U, D, W, I) and the shared channel selection that memory
// programming and the directory use as well.
#include <array>
#include <optional>
#include <string>

#include "civ/bcd.h"
#include "civ/civ.h"
#include "commands/commands.h"
#include "commands/front_panel.h"
#include "commands/tones.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/exchange.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace commands {
namespace {

constexpr float firstChannel = 1;
using riglink::framePauseSeconds;

// U and D differ only in the direction; past either end the channel wraps round.
void stepMemory(int direction) {
    const records::FlagScope stepping(records::controlFlags().steppingMemory);
    float next = records::statusLine().selectedMemory + static_cast<float>(direction);
    if (next > lastChannel()) next = firstChannel;
    if (next < firstChannel) next = lastChannel();
    selectChannel(next);
    // On a VFO the rig keeps its frequency, so only in memory mode is there news to fetch.
    if (records::rigState().inUse == records::InUse::memory) riglink::requestStatus();
}

}  // namespace

bool selectChannel(float channel) {
    const std::optional<std::uint8_t> byte = riglink::encodeChannel(channel);
    if (!byte) {
        errorTone();
        return false;
    }
    riglink::noteChannel(channel);
    const std::array<std::uint8_t, 1> data{*byte};
    riglink::send(civ::Command::selectMemory, data);
    return true;
}

void selectMemory(float channel) {
    if (!selectChannel(channel)) return;
    riglink::pauseAfterCommand(framePauseSeconds);
    riglink::send(civ::Command::selectMemory);
    riglink::noteInUse(records::InUse::memory);
    riglink::requestStatus();
}

void storeInChannel(float channel, std::string_view kilohertzText, const civ::Mode* mode,
                    bool showMode) {
    // No frequency and no memory write into whichever channel was selected before.
    if (!selectChannel(channel)) return;
    riglink::pauseAfterCommand(framePauseSeconds);
    if (!riglink::tuneFrequency(kilohertzText)) errorTone();
    riglink::pauseAfterCommand(framePauseSeconds);
    if (mode) {
        if (showMode) riglink::showModeSent(*mode);
        riglink::sendMode(mode->code);
    }
    riglink::pauseAfterCommand(framePauseSeconds);
    writeMemory();
}

void enterMemoryChannel() {
    for (;;) {
        console::clearWindow();
        console::writeLine("");
        const std::string answer = console::readLine("MEMORY CHANNEL", true, false);
        if (answer.empty()) return;
        beep();
        const auto channel = static_cast<float>(console::textValue(answer));
        if (channel < firstChannel || channel > lastChannel()) {
            errorTone();
            continue;
        }
        selectMemory(channel);
        return;
    }
}

void stepMemoryUp() {
    stepMemory(+1);
}

void stepMemoryDown() {
    stepMemory(-1);
}

void writeMemory() {
    riglink::send(civ::Command::memoryWrite);
}

void memoryToVfo() {
    riglink::send(civ::Command::memoryToVfo);
    riglink::requestStatus();
}

}  // namespace commands
