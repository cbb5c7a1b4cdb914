// The command loop: poll the keyboard, keep the status line current, run one command per key.
#include "shell/command_loop.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "commands/commands.h"
#include "commands/tones.h"
#include "console/console.h"
#include "directory/browser.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "shell/error_recovery.h"
#include "shell/settings_editor.h"
#include "shell/startup.h"
#include "terminal/terminal_mode.h"

namespace shell {
namespace {

// A row-25 item, cut so that it never runs past column 80 (which would scroll the window).
void drawItem(int column, const std::string& text) {
    console::moveCursor(25, column);
    console::setColors(0, 7);
    console::writeText(std::string_view(text).substr(0, static_cast<std::size_t>(81 - column)));
}

// The clock's next second on the monotonic clock, so the idle loop wakes to redraw the time.
double nextSecond() {
    const console::LocalTime now = console::devices().clock->localTime();
    return console::monotonicSeconds() + (100 - now.hundredths) / 100.0 + 0.001;
}

// Row 19 from column 1 while the rig transmits, ending before the disabled banner's column 28;
// cleared once it is off.
void drawTransmitBanner() {
    static bool shown = false;
    constexpr std::string_view banner = " ** TRANSMITTING ** ";
    const bool transmitting = records::rigState().transmitting;
    if (!transmitting && !shown) return;
    console::moveCursor(19, 1);
    console::setColors(transmitting ? 15 : 7, transmitting ? 4 : 0);
    console::writeText(transmitting ? std::string(banner) : std::string(banner.size(), ' '));
    console::setColors(7, 0);
    shown = transmitting;
}

// After Esc at a recovery prompt: the working screen again and, unless the controller port
// itself is what failed, the channel back on it, as leaving terminal mode puts it.
void backAtThePrompt(const CommandAbandoned& abandoned) {
    showWorkingScreen();
    const int controller = records::portNumberOf(records::settings().controllerPort);
    const std::string name = "COM" + std::to_string(controller);
    const bool controllerFailed =
        abandoned.subject == name || abandoned.subject.starts_with(name + " ");
    if (controllerFailed || riglink::rigLink().openPortNumber == controller) return;
    try {
        riglink::openControllerPort();
        riglink::receiveOff(controller);
        riglink::requestStatus();
    } catch (const CommandAbandoned&) {
        showWorkingScreen();
    }
}

// A rig that has never reported its frequency since the start: rows 21 and 22 of the command
// area, free at the prompt, say so and what to try, until an answer comes (a changed status
// line clears the window) or status checking is switched off.
void drawNoAnswerNotice() {
    if (records::statusLine().statusDisabled ||
        records::rigState().current.frequencyConfirmedAt != records::neverConfirmed)
        return;
    const int controller = records::portNumberOf(records::settings().controllerPort);
    char question[96];
    std::snprintf(question, sizeof question,
                  "No answer from the rig on COM%d: is it on and cabled, at %02Xh and %d baud?",
                  controller, records::rigProfile().rigAddress,
                  riglink::portSetup(controller).baud);
    console::setColors(7, 0);
    console::moveCursor(21, 1);
    console::writeText(std::string_view(question).substr(0, console::columns));
    console::moveCursor(22, 1);
    console::writeText("R asks again; rigdx-doctor --probe --scan finds its speed and address.");
}

// Key T: the browser, then the working screen it was opened from.
void browseDirectory() {
    directory::browseDirectory();
    showWorkingScreen();
}

// A line for the command window until the first key (the start-up's word on transmit).
std::string pendingNotice;

// One pass of the prompt: the window cleared, keys polled until one comes, its command run.
void commandPass() {
    console::clearWindow();
    if (!pendingNotice.empty()) console::writeLine(std::exchange(pendingNotice, {}));
    std::string key;
    for (;;) {
        key = console::upperCase(console::readKey());
        drawStatusLine();
        if (!key.empty()) break;
        // What a handler changed here (the mode handler clears the window) is drawn by
        // the next pass at once, not after the sleep until the clock's next second.
        const bool delivered = riglink::pollReceive();
        // The command prompt is the one place where the bus is free and no dialogue is on
        // screen: the rig's own reports and the shared port's requests are served here,
        // one request a pass, even when a key came during the handler just run, so that a
        // quick typist never shuts the port's clients out.
        const bool reported = riglink::takeBroadcasts();
        const bool served = riglink::runFreeBusTask();
        // The rig's network port is back: what the rig is on now, without a key.
        if (riglink::takeReconnected()) {
            riglink::requestStatus();
            continue;
        }
        if (delivered || reported || served) continue;
        console::idle(nextSecond());
    }
    void (*command)() = commandForKey(key);
    if (!command) return;
    commands::beep();
    command();
}

}  // namespace

const std::array<CommandKey, 16> commandKeys{{
    {'F', commands::enterFrequency},
    {'M', commands::chooseMode},
    {'S', commands::enterMemoryChannel},
    {'U', commands::stepMemoryUp},
    {'D', commands::stepMemoryDown},
    {'W', commands::writeMemory},
    {'L', commands::programMemories},
    {'R', riglink::requestStatus},
    {'T', browseDirectory},
    {'O', editSettings},
    {'E', confirmExit},
    {'V', commands::chooseVfo},
    {'B', terminal::runTerminalMode},
    {'I', commands::memoryToVfo},
    {'#', commands::disableStatus},
    {'&', commands::enableStatus},
}};

void (*commandForKey(std::string_view key))() {
    if (key.size() != 1) return nullptr;
    auto found = std::find_if(commandKeys.begin(), commandKeys.end(),
                              [&](const CommandKey& k) { return k.key == key[0]; });
    return found == commandKeys.end() ? nullptr : found->operation;
}

// While the rig's network port connects again, its frequency field says so: no frequency is
// known then. The window is cleared as the notice comes and goes, so no text is left behind.
bool showReconnecting() {
    static bool shown = false;
    const bool now = riglink::reconnecting();
    if (now != shown) console::clearWindow();
    shown = now;
    return now;
}

void drawStatusLine() {
    const records::StatusLine& status = records::statusLine();
    drawTransmitBanner();
    const bool reconnecting = showReconnecting();
    if (!reconnecting) drawNoAnswerNotice();
    if (records::statusLine().statusDisabled) {
        console::moveCursor(19, 28);
        console::setColors(0, 7);
        console::writeText(" STATUS CHECKING DISABLED ");
        console::setColors(7, 0);
    }
    console::moveCursor(19, 60);
    console::writeText(console::dateText() + "  " + console::timeText());
    if (reconnecting)
        drawItem(1, " VFO FREQ-> RECONNECTING");
    else if (!status.vfoText.empty())
        drawItem(1, " VFO FREQ->" + status.vfoText);
    if (!status.sourceText.empty()) drawItem(26, " SOURCE-> " + status.sourceText);
    if (!status.modeText.empty()) drawItem(45, " MODE-> " + status.modeText + " ");
    if (status.selectedMemory > 0) {
        // A channel with a fraction does not fit from column 59: end the item in column 80.
        const std::string text =
            " SELECTED MEMORY->" + console::numberText(status.selectedMemory) + " ";
        drawItem(std::max(1, std::min(59, 81 - static_cast<int>(text.size()))), text);
    }
    console::setColors(7, 0);
}

void commandLoop(std::string_view notice) {
    pendingNotice = notice;
    markProgramUp();
    // From here a recovery prompt offers Esc back to this prompt.
    const CommandPromptScope atThePrompt;
    for (;;) {
        try {
            commandPass();
        } catch (const CommandAbandoned& abandoned) {
            backAtThePrompt(abandoned);
        }
    }
}

}  // namespace shell
