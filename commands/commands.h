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

void selectMemory(float channel);

}  // namespace commands
