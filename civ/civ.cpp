// The coverage check, the frame builder and the mode lookups.
#include "civ/civ.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace civ {

namespace {

// Checks frequencies against a rig's profile, builds command frames and translates between mode
// codes, names, filter numbers and widths. The functions work from their arguments and constant
// tables and keep no state, so they need no order of calls. The coverage checks compare the outer
// bounds in kilohertz first, then the bands in hertz, where an empty band list refuses nothing.
// The menu's six modes are looked up in modeTable, the wider set in allModes. passbandOf and
// filterFor use the rig's own widths through filterWidthHz and fall back on factory figures.
bool withinBands(const RigProfile& profile, std::int64_t hertz) {
    if (profile.bands.empty()) return true;
    for (const Band& band : profile.bands)
        if (hertz >= band.lowestHz && hertz <= band.highestHz) return true;
    return false;
}

}  // namespace

bool withinCoverage(const RigProfile& profile, double kilohertz) {
    if (kilohertz < static_cast<double>(profile.lowestKilohertz) ||
        kilohertz > static_cast<double>(profile.highestKilohertz))
        return false;
    // Rounding, not truncating, keeps a product such as 7039.9999999 from landing one hertz below
    // a band's lower edge.
    return withinBands(profile, std::llround(kilohertz * 1000.0));
}

bool withinCoverageHz(const RigProfile& profile, std::int64_t hertz) {
    return withinCoverage(profile, static_cast<double>(hertz) / 1000.0) &&
           withinBands(profile, hertz);
}

// The argument must stay a float: to_chars then gives the shortest text for single precision,
// "29999.99", where the same value widened to double would print as 29999.990234375.
std::string kilohertzText(float kilohertz) {
    char text[32];
    // Fixed notation: 3000000 kHz stays "3000000", never "3e+06".
    const auto end =
        std::to_chars(text, text + std::size(text), kilohertz, std::chars_format::fixed).ptr;
    // to_chars writes no terminating null, so the string is built from the two pointers.
    return {text, end};
}

// Works in whole units of the last decimal shown. With 2 decimals, 432174567 Hz has a step of 10
// Hz and gives 43217457 units, hence "432174.57". More than 3 decimals would make step 0 and
// divide by it.
std::string kilohertzOfHertz(std::int64_t hertz, int decimals) {
    std::int64_t perKilohertz = 1;
    for (int i = 0; i < decimals; ++i) perKilohertz *= 10;
    const std::int64_t step = 1000 / perKilohertz;
    const std::int64_t units = (hertz + step / 2) / step;
    std::string text = std::to_string(units / perKilohertz);
    // The added leading 1 keeps the zeros after the point: 50 of 1000 becomes "1050", then "050".
    // With no decimals only the 1 is there, and the fraction is empty.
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

// Data goes in unchanged, so it must hold neither FDh nor FEh: readFrame ends a frame at the first
// and gives it up at the second. Reading the first rig's frequency is FE FE 04 02 03 FD.
Bytes frame(const RigProfile& profile, Command command, std::span<const std::uint8_t> data) {
    Bytes bytes(preamble.begin(), preamble.end());
    bytes.push_back(profile.rigAddress);
    bytes.push_back(profile.controllerAddress);
    bytes.push_back(code(command));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(endOfMessage);
    return bytes;
}

// The addresses stand the other way round from frame(), since the rig is now the sender: FE FE 02
// 04 03 for the first rig's answer to 03h.
std::array<std::uint8_t, 5> replyHeader(const RigProfile& profile, Command command) {
    return {preamble[0], preamble[1], profile.controllerAddress, profile.rigAddress, code(command)};
}

// The code is used as the index, so modeTable must stay in code order from 00h without gaps.
const Mode* modeForCode(std::uint8_t code) {
    return code < modeTable.size() ? &modeTable[code] : nullptr;
}

// The codes have gaps after 08h, hence the search. allModes holds copies of the menu's six, so the
// pointer for LSB differs from the one modeForCode gives; compare codes, not pointers.
const Mode* anyModeForCode(std::uint8_t code) {
    for (const Mode& mode : allModes)
        if (mode.code == code) return &mode;
    return nullptr;
}

const Mode* anyModeForProtocolName(std::string_view name) {
    for (const Mode& mode : allModes) {
        const std::string_view known = mode.protocolName;
        if (known.size() != name.size()) continue;
        bool same = true;
        // Only the asked name is raised to upper case, so the table's names must be in capitals.
        // The cast keeps negative chars out of toupper, where they are undefined.
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(name[i])) == known[i];
        if (same) return &mode;
    }
    return nullptr;
}

