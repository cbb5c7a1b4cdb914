// The entry editor: the only way to add a station to the directory or change one.
#pragma once

#include <cstddef>
#include <string_view>

namespace directory {

constexpr int highestEditableEntry = 481;
constexpr std::size_t longestName = 30;

// A frequency text the editor stores: its value within the transceiver's coverage.
bool acceptableFrequency(std::string_view kilohertzText);

void editEntry();

}  // namespace directory
