// Putting directory entries on the air: one entry from the prompt, or all of them in turn.
#pragma once

namespace directory {

// Tunes to entry n (a fraction rounded); with `testCount` an entry above count is ignored.
void tuneToEntry(float n, bool testCount);
void scanDirectory();

}  // namespace directory
