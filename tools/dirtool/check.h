// The check report: every entry of a directory that the controller would refuse, could not
// tune or could not load into a memory, and what is wrong with it.
#pragma once

#include <vector>

#include "directory/store.h"
#include "tools/dirtool/formats.h"

namespace dirtool {

// One notice per fault, `line` being the entry number; empty for a sound directory. A run of
// entries alike (empty ones, those past the pages) is one notice, `through` its last entry.
std::vector<Notice> checkDirectory(const directory::StationDirectory& directory);

}  // namespace dirtool
