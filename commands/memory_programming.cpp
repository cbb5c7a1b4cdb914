// Key L: program memory channels one after another with a frequency and a mode, the channel
// select, frequency, mode and memory-write frames paced 0.2 s apart, one status poll at the end.
#include <string>

#include "civ/civ.h"
#include "commands/commands.h"
#include "commands/front_panel.h"
#include "commands/tones.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace commands {
namespace {

float suggestedChannel() {
    const float next = records::statusLine().selectedMemory + 1;
    return next > lastChannel() ? 1 : next;
}

// A number the channel byte can carry: 0 < n < 0.5 would round to channel 00h, which the rig
// refuses, and the memory write after it would overwrite whichever channel was selected before.
bool acceptableMemoryNumber(float number) {
    if (number < 0 || number > lastChannel()) return false;
    return number == 0 || riglink::encodeChannel(number).value_or(0) != 0;
}

// Asks below the earlier lines until the number is 0 or a channel; 0 ends the command.
float askMemoryNumber() {
    for (;;) {
        console::writeLine("");
        console::writeText("NEXT MEMORY");
        console::writeNumberLine(suggestedChannel());
        console::writeLine("");
        const float number = console::readNumber("MEMORY #", true, false);
        if (acceptableMemoryNumber(number)) return number;
        errorTone();
    }
}

// The typed text is kept as it stands: it is what is sent and what the status line shows.
std::string askFrequencyText() {
    for (;;) {
        console::clearWindow();
        console::writeLine("");
        std::string text = console::readLine("FREQUENCY (KHz)", true, false);
        if (acceptsKilohertzText(text)) return text;
        errorTone();
    }
}

}  // namespace

void programMemories() {
    records::StatusLine& status = records::statusLine();
    {
        const records::FlagScope programming(records::controlFlags().programmingMemory);
        for (;;) {
            console::clearWindow();
            const float channel = askMemoryNumber();
            if (channel == 0) break;
            status.selectedMemory = channel;
            const std::string kilohertzText = askFrequencyText();
            riglink::showTypedFrequency(kilohertzText + " KHz");
            showModeMenu();
            const civ::Mode* mode = waitForModeKey(false);
            beep();
            storeInChannel(channel, kilohertzText, mode, true);
        }
    }
    riglink::requestStatus();
}

}  // namespace commands