bool takesModeCode(const RigProfile& profile, std::uint8_t code) {
    // The limit comes first because shifting a 64-bit value by 64 or more is undefined. A set bit
    // is not enough: a code without a row in allModes is refused too.
    return code < 64 && ((profile.modes >> code) & 1U) != 0 && anyModeForCode(code) != nullptr;
}

bool reportsMode(const RigProfile& profile, std::uint8_t code) {
    // The menu's six pass even when the profile's mode bits lack them.
    return code < modeTable.size() || takesModeCode(profile, code);
}

namespace {

// SSB, CW and RTTY widths: 50 to 500 Hz in steps of 50 (00 to 09), then 600 to 3600 Hz in
// steps of 100 (10 to 40). AM: 200 to 10000 Hz in steps of 200 (00 to 49).
bool amLike(std::uint8_t mode) {
    return mode == 0x02 || mode == 0x11 || mode == 0x14 || mode == 0x15;
}

bool narrowLike(std::uint8_t mode) {
    return mode == 0x00 || mode == 0x01 || mode == 0x03 || mode == 0x04 || mode == 0x07 ||
           mode == 0x08 || mode == 0x12 || mode == 0x13;
}

}  // namespace

int filterWidthHz(const FilterWidths* widths, std::uint8_t mode, std::uint8_t filter, bool data) {
    // 0 means "no width known", which passbandOf takes as the sign to use the factory figures.
    if (widths == nullptr || filter < 1 || filter > 3) return 0;
    const std::size_t i = filter - 1U;
    switch (mode) {
        case 0x00:
        case 0x01:
            // Data mode changes the width for LSB and USB alone; the other modes ignore the flag.
            return data ? widths->ssbData[i] : widths->ssb[i];
        case 0x03:
        case 0x07:
            return widths->cw[i];
        case 0x04:
        case 0x08:
        case 0x12:
        case 0x13:
            return widths->rtty[i];
        case 0x02:
        case 0x11:
        case 0x14:
        case 0x15:
            return widths->am[i];
        case 0x05:
            return widths->fm[i];
        default:
            return 0;
    }
}

std::optional<int> filterWidthIndex(std::uint8_t mode, int hertz) {
    if (amLike(mode)) {
        if (hertz < 200 || hertz > 10000 || hertz % 200 != 0) return std::nullopt;
        return hertz / 200 - 1;
    }
    if (!narrowLike(mode)) return std::nullopt;
    if (hertz >= 50 && hertz <= 500 && hertz % 50 == 0) return hertz / 50 - 1;
    // Continues the numbering after 500 Hz, which is 9: 600 Hz gives 6 + 4 = 10 and 3600 Hz gives
    // 40. A width between steps, such as 550, has no index.
    if (hertz > 500 && hertz <= 3600 && hertz % 100 == 0) return hertz / 100 + 4;
    return std::nullopt;
}

// The inverse of filterWidthIndex, so the two must change together: index 9 is 500 Hz, 10 is 600
// Hz, and for AM 29 is 6000 Hz.
std::optional<int> filterWidthOfIndex(std::uint8_t mode, int index) {
    if (amLike(mode)) {
        if (index < 0 || index > 49) return std::nullopt;
        return (index + 1) * 200;
    }
    if (!narrowLike(mode) || index < 0 || index > 40) return std::nullopt;
    return index <= 9 ? (index + 1) * 50 : (index - 4) * 100;
}

