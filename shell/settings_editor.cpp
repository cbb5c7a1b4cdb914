// The settings editor of key O: five questions, each answer stored as soon as it is accepted,
// then the file is saved and the system comes back up on the new settings.
#include "shell/settings_editor.h"

#include <string>
#include <string_view>

#include "commands/keys.h"
#include "commands/tones.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "link/transmit.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "shell/startup.h"

namespace shell {
namespace {

void beginQuestion() {
    console::clearWindow();
    console::writeLine("");
}

// Waits for one of the two accepted keys; every other key, extended ones included, is ignored
// without a tone or an echo. Returns true for the first of the two.
bool chooseKey(char first, char second) {
    for (;;) {
        const std::string key = console::upperCase(commands::waitForKey());
        if (key.size() != 1) continue;
        if (key[0] == first || key[0] == second) {
            commands::beep();  // with the key-beep setting as it stands before this answer
            return key[0] == first;
        }
    }
}

float askPort(std::string_view question) {
    beginQuestion();
    console::writeLine(question);
    console::writeLine("(1) OR (2) ?");
    return chooseKey('1', '2') ? 1.0f : 2.0f;
}

float askScanDelay() {
    for (;;) {
        beginQuestion();
        const double seconds =
            console::textValue(console::readLine("SCAN DELAY (SECONDS)", true, false));
        if (seconds >= 0.5 && seconds <= 10) {
            commands::beep();
            return static_cast<float>(seconds);
        }
    }
}

}  // namespace

void editSettings() {
    records::Settings& s = records::settings();
    s.controllerPort = askPort("COM PORT FOR CONTROLLER");
    s.terminalPort = askPort("COM PORT FOR DUMB TERMINAL");

    beginQuestion();
    console::writeLine("(C)OLOR OR (M)ONOCHROME MONITOR ?");
    s.colorMonitor = chooseKey('C', 'M') ? 1.0f : 0.0f;

    beginQuestion();
    console::writeLine("KEYBOARD BEEPS (Y/N) ?");
    s.keyBeeps = chooseKey('Y', 'N') ? 1.0f : 0.0f;

    s.scanDelay = askScanDelay();

    console::clearWindow();
    console::writeLine("** Saving CONFIG FILE **");
    records::saveSettings();
    // Files are opened and closed within each load and save; only the port is still open,
    // and a keyed transmitter is dropped before it closes.
    riglink::unkeyTransmit(riglink::UnkeyCause::leaving);
    riglink::closePort();
    restartFromSettings();
}

}  // namespace shell
