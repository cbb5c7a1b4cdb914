// Memory channel commands (S, U, D, W, I) and the shared channel selection that memory
// programming and the directory use as well.
#include <array>
#include <string>

#include "commands/commands.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/tones.h"

namespace commands {
namespace {

constexpr float firstChannel = 1;
constexpr float lastChannel = 12;
const std::string memorySource = "MEMORY ";

// U and D differ only in the direction; past either end the channel wraps round.
void stepMemory(int direction) {
    const records::FlagScope stepping(records::controlFlags().steppingMemory);
    float next = records::statusLine().selectedMemory + static_cast<float>(direction);
    if (next > lastChannel) next = firstChannel;
    if (next < firstChannel) next = lastChannel;
    selectChannel(next);
    // On a VFO the rig keeps its frequency, so only in memory mode is there news to fetch.
    if (records::statusLine().sourceText == memorySource) riglink::requestStatus();
}

}  // namespace

void selectChannel(float channel) {
    records::statusLine().selectedMemory = channel;
    const std::array<std::uint8_t, 1> data{riglink::encodeBcdPair(channel)};
    riglink::sendFrame(0x08, data);
}

void selectMemory(float channel) {
    records::StatusLine& status = records::statusLine();
    selectChannel(channel);
    riglink::pauseSeconds(0.2);
    riglink::sendFrame(0x08);
    status.sourceText = memorySource;
    riglink::requestStatus();
    if (status.statusDisabled) {
        status.vfoText.clear();
        status.modeText.clear();
    }
}

void enterMemoryChannel() {
    for (;;) {
        console::clearWindow();
        console::writeLine("");
        const std::string answer = console::readLine("MEMORY CHANNEL", true, false);
        if (answer.empty()) return;
        records::beep();
        const auto channel = static_cast<float>(console::textValue(answer));
        if (channel < firstChannel || channel > lastChannel) {
            records::errorTone();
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
    riglink::sendFrame(0x09);
}

void memoryToVfo() {
    riglink::sendFrame(0x0A);
    riglink::requestStatus();
}

}  // namespace commands