// Capitals only. Searching allModes instead would let a null character match the modes that have
// no key.
const Mode* modeForKey(std::string_view key) {
    if (key.size() != 1) return nullptr;
    for (const Mode& mode : modeTable)
        if (mode.key == key[0]) return &mode;
    return nullptr;
}

bool takesMode(const RigProfile& profile, const Mode& mode) {
    // Menu bits follow the mode codes 0 to 5, so bit 2 is AM. This is the menu's mask, apart from
    // profile.modes, which takesModeCode reads.
    return mode.code < 8 && ((profile.menuModes >> mode.code) & 1) != 0;
}

const Mode* modeForText(std::string_view text) {
    for (const Mode& mode : modeTable)
        if (text == mode.directoryText) return &mode;
    return nullptr;
}

std::optional<std::uint8_t> modeCodeForText(std::string_view text) {
    // 00h is a valid code (LSB), so a text not found needs nullopt and cannot be told by zero.
    if (const Mode* mode = modeForText(text)) return mode->code;
    return std::nullopt;
}

int wakeUpPreambleBytes(int baud) {
    // At 19200 baud this is 48 bytes; at 1200 it would be 3, which the minimum raises to 7.
    const int bytes = baud / 400;  // 25 ms of ten-bit characters
    return bytes < 7 ? 7 : bytes;
}

namespace {

// FIL1, FIL2, FIL3 where the profile names no widths: the IC-7300's factory settings.
std::array<long, 3> factoryWidthsOf(std::uint8_t modeCode) {
    switch (modeCode) {
        case 0x02:  // AM
            return {9000, 6000, 3000};
        case 0x03:  // CW
        case 0x07:  // CW-R
            return {1200, 500, 250};
        case 0x04:  // RTTY
        case 0x08:  // RTTY-R
            return {2400, 500, 250};
        case 0x05:  // FM
            return {15000, 10000, 7000};
        default:  // SSB
            return {3000, 2400, 1800};
    }
}

}  // namespace

long passbandOf(const RigProfile& profile, std::uint8_t modeCode, std::uint8_t filter, bool data) {
    const Mode* mode = anyModeForCode(modeCode);
    // A rig that reports no filter gets the mode's one passband, and an unknown code gets that of
    // LSB.
    if (!profile.modeFilterByte) return mode ? mode->passbandHz : modeTable[0].passbandHz;
    // A filter outside the range counts as normal, which also keeps the index into the three
    // factory widths valid.
    const std::uint8_t fil = filter >= filterWide && filter <= filterNarrow ? filter : filterNormal;
    const int width = filterWidthHz(profile.filterWidths, modeCode, fil, data);
    if (width > 0) return width;
    return factoryWidthsOf(modeCode)[fil - 1U];
}

std::uint8_t filterFor(const RigProfile& profile, std::uint8_t modeCode, long passbandHz) {
    if (!profile.modeFilterByte || passbandHz <= 0) return 0;
    const long normal = passbandOf(profile, modeCode, filterNormal);
    if (passbandHz == normal) return filterNormal;
    // The width need not match a filter exactly: with a normal of 500 Hz, 250 or 400 asks for
    // narrow and 600 for wide.
    return passbandHz < normal ? filterNarrow : filterWide;
}

RigControls controlsOf(const RigProfile& profile) {
    // The values are given by position, so their order must follow the members of RigControls.
    const RigCommands& has = profile.commands;
    // The rigs with 25h/26h are of the generation that has 21h for RIT and XIT.
    return {has.transmit && has.sMeter, has.transmit && has.sMeter, has.selectedVfo, has.transmit,
            profile.transceiverId};
}

}  // namespace civ
