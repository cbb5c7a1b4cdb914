// Program entry, the restart after the settings editor, the working screen and exit.
#include "shell/startup.h"

#include "commands/keys.h"
#include "console/console.h"
#include "directory/store.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "link/transmit.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"
#include "shell/command_loop.h"
#include "shell/error_recovery.h"
#include "shell/link_view.h"

namespace shell {
namespace {

std::string lastEndMessage;

// From the settings to the command loop: load the settings and the station options, open the
// controller port with its notification off, install error recovery, show the title until a
// key, poll the status, show the working screen and run the command loop.
[[noreturn]] void startFromSettings() {
    console::resetWindow();
    console::clearWindow();
    records::loadSettings();
    records::loadStationOptions();
    riglink::openControllerPort();
    riglink::receiveOff(records::portNumberOf(records::settings().controllerPort));
    riglink::installTransmitSafety();
    installErrorRecovery();
    // A rig left transmitting (a controller killed while it keyed) is unkeyed before anything.
    const bool foundTransmitting = riglink::checkTransmitAtStart();
    console::setTextMode();
    console::clearWindow();
    console::loadScreenImage(titleScreenFile(), 1);
    console::loadScreenImage(workingScreenFile(), 2);
    console::copyPage(1, 0);
    commands::waitForKey();
    console::clearWindow();
    riglink::requestStatus();
    showWorkingScreen();
    commandLoop(foundTransmitting ? "THE RIG WAS TRANSMITTING: TRANSMIT ENDED" : "");
}

}  // namespace

const char* titleScreenFile() {
    return records::settings().colorMonitor == 1 ? "SC1CRDX.SCR" : "SC1MRDX.SCR";
}

const char* workingScreenFile() {
    return records::settings().colorMonitor == 1 ? "SC2CRDX.SCR" : "SC2MRDX.SCR";
}

int runProgram() {
    resetRecovery();
    lastEndMessage.clear();
    installLinkView();
    console::clearWindow();
    directory::loadDirectory();
    for (;;) {
        try {
            startFromSettings();
        } catch (const RestartRequest&) {
            continue;
        } catch (const ProgramEnd& end) {
            // A keyed transmitter is dropped while the port is still open to say so.
            riglink::unkeyTransmit(riglink::UnkeyCause::leaving);
            riglink::closePort();
            lastEndMessage = end.message;
            return end.status;
        }
    }
}

const std::string& endMessage() {
    return lastEndMessage;
}

void restartFromSettings() {
    throw RestartRequest{};
}

void showWorkingScreen() {
    console::copyPage(2, 0);
    console::setWindow(19, 25);
}

void confirmExit() {
    console::clearWindow();
    console::writeLine("");
    console::writeLine("ARE YOU SURE (Y/N) ?");
    const std::string key = console::upperCase(commands::waitForKey());
    if (key == "Y") {
        console::resetWindow();
        console::clearWindow();
        throw ProgramEnd{0, {}};
    }
    console::clearWindow();
}

}  // namespace shell
