// Commands not built yet do nothing.
#include "commands/commands.h"

namespace commands {
void enterFrequency() {}
void chooseMode() {}
void enterMemoryChannel() {}
void stepMemoryUp() {}
void stepMemoryDown() {}
void programMemories() {}
void chooseVfo() {}
void memoryToVfo() {}
void disableStatus() {}
void enableStatus() {}
}  // namespace commands
