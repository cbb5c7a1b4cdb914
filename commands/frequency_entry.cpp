// Key F (tune to a typed frequency) and key M (the mode menu), plus the range checks and the
// mode menu that memory programming uses as well.
#include <string>

#include "civ/civ.h"
#include "commands/commands.h"
#include "commands/front_panel.h"
#include "commands/keys.h"
#include "commands/tones.h"
#include "console/console.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace commands {
namespace {

const std::string enterKey = "\r";

}  // namespace

bool withinCoverage(float kilohertz) {
    return civ::withinCoverage(records::rigProfile(), kilohertz);
}

float lastChannel() {
    return static_cast<float>(records::rigProfile().memoryChannels);
}

void showModeMenu() {
    console::clearWindow();
    console::writeLine("");
    console::writeLine("    (L)SB         (A)M         (R)TTY");
    console::writeLine("");
    console::writeLine("    (U)SB         (C)W         (F)M");
    console::writeLine("");
    console::writeLine("       SELECTION-?");
}

const civ::Mode* waitForModeKey(bool enterLeaves) {
    for (;;) {
        const std::string key = console::upperCase(waitForKey());
        if (enterLeaves && key == enterKey) return nullptr;
        // A mode the rig does not have is no choice, like a key that is none.
        const civ::Mode* mode = civ::modeForKey(key);
        if (mode && civ::takesMode(records::rigProfile(), *mode)) return mode;
    }
}

bool tunesToTheHertz() {
    return records::rigProfile().frequencyBytes > 4;
}

bool acceptsKilohertzText(std::string_view text) {
    const double kilohertz = console::textValue(text);
    // The first rig's controller held a typed number in single precision.
    return tunesToTheHertz() ? civ::withinCoverage(records::rigProfile(), kilohertz)
                             : withinCoverage(static_cast<float>(kilohertz));
}

void enterFrequency() {
    for (;;) {
        console::clearWindow();
        console::writeLine("");
        const console::ParsedAnswer answer =
            console::readNumberAnswer("FREQUENCY (KHz)", true, false);
        const auto kilohertz = static_cast<float>(answer.number);
        // Seven significant digits go out, as the first rig's controller sent them; a rig that
        // tunes to the hertz gets every decimal typed.
        const std::string text =
            tunesToTheHertz() ? std::string(answer.text) : console::numberText(kilohertz);
        const std::int64_t hertz = riglink::hertzOfKilohertzText(text);
        // With no poll to report it, the status line shows what was typed, refused or not.
        riglink::showTypedFrequency(tunesToTheHertz() ? riglink::frequencyText(hertz)
                                                      : text + " KHz");
        if (kilohertz == 0) return;
        // The number typed is checked, not its seven-digit text: 29999.994 lies outside even
        // though it is sent as 29999.99.
        const bool inside =
            tunesToTheHertz() ? acceptsKilohertzText(text) : withinCoverage(kilohertz);
        if (!inside) {
            errorTone();
            continue;
        }
        if (riglink::tuneHertz(hertz))
            riglink::requestStatus();
        else
            errorTone();
        return;
    }
}

void chooseMode() {
    showModeMenu();
    const civ::Mode* mode = waitForModeKey(true);
    if (!mode) return;
    beep();
    riglink::showModeSent(*mode);
    riglink::sendMode(mode->code);
    riglink::requestStatus();
}

}  // namespace commands
