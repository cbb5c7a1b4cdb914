// Copying directory entries into the transceiver's memory channels, one or a block at a time.
#pragma once

namespace directory {

void loadMemoryFromEntry(int n, float channel);
void loadOneMemory();
void blockLoadMemories();

}  // namespace directory
