// The settings file "RIGDX.PIF": one line of five numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace records {

inline constexpr const char* settingsFileName = "RIGDX.PIF";

// The port digit of a port setting: the last character of its number text.
int portNumberOf(float setting);

void loadSettings();
void saveSettings();

// The file's bytes for a record, and the record a file's bytes hold (raises on a bad file).
std::vector<std::uint8_t> settingsFileBytes(const Settings& values);
Settings parseSettingsFile(const std::vector<std::uint8_t>& bytes);

}  // namespace records
