// The front-panel commands of the command loop and the shared memory operations.
// Each command takes no arguments and returns to the command loop when it is done.
#pragma once

#include <string_view>

#include "civ/civ.h"

namespace commands {

void enterFrequency();      // F
void chooseMode();          // M
void enterMemoryChannel();  // S
void stepMemoryUp();        // U
void stepMemoryDown();      // D
void writeMemory();         // W
void programMemories();     // L
void chooseVfo();           // V
void memoryToVfo();         // I
void disableStatus();       // #
void enableStatus();        // &

// Selects a channel: the channel frame alone, for commands that send more frames after it.
// The byte is that of the whole channel the number rounds to; a number no channel byte can
// carry sends nothing, sounds the error tone and gives false.
bool selectChannel(float channel);
// Key S's whole selection: the channel, the switch to memory mode and a status poll.
void selectMemory(float channel);

// Stores a frequency and a mode in a memory channel: channel select, frequency, mode and memory
// write 0.2 s apart, no status poll. With no mode the mode frame is left out; `showMode` puts
// the mode's name on the status line as it is sent.
void storeInChannel(float channel, std::string_view kilohertzText, const civ::Mode* mode,
                    bool showMode);

}  // namespace commands
