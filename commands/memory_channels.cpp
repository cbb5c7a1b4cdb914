// Memory channel commands and the shared channel selection.
#include <array>

#include "commands/commands.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "shell/state.h"

namespace commands {

void selectMemory(float channel) {
    shell::StatusLine& status = shell::statusLine();
    const shell::ControlFlags& flags = shell::controlFlags();
    status.selectedMemory = channel;
    const std::array<std::uint8_t, 1> data{riglink::encodeBcdPair(channel)};
    riglink::sendFrame(0x08, data);
    if (flags.programmingMemory == 1 || flags.browsingDirectory == 1 || flags.steppingMemory == 1)
        return;
    riglink::pauseSeconds(0.2);
    riglink::sendFrame(0x08);
    status.sourceText = "MEMORY ";
    riglink::requestStatus();
    if (flags.statusDisabled == 1) {
        status.vfoText.clear();
        status.modeText.clear();
    }
}

void writeMemory() {
    riglink::sendFrame(0x09);
}

}  // namespace commands
