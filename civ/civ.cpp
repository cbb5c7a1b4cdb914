// The coverage check, the frame builder and the mode lookups.
#include "civ/civ.h"

#include <charconv>

namespace civ {

bool withinCoverage(const RigProfile& profile, double kilohertz) {
    return kilohertz >= static_cast<double>(profile.lowestKilohertz) &&
           kilohertz <= static_cast<double>(profile.highestKilohertz);
}

std::string kilohertzText(float kilohertz) {
    char text[32];
    // Fixed notation: 3000000 kHz stays "3000000", never "3e+06".
    const auto end =
        std::to_chars(text, text + std::size(text), kilohertz, std::chars_format::fixed).ptr;
    return {text, end};
}

std::string kilohertzOfHertz(std::int64_t hertz, int decimals) {
    std::int64_t perKilohertz = 1;
    for (int i = 0; i < decimals; ++i) perKilohertz *= 10;
    const std::int64_t step = 1000 / perKilohertz;
    const std::int64_t units = (hertz + step / 2) / step;
    std::string text = std::to_string(units / perKilohertz);
    std::string fraction = std::to_string(perKilohertz + units % perKilohertz).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    return text;
}

std::string coverageText(const RigProfile& profile) {
    return kilohertzText(profile.lowestKilohertz) + " to " +
           kilohertzText(profile.highestKilohertz) + " kHz";
}

Bytes frame(const RigProfile& profile, Command command, std::span<const std::uint8_t> data) {
    Bytes bytes(preamble.begin(), preamble.end());
    bytes.push_back(profile.rigAddress);
    bytes.push_back(profile.controllerAddress);
    bytes.push_back(code(command));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(endOfMessage);
    return bytes;
}

std::array<std::uint8_t, 5> replyHeader(const RigProfile& profile, Command command) {
    return {preamble[0], preamble[1], profile.controllerAddress, profile.rigAddress, code(command)};
}

const Mode* modeForCode(std::uint8_t code) {
    return code < modeTable.size() ? &modeTable[code] : nullptr;
}

const Mode* modeForKey(std::string_view key) {
    if (key.size() != 1) return nullptr;
    for (const Mode& mode : modeTable)
        if (mode.key == key[0]) return &mode;
    return nullptr;
}

bool takesMode(const RigProfile& profile, const Mode& mode) {
    return mode.code < 8 && ((profile.menuModes >> mode.code) & 1) != 0;
}

const Mode* modeForText(std::string_view text) {
    for (const Mode& mode : modeTable)
        if (text == mode.directoryText) return &mode;
    return nullptr;
}

std::optional<std::uint8_t> modeCodeForText(std::string_view text) {
    if (const Mode* mode = modeForText(text)) return mode->code;
    return std::nullopt;
}

int wakeUpPreambleBytes(int baud) {
    const int bytes = baud / 400;  // 25 ms of ten-bit characters
    return bytes < 7 ? 7 : bytes;
}

FilterWidths filterWidthsOf(std::uint8_t modeCode) {
    switch (modeCode) {
        case 0x02:  // AM
            return {9000, 6000, 3000};
        case 0x03:  // CW
            return {1200, 500, 250};
        case 0x04:  // RTTY
            return {2400, 500, 250};
        case 0x05:  // FM
            return {15000, 10000, 7000};
        default:  // SSB
            return {3000, 2400, 1800};
    }
}

long passbandOf(const RigProfile& profile, std::uint8_t modeCode, std::uint8_t filter) {
    const Mode* mode = modeForCode(modeCode);
    if (!profile.modeFilterByte) return mode ? mode->passbandHz : modeTable[0].passbandHz;
    const FilterWidths widths = filterWidthsOf(modeCode);
    switch (filter) {
        case filterWide:
            return widths.wide;
        case filterNarrow:
            return widths.narrow;
        default:
            return widths.normal;
    }
}

std::uint8_t filterFor(const RigProfile& profile, std::uint8_t modeCode, long passbandHz) {
    if (!profile.modeFilterByte || passbandHz <= 0) return 0;
    const FilterWidths widths = filterWidthsOf(modeCode);
    if (passbandHz == widths.normal) return filterNormal;
    return passbandHz < widths.normal ? filterNarrow : filterWide;
}

RigControls controlsOf(const RigProfile& profile) {
    const RigCommands& has = profile.commands;
    // The rigs with 25h/26h are of the generation that has 21h for RIT and XIT.
    return {has.transmit && has.sMeter, has.transmit && has.sMeter, has.selectedVfo, has.transmit,
            profile.transceiverId};
}

}  // namespace civ
