// The settings file "RIGDX.PIF": one line of five numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/state.h"

namespace shell {

inline constexpr const char* settingsFileName = "RIGDX.PIF";
// Five numbers take some 30 bytes; blanks and line ends of a hand-edited file fit too.
inline constexpr std::size_t settingsFileLimit = 512;

void loadSettings();
void saveSettings();

// The file's bytes for a record, and the record a file's bytes hold (raises on a bad file).
std::vector<std::uint8_t> settingsFileBytes(const Settings& values);
Settings parseSettingsFile(const std::vector<std::uint8_t>& bytes);

}  // namespace shell
