// Tuning to one entry (frequency frame, 0.2 s, mode frame) and the scan that steps through the
// whole directory, dwelling on each entry for the scan delay, with S to pause and X to leave.
#include "directory/scan.h"

#include <string>
#include <string_view>

#include "civ/civ.h"
#include "commands/keys.h"
#include "commands/tones.h"
#include "console/console.h"
#include "directory/browser.h"
#include "directory/store.h"
#include "link/encodings.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"

namespace directory {
namespace {

constexpr std::size_t scanNameLength = 17;
constexpr std::string_view scanHelp = "(S-START/STOP;  X-EXIT)";

// One field of the scan line; a long text from a hand-written file is cut at column 80 so the
// prompt row never scrolls. Later fields overwrite what runs into them.
void writeField(int column, const std::string& text) {
    console::moveCursor(25, column);
    console::writeText(std::string_view(text).substr(0, console::columns + 1 - column));
}

void showScanLine(int n) {
    const DirectoryEntry& e = entry(n);
    clearPromptLine();
    console::moveCursor(25, 1);
    console::writeNumber(static_cast<float>(n));
    console::writeText("-> ");
    console::writeText(std::string_view(e.name).substr(0, scanNameLength));
    writeField(28, " - " + e.frequency + " KHz ");
    writeField(44, "- " + e.mode);
    writeField(55, std::string(scanHelp));
}

enum class Dwell { over, exit };

// Paused until a key: X ends the scan, any other key goes back to the dwell.
Dwell pauseScan() {
    commands::beep();
    const std::string key = console::upperCase(commands::waitForKey());
    commands::beep();
    if (key == "X") {
        commands::beep();
        return Dwell::exit;
    }
    return Dwell::over;
}

// The dwell runs on the monotonic clock, so midnight or a clock change cannot stretch it. The
// keyboard is read at least once even with a zero delay, so X always ends the scan.
Dwell dwell(double seconds) {
    const double end = console::monotonicSeconds() + seconds;
    do {
        const std::string key = console::upperCase(console::readKey());
        if (key == "X") {
            commands::beep();
            return Dwell::exit;
        }
        if (key == "S" && pauseScan() == Dwell::exit) return Dwell::exit;
        if (key.empty()) {
            riglink::pollReceive();
            if (console::monotonicSeconds() < end) console::idle(end);
        }
    } while (console::monotonicSeconds() < end);
    return Dwell::over;
}

}  // namespace

void tuneToEntry(float n, bool testCount) {
    if (testCount && n > static_cast<float>(stationDirectory().count)) return;
    const int number = wholeNumber(n);
    if (number < 1 || number > capacity) return;
    const DirectoryEntry& e = entry(number);
    if (e.frequency.empty()) return;
    if (!riglink::tuneFrequency(e.frequency)) commands::errorTone();
    // The directory's frequencies are kilohertz.
    riglink::showTypedFrequency(e.frequency + " KHz");
    riglink::pauseAfterCommand(riglink::framePauseSeconds);
    const auto code = civ::modeCodeForText(e.mode);
    riglink::showTypedMode(e.mode);
    // A mode text that is none of the six (a hand-written file) sends no mode frame at all.
    if (code) riglink::sendMode(*code);
}

void scanDirectory() {
    // With no entries a pass would never read the keyboard: back to the prompt at once.
    if (stationDirectory().count == 0) return;
    for (;;) {
        const int last = stationDirectory().count;
        for (int n = 1; n <= last; ++n) {
            tuneToEntry(static_cast<float>(n), false);
            showScanLine(n);
            if (dwell(records::settings().scanDelay) == Dwell::exit) return;
        }
    }
}

}  // namespace directory
