// The settings file "RIGDX.PIF": one line of five numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

namespace records {

inline constexpr const char* settingsFileName = "RIGDX.PIF";
// Five numbers take some 30 bytes; blanks and line ends of a hand-edited file fit too.
inline constexpr std::size_t settingsFileLimit = 512;

// The port digit of a port setting: the last character of its number text.
int portNumberOf(float setting);

void loadSettings();
void saveSettings();

// Set once at start-up when the operator's terminal asks for no colour (NO_COLOR): every load
// then takes the monochrome monitor, pictures and colours alike, whatever RIGDX.PIF says; the
// file itself is never changed for it.
void refuseColour(bool refused);

// The file's bytes for a record, and the record a file's bytes hold (raises on a bad file).
std::vector<std::uint8_t> settingsFileBytes(const Settings& values);
Settings parseSettingsFile(const std::vector<std::uint8_t>& bytes);

}  // namespace records
