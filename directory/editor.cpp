// The entry editor: entry number, name, frequency and mode on row 25, each asked again after
// an error tone until it is valid; the directory grows to take in an entry beyond its end.
#include "directory/editor.h"

#include <string>
#include <string_view>

#include "civ/civ.h"
#include "commands/keys.h"
#include "commands/tones.h"
#include "console/console.h"
#include "directory/browser.h"
#include "directory/store.h"
#include "link/rig_link.h"
#include "records/records.h"

namespace directory {
namespace {

constexpr std::string_view modeQuestion = "MODE  (L)SB (U)SB (A)M  (C)W (R)TTY (F)M  ";

int askEntryNumber() {
    for (;;) {
        const float typed = askNumberOnPromptLine("DIRECTORY #");
        const int n = wholeNumber(typed);
        // A number just above 0 rounds to 0 and names no entry: refused like 0.
        if (typed > 0 && typed <= highestEditableEntry && n >= 1) return n;
        commands::errorTone();
    }
}

// The file has no quoting for the editor's texts: an answer typed in quotes that holds a
// comma, or begins with a blank or a double quote, would not read back and is refused.
std::string askFileText(std::string_view question, std::size_t longest) {
    for (;;) {
        std::string text = askOnPromptLine(question).substr(0, longest);
        // The cut can leave a blank at the end, which the file would drop.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        if (!text.empty() && fitsPlainItem(text)) return text;
        commands::errorTone();
    }
}

std::string askFrequency() {
    for (;;) {
        std::string text = askFileText("FREQUENCY (KHz)", std::string::npos);
        if (acceptableFrequency(text)) return text;
        commands::errorTone();
    }
}

std::string askMode() {
    for (;;) {
        clearPromptLine();
        console::moveCursor(25, 1);
        console::writeText(modeQuestion);
        const std::string key = console::upperCase(commands::waitForKey());
        if (const civ::Mode* mode = civ::modeForKey(key)) return mode->directoryText;
        commands::errorTone();
    }
}

}  // namespace

bool acceptableFrequency(std::string_view kilohertzText) {
    return civ::withinCoverage(records::rigProfile(), console::textValue(kilohertzText));
}

void editEntry() {
    StationDirectory& directory = stationDirectory();
    // Every use of the editor leads to a save when the browser is left.
    directory.modified = true;
    const int n = askEntryNumber();
    DirectoryEntry edited;
    edited.name = askFileText("NAME OF ENTRY", longestName);
    edited.frequency = askFrequency();
    edited.mode = askMode();
    entry(n) = std::move(edited);
    if (n > directory.count) directory.count = n;
}

}  // namespace directory
