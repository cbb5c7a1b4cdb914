// The built-in table of ICOM CI-V transceivers that `rig = NAME` in RIGDX.INI picks from.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "civ/civ.h"

namespace civ {

// The speeds a CI-V line runs at, slowest first.
inline constexpr std::array<int, 10> lineSpeeds{300,  600,   1200,  2400,  4800,
                                                9600, 19200, 38400, 57600, 115200};
bool isLineSpeed(int baud);

// The letters of the commands a rig has beyond 03h to 0Ah, in the order `rigdx --list-rigs`
// shows them: A acknowledgement, T transmit (1C 00), S split (0F), V selected and unselected
// VFO (25h/26h), D data mode with its filter (1A 06 dd ff), or d without (1A 06 dd), M S-meter
// (15 02), B both receivers, main and sub (07 D0/D1), X exchange of the VFOs (07 B0).
// Four-digit channels come as two bytes after 08h; such a rig takes channels 1 to 99 in one
// byte as well.
inline constexpr std::string_view commandLetters = "ATSVDMBX";

// The record a row's letters stand for ("ATS..M.X": a dot where the rig lacks one), with the
// digits of its channel number after 08h and the sub-command of 1A for its data mode. A letter
// out of place does not compile.
constexpr RigCommands commandsOf(std::string_view letters, int memoryDigits,
                                 std::uint8_t dataModeSub = 0x06) {
    if (letters.size() != commandLetters.size() || (memoryDigits != 2 && memoryDigits != 4))
        throw "commandsOf: eight letters or dots, and 2 or 4 digits";
    const auto has = [letters](std::size_t i) {
        const bool dataWithoutFilter = i == 4 && letters[i] == 'd';
        if (letters[i] != '.' && letters[i] != commandLetters[i] && !dataWithoutFilter)
            throw "commandsOf: a letter out of place";
        return letters[i] != '.';
    };
    return {has(0), has(1), has(2),       has(3),      has(4),           has(5),
            has(6), has(7), memoryDigits, dataModeSub, letters[4] != 'd'};
}

// A mode code set: bit n for mode code n.
constexpr std::uint64_t modeCodes(std::initializer_list<int> codes) {
    std::uint64_t bits = 0;
    for (int code : codes) {
        if (code < 0 || code > 0x22) throw "modeCodes: a code from 00h to 22h";
        bits |= std::uint64_t{1} << code;
    }
    return bits;
}

// A set of line speeds: bit i for lineSpeeds[i].
constexpr std::uint16_t speedSet(std::initializer_list<int> bauds) {
    std::uint16_t bits = 0;
    for (int baud : bauds) {
        std::size_t i = 0;
        while (i < lineSpeeds.size() && lineSpeeds[i] != baud) ++i;
        if (i == lineSpeeds.size()) throw "speedSet: not a line speed";
        bits = static_cast<std::uint16_t>(bits | (1U << i));
    }
    return bits;
}

// The facts of a row beyond the first rig's, each with the first rig's value by default.
struct MoreFacts {
    std::uint64_t modes = 0x3F;
    std::uint16_t followedSpeeds = 0;
    std::span<const Band> bands{};
    const FilterWidths* filterWidths = nullptr;
    std::uint8_t filterWidthSub = 0x03;
    bool vfosPerReceiver = false;
    bool vfoAB = true;
    std::uint8_t lowestFilter = 0x01;
    int resolutionHz = 1;
};

constexpr RigProfile withFacts(RigProfile profile, const MoreFacts& more) {
    profile.modes = more.modes;
    profile.followedSpeeds = more.followedSpeeds;
    profile.bands = more.bands;
    profile.filterWidths = more.filterWidths;
    profile.filterWidthSub = more.filterWidthSub;
    profile.vfosPerReceiver = more.vfosPerReceiver;
    profile.vfoAB = more.vfoAB;
    profile.lowestFilter = more.lowestFilter;
    profile.resolutionHz = more.resolutionHz;
    return profile;
}

// The mode sets of the rows.
inline constexpr std::uint64_t sixModes = modeCodes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
inline constexpr std::uint64_t noRttyModes = modeCodes({0x00, 0x01, 0x02, 0x03, 0x05});
inline constexpr std::uint64_t reverseModes = sixModes | modeCodes({0x07, 0x08});
inline constexpr std::uint64_t pskModes = reverseModes | modeCodes({0x12, 0x13});

// The speeds of the rigs whose CI-V rate is "Auto": they follow the controller.
inline constexpr std::uint16_t autoTo19200 = speedSet({300, 1200, 4800, 9600, 19200});
inline constexpr std::uint16_t autoTo115200 =
    speedSet({300, 1200, 4800, 9600, 19200, 38400, 57600, 115200});
inline constexpr std::uint16_t autoFrom4800 = speedSet({4800, 9600, 19200, 38400, 57600, 115200});

// The receive bands of the rigs whose coverage has gaps, as their manuals' band tables give them.
inline constexpr std::array<Band, 2> hfAndSixBands{{{500000, 30000000}, {50000000, 54000000}}};
inline constexpr std::array<Band, 2> hfToVhfAndUhfBands{
    {{30000, 199999999}, {400000000, 470000000}}};
inline constexpr std::array<Band, 2> ic746Bands{{{30000, 60000000}, {108000000, 174000000}}};
inline constexpr std::array<Band, 3> ic9700Bands{
    {{144000000, 148000000}, {430000000, 450000000}, {1240000000, 1300000000}}};

// FIL1 to FIL3 at the factory settings of the DSP rigs (their manuals' filter tables).
inline constexpr FilterWidths dspWidths{{3000, 2400, 1800}, {1200, 500, 250},     {2400, 500, 250},
                                        {9000, 6000, 3000}, {15000, 10000, 7000}, {1200, 500, 250}};

// Defaults from the rigs' manuals: the factory CI-V address, the speed (the fixed rate of the
// older rigs, 19200 where the rig follows the controller's rate), the memory channels the
// controller may use (at most 99), and the widest receive coverage in kHz; then the commands
// of the newer set it has, from ICOM's CI-V references; then its modes, the speeds it
// follows, its bands, its filter widths (1A 03) and its receivers. The first row is the rig of
// the first build, the default without RIGDX.INI, with only the commands that build uses.
// Where a rig's manual and Hamlib 4.5.4's caps disagree, the manual holds; each row names
// where its facts come from.
inline constexpr std::uint8_t noRtty = allMenuModes & ~modeRtty;
inline constexpr std::uint8_t noFm = allMenuModes & ~modeFm;
inline constexpr std::array<RigProfile, 36> rigProfiles{{
    // Manual, remote control: FB after a set frequency (Fig. 19), the 1 Hz digit not taken;
    // the first build waits its pauses and reads no FB. Hamlib lists no RTTY; codes 00h-05h
    // stay as the first build offers them.
    withFacts({"IC-735", 0x04, 0x02, 1200, 4, 12, 100.0f, 29999.99f, false, false, allMenuModes},
              {.resolutionHz = 10}),
    // Manual: 30 kHz-200 MHz receive, WFM receive; CI-V rate Auto (Hamlib: 300-19200).
    withFacts({"IC-706", 0x48, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes,
               commandsOf("A.S....X", 2)},
              {.modes = sixModes | modeCodes({0x06}), .followedSpeeds = autoTo19200}),
    withFacts({"IC-706MkII", 0x4E, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes,
               commandsOf("A.S....X", 2)},
              {.modes = sixModes | modeCodes({0x06}), .followedSpeeds = autoTo19200}),
    // Manual and Hamlib: 30 kHz-199.999 MHz and 400-470 MHz, no receive between.
    withFacts({"IC-706MkIIG", 0x58, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, false, allMenuModes,
               commandsOf("A.S..M.X", 2)},
              {.modes = sixModes | modeCodes({0x06}),
               .followedSpeeds = autoTo19200,
               .bands = hfToVhfAndUhfBands}),
    // Manual and Hamlib: no FM, CW-R and RTTY-R.
    withFacts({"IC-718", 0x5E, 0xE0, 19200, 5, 99, 30.0f, 29999.99f, true, false, noFm,
               commandsOf("A.S..M.X", 2)},
              {.modes = modeCodes({0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08}),
               .followedSpeeds = autoTo19200}),
    // Fixed-rate rigs of the first CI-V generation (Hamlib: no RTTY, 26 memories).
    withFacts({"IC-725", 0x28, 0xE0, 1200, 5, 26, 30.0f, 32999.99f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes}),
    // Manual and Hamlib: 500 kHz-30 MHz and 50-54 MHz.
    withFacts({"IC-726", 0x30, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes, .bands = hfAndSixBands}),
    withFacts({"IC-728", 0x38, 0xE0, 1200, 5, 26, 500.0f, 30000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes}),
    // An HF and 6 m rig: 500 kHz-30 MHz and 50-54 MHz (Hamlib lists HF alone).
    withFacts({"IC-729", 0x3A, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes, .bands = hfAndSixBands}),
    // Manual and Hamlib: 500 kHz-30 MHz and 50-54 MHz.
    withFacts({"IC-736", 0x40, 0xE0, 1200, 5, 99, 500.0f, 54000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes, .bands = hfAndSixBands}),
    withFacts({"IC-737", 0x3C, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes}),
    // An HF rig: 30 kHz-30 MHz (Hamlib's caps add a 6 m range the rig has not).
    withFacts({"IC-738", 0x44, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty,
               commandsOf("A.S.....", 2)},
              {.modes = noRttyModes}),
    // Manual and Hamlib: 30 kHz-60 MHz and 108-174 MHz; CW-R, RTTY-R.
    withFacts({"IC-746", 0x56, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes,
               commandsOf("ATS..M.X", 2)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200, .bands = ic746Bands}),
    // Manual: data mode 1A 06 and the DSP filter 1A 03 (Hamlib lists no data mode); receive
    // 30 kHz-60 MHz and 108-174 MHz (Hamlib: 144-146 MHz).
    withFacts({"IC-746Pro", 0x66, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes,
               commandsOf("ATS.dM.X", 4)},
              {.modes = reverseModes,
               .followedSpeeds = autoTo19200,
               .bands = ic746Bands,
               .filterWidths = &dspWidths}),
    // Main and sub receivers (Hamlib: Main and Sub alone); no 1A 03.
    withFacts({"IC-756", 0x50, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
               commandsOf("A.S...BX", 2)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200}),
    withFacts({"IC-756Pro", 0x5C, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
               commandsOf("ATS..MBX", 4)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    // Manual: data mode 1A 06 (Hamlib lists none).
    withFacts({"IC-756ProII", 0x64, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
               commandsOf("ATS.dMBX", 4)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    withFacts({"IC-756ProIII", 0x6E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
               commandsOf("ATS.dMBX", 4)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    // Manual: 32 memory channels (Hamlib: 26), VFO A only in Hamlib's list.
    withFacts({"IC-761", 0x1E, 0xE0, 1200, 5, 32, 100.0f, 30000.0f, true, false, allMenuModes,
               commandsOf("A.......", 2)},
              {.modes = sixModes}),
    withFacts({"IC-765", 0x2C, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes,
               commandsOf("A.S.....", 2)},
              {.modes = sixModes}),
    // Manual: 99 memory channels (Hamlib's caps, marked alpha, give the IC-735's ten).
    withFacts({"IC-775", 0x46, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, allMenuModes,
               commandsOf("A.......", 2)},
              {.modes = sixModes}),
    withFacts({"IC-781", 0x26, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes,
               commandsOf("A.S....X", 2)},
              {.modes = sixModes}),
    // Manual: WFM, CW-R, RTTY-R; 30 kHz-199.999 MHz and 400-470 MHz.
    withFacts({"IC-7000", 0x70, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
               commandsOf("ATS..M.X", 4)},
              {.modes = reverseModes | modeCodes({0x06}),
               .followedSpeeds = autoTo19200,
               .bands = hfToVhfAndUhfBands,
               .filterWidths = &dspWidths}),
    // Manual: DV; 30 kHz-199.999 MHz and 400-470 MHz, no 23 cm (Hamlib's four ranges include
    // 1240-1320 MHz); its command table has no 25h/26h. 495 channels, 99 of them used here.
    withFacts({"IC-7100", 0x88, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
               commandsOf("ATS.DM.X", 4)},
              {.modes = reverseModes | modeCodes({0x17}),
               .followedSpeeds = autoTo19200,
               .bands = hfToVhfAndUhfBands,
               .filterWidths = &dspWidths}),
    // Manual: no FM; data mode as 1A 04; the filter width as 1A 02 (Hamlib too).
    withFacts({"IC-7200", 0x76, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, noFm,
               commandsOf("ATS.DM.X", 4, 0x04)},
              {.modes = modeCodes({0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08}),
               .followedSpeeds = autoTo19200,
               .filterWidths = &dspWidths,
               .filterWidthSub = sub::ifFilterWidth}),
    // CI-V reference: CW-R, RTTY-R; CI-V rate Auto, 4800 to 115200 (Hamlib's default).
    withFacts({"IC-7300", 0x94, 0xE0, 19200, 5, 99, 30.0f, 74800.0f, true, true, allMenuModes,
               commandsOf("ATSVDM.X", 4)},
              {.modes = reverseModes, .followedSpeeds = autoFrom4800, .filterWidths = &dspWidths}),
    withFacts({"IC-7410", 0x80, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATS.DM.X", 4)},
              {.modes = reverseModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    // Manual: PSK and PSK-R; main and sub; no 25h/26h in its command table.
    withFacts({"IC-7600", 0x7A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATS.DMBX", 4)},
              {.modes = pskModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    // CI-V reference: PSK; main and sub, each with VFO A and B; Auto up to 115200.
    withFacts({"IC-7610", 0x98, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATSVDMBX", 4)},
              {.modes = pskModes,
               .followedSpeeds = autoTo115200,
               .filterWidths = &dspWidths,
               .vfosPerReceiver = true}),
    // Manual: PSK; no 25h/26h in its command table.
    withFacts({"IC-7700", 0x74, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATS.DM.X", 4)},
              {.modes = pskModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    withFacts({"IC-7800", 0x6A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATSVDMBX", 4)},
              {.modes = pskModes, .followedSpeeds = autoTo19200, .filterWidths = &dspWidths}),
    // Main and sub, each with VFO A and B.
    withFacts({"IC-7851", 0x8E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("ATSVDMBX", 4)},
              {.modes = pskModes,
               .followedSpeeds = autoTo19200,
               .filterWidths = &dspWidths,
               .vfosPerReceiver = true}),
    // Manual (26h's mode list): WFM and DV; 30 kHz-199.999999 MHz and 400-470 MHz.
    withFacts({"IC-705", 0xA4, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
               commandsOf("ATSVDM.X", 4)},
              {.modes = reverseModes | modeCodes({0x06, 0x17}),
               .followedSpeeds = autoFrom4800,
               .bands = hfToVhfAndUhfBands,
               .filterWidths = &dspWidths}),
    // CI-V reference: DV and DD; 144-148, 430-450 and 1240-1300 MHz; main and sub, each with
    // VFO A and B; Hamlib's default speed 38400.
    withFacts({"IC-9700", 0xA2, 0xE0, 19200, 5, 99, 144000.0f, 1300000.0f, true, true, allMenuModes,
               commandsOf("ATSVDMBX", 4)},
              {.modes = reverseModes | modeCodes({0x17, 0x22}),
               .followedSpeeds = autoFrom4800,
               .bands = ic9700Bands,
               .filterWidths = &dspWidths,
               .vfosPerReceiver = true}),
    // Manual: VFO mode alone (no VFO A/B), filter byte 00h among its filters, read ID (19h);
    // S-AM, CW-R, RTTY-R.
    withFacts({"IC-R75", 0x5A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
               commandsOf("A....M..", 4)},
              {.modes = reverseModes | modeCodes({0x11}),
               .followedSpeeds = autoTo19200,
               .vfoAB = false,
               .lowestFilter = 0x00}),
    // Manual and Hamlib: WFM, S-AM and its sidebands, the digital voice modes; VFO mode alone.
    withFacts({"IC-R8600", 0x96, 0xE0, 19200, 5, 99, 10.0f, 3000000.0f, true, true, allMenuModes,
               commandsOf("A....M..", 4)},
              {.modes = reverseModes |
                        modeCodes({0x06, 0x11, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x20, 0x21}),
               .followedSpeeds = autoTo115200,
               .vfoAB = false}),
}};

// Whether a rig of this profile hears a controller at `baud`.
bool hearsSpeed(const RigProfile& profile, int baud);

// The row whose name matches, ignoring case; null when there is none.
const RigProfile* findRigProfile(std::string_view name);

// "LUACRF" with a dot for each mode the rig lacks: "LUAC.F".
std::string menuModesText(const RigProfile& profile);
// The coverage as RIGDX.INI writes it: "100-29999.99".
std::string coverageKilohertzText(const RigProfile& profile);

// "ATS..M.X": the letters of `commandLetters` the rig has, a dot for each it lacks.
std::string commandsText(const RigCommands& commands);

// What `rigdx --list-rigs` prints: a heading and one line per row.
std::string rigTableText();

}  // namespace civ
