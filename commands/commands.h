// The front-panel commands of the command loop and the shared memory operations.
// Each command takes no arguments and returns to the command loop when it is done.
#pragma once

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
void selectChannel(float channel);
// Key S's whole selection: the channel, the switch to memory mode and a status poll.
void selectMemory(float channel);

}  // namespace commands
