// Key V (VFO A or B) and the status switches # and &, which turn the automatic status poll
// off and on again.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "civ/civ.h"
#include "commands/commands.h"
#include "commands/keys.h"
#include "commands/tones.h"
#include "console/console.h"
#include "link/exchange.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace commands {
namespace {

struct VfoChoice {
    char key;
    std::uint8_t code;  // data byte of command 07h
    records::InUse inUse;
};

// Maps each accepted key to the byte sent to the rig and the value noted for the records, so both
// come from one row and cannot disagree.
constexpr std::array<VfoChoice, 2> vfoChoices{{
    {'A', civ::sub::vfoA, records::InUse::vfoA},
    {'B', civ::sub::vfoB, records::InUse::vfoB},
}};

const std::string enterKey = "\r";

// Returns null unless the key text is exactly one character found in the table, which rules out an
// empty text and two-character extended keys. The pointer leads into the constant table and stays
// valid.
const VfoChoice* vfoForKey(const std::string& key) {
    if (key.size() != 1) return nullptr;
    const auto found = std::find_if(vfoChoices.begin(), vfoChoices.end(),
                                    [&](const VfoChoice& c) { return c.key == key[0]; });
    return found == vfoChoices.end() ? nullptr : &*found;
}

}  // namespace

void chooseVfo() {
    // Enter leaves without sending anything. Other keys that match no row draw the menu again, and
    // lower case works because the key is raised first.
    for (;;) {
        console::clearWindow();
        console::writeLine("");
        console::writeLine(" VFO-(A)  OR  VFO-(B)");
        const std::string key = console::upperCase(waitForKey());
        if (key == enterKey) return;
        const VfoChoice* choice = vfoForKey(key);
        if (!choice) continue;
        beep();
        riglink::noteInUse(choice->inUse);
        const std::array<std::uint8_t, 1> data{choice->code};
        riglink::send(civ::Command::selectVfo, data);
        // Asked for after the select command, so the request follows the change it should reflect.
        riglink::requestStatus();
        return;
    }
}

void disableStatus() {
    riglink::setStatusChecking(false);
}

void enableStatus() {
    riglink::setStatusChecking(true);
    riglink::requestStatus();
}

}  // namespace commands
