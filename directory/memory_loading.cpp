// Loading directory entries into memory channels: channel select, frequency, mode and memory
// write 0.2 s apart, for one entry (L) or a run of entries into consecutive channels (B).
#include "directory/memory_loading.h"

#include <string>

#include "civ/civ.h"
#include "commands/commands.h"
#include "commands/tones.h"
#include "console/console.h"
#include "directory/browser.h"
#include "directory/editor.h"
#include "directory/store.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "records/records.h"

namespace directory {
namespace {

// The memory write stores whatever the transceiver is tuned to, so an entry whose frequency
// would not be sent (outside the directory, empty, out of range) must not be written at all.
bool canLoad(int n) {
    if (n < 1 || n > stationDirectory().count) return false;
    const DirectoryEntry& e = entry(n);
    return !e.frequency.empty() && acceptableFrequency(e.frequency);
}

float highestChannel() {
    return static_cast<float>(records::rigProfile().memoryChannels);
}

bool outside(float value, float lowest, float highest) {
    return value < lowest || value > highest;
}

}  // namespace

void loadMemoryFromEntry(int n, float channel) {
    if (!canLoad(n)) {
        commands::errorTone();
        return;
    }
    const DirectoryEntry& e = entry(n);
    // A mode text that is none of the six leaves the mode frame out; the frequency still goes.
    commands::storeInChannel(channel, e.frequency, civ::modeForText(e.mode), false);
}

void loadOneMemory() {
    for (;;) {
        const float n = askNumberOnPromptLine("ENTER DIRECTORY SELECTION #");
        const float channel = askNumberOnPromptLine("MEMORY TO LOAD");
        if (!outside(n, 1, lastPagedEntry) && !outside(channel, 1, highestChannel())) {
            loadMemoryFromEntry(wholeNumber(n), channel);
            return;
        }
        commands::errorTone();
    }
}

void blockLoadMemories() {
    float first = 0;
    for (;;) {
        first = askNumberOnPromptLine("BEGINNING SELECTION # TO LOAD");
        if (!outside(first, 1, lastPagedEntry)) break;
        commands::errorTone();
    }
    float last = 0;
    for (;;) {
        last = askNumberOnPromptLine("ENDING SELECTION # TO LOAD");
        if (!outside(last, first, lastPagedEntry)) break;
        commands::errorTone();
    }
    float firstChannel = 0;
    for (;;) {
        firstChannel = askNumberOnPromptLine("MEMORY # TO BEGIN LOADING");
        if (firstChannel >= 1 && firstChannel + (last - first) <= highestChannel()) break;
        commands::errorTone();
    }
    float channel = firstChannel;
    for (float i = first; i <= last; i += 1, channel += 1) {
        const std::string key = console::readKey();
        clearPromptLine();
        console::moveCursor(25, 1);
        console::writeText("LOADING MEMORY # ");
        console::writeNumber(channel);
        console::writeText(" (<ESC> TO HALT)");
        if (key == "\x1b") {
            commands::beep();
            break;
        }
        loadMemoryFromEntry(wholeNumber(i), channel);
    }
    commands::selectChannel(1);
}

}  // namespace directory
