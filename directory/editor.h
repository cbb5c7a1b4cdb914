// The entry editor: the only way to add a station to the directory or change one.
#pragma once

#include <cstddef>

namespace directory {

constexpr int highestEditableEntry = 481;
constexpr std::size_t longestName = 30;

void editEntry();

}  // namespace directory
