// The lines the tool reports its notices in: each names its file and line, or its directory
// entry. A file of hundreds of rows alike would bury what matters under one line per row, so
// of a kind met more than once only the first is listed, then one line counts the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/dirtool/formats.h"

namespace dirtool {

enum class Places {
    fileLines,         // "FILE:12: ...", the notices of an import
    directoryEntries,  // "RIGDX.DIR entry 12: ...", in code page 437, of an export or check
};
enum class Repeats { counted, listed };

// The report of `notices` in line order; `where` is the file or the directory file's name.
std::vector<std::string> reportLines(std::string_view where, Places places,
                                     std::vector<Notice> notices, Repeats repeats);

}  // namespace dirtool
