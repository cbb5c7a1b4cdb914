// Reading and writing "RIGDX.PIF". Numbers are separated by commas or line ends, blanks around
// them are skipped; the file is written as the console writes numbers.
#include "records/settings_file.h"

#include <array>

#include "console/console.h"
#include "console/devices.h"
#include "console/failure.h"

namespace records {
namespace {

// Converts the five numeric settings to and from the text of the settings file, and moves them
// between that file and the shared record. Loading reads, parses and then replaces the record;
// saving formats the record and writes it whole. The field order must be the same in
// settingsFileBytes and parseSettingsFile, since position alone tells the numbers apart.
bool isSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::vector<std::uint8_t> settingsFileBytes(const Settings& values) {
    const std::array<float, 5> fields{values.controllerPort, values.terminalPort,
                                      values.colorMonitor, values.keyBeeps, values.scanDelay};
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += console::numberText(fields[i]) + " ";
    }
    line += "\r\n";
    return {line.begin(), line.end()};
}

Settings parseSettingsFile(const std::vector<std::uint8_t>& bytes) {
    std::array<float, 5> fields{};
    std::size_t i = 0;
    for (std::size_t item = 0; item < fields.size(); ++item) {
        while (i < bytes.size() && isSpace(bytes[i])) ++i;
        // A file with fewer than five items is an error; missing ones are not filled with
        // defaults.
        if (i >= bytes.size()) console::raise(console::Condition::inputPastEnd, settingsFileName);
        std::string token;
        while (i < bytes.size() && bytes[i] != ',' && !isSpace(bytes[i]))
            token += static_cast<char>(bytes[i++]);
        const console::ScannedNumber number = console::scanNumber(token);
        // The number must take up the whole token, so "2x" is refused, not read as 2.
        if (!number.found || number.end != token.size())
            console::raise(console::Condition::badFileMode,
                           std::string(settingsFileName) + " (item " + std::to_string(item + 1) +
                               " is not a number)");
        fields[item] = static_cast<float>(number.value);
        while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
        // The comma is optional: "1 2" reads as two items, like "1,2".
        if (i < bytes.size() && bytes[i] == ',') ++i;
    }
    return Settings{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

// A text ending in 1 to 9 gives that digit, so "12" gives 2; another ending gives 0.
int portNumberOf(float setting) {
    const std::string text = console::numberText(setting);
    const char last = text.back();
    return (last >= '1' && last <= '9') ? last - '0' : 0;
}

namespace {
bool colourRefused = false;
}  // namespace

void refuseColour(bool refused) {
    colourRefused = refused;
}

void loadSettings() {
    // Assigned only after reading and parsing, so a raise that leaves attempt keeps the old
    // settings.
    settings() = console::attempt([] {
        return parseSettingsFile(
            console::devices().files->readFile(settingsFileName, settingsFileLimit));
    });
    if (colourRefused) settings().colorMonitor = 0;
}

void saveSettings() {
    const std::vector<std::uint8_t> bytes = settingsFileBytes(settings());
    console::attempt([&] { console::devices().files->writeFile(settingsFileName, bytes); });
}

}  // namespace records
