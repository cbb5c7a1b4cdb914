// The built-in table of ICOM CI-V transceivers that `rig = NAME` in RIGDX.INI picks from.
#pragma once

#include <array>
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

// Defaults from the rigs' manuals: the factory CI-V address, the speed (the fixed rate of the
// older rigs, 19200 where the rig follows the controller's rate), the memory channels the
// controller may use (at most 99), and the widest receive coverage in kHz; then the commands
// of the newer set it has, from ICOM's CI-V references. The first row is the rig of the first
// build, the default without RIGDX.INI, with only the commands that build uses.
inline constexpr std::uint8_t noRtty = allMenuModes & ~modeRtty;
inline constexpr std::uint8_t noFm = allMenuModes & ~modeFm;
inline constexpr std::array<RigProfile, 36> rigProfiles{{
    {"IC-735", 0x04, 0x02, 1200, 4, 12, 100.0f, 29999.99f, false, false, allMenuModes},
    {"IC-706", 0x48, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes,
     commandsOf("A.S....X", 2)},
    {"IC-706MkII", 0x4E, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes,
     commandsOf("A.S....X", 2)},
    {"IC-706MkIIG", 0x58, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, false, allMenuModes,
     commandsOf("A.S..M.X", 2)},
    {"IC-718", 0x5E, 0xE0, 19200, 5, 99, 30.0f, 29999.99f, true, false, noFm,
     commandsOf("A.S..M.X", 2)},
    {"IC-725", 0x28, 0xE0, 1200, 5, 26, 30.0f, 32999.99f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-726", 0x30, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-728", 0x38, 0xE0, 1200, 5, 26, 500.0f, 30000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-729", 0x3A, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-736", 0x40, 0xE0, 1200, 5, 99, 500.0f, 54000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-737", 0x3C, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-738", 0x44, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty,
     commandsOf("A.S.....", 2)},
    {"IC-746", 0x56, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes,
     commandsOf("ATS..M.X", 2)},
    {"IC-746Pro", 0x66, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes,
     commandsOf("ATS.dM.X", 4)},
    {"IC-756", 0x50, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
     commandsOf("A.S...BX", 2)},
    {"IC-756Pro", 0x5C, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
     commandsOf("ATS..MBX", 4)},
    {"IC-756ProII", 0x64, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
     commandsOf("ATS.dMBX", 4)},
    {"IC-756ProIII", 0x6E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
     commandsOf("ATS.dMBX", 4)},
    {"IC-761", 0x1E, 0xE0, 1200, 5, 32, 100.0f, 30000.0f, true, false, allMenuModes,
     commandsOf("A.......", 2)},
    {"IC-765", 0x2C, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes,
     commandsOf("A.S.....", 2)},
    {"IC-775", 0x46, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, allMenuModes,
     commandsOf("A.......", 2)},
    {"IC-781", 0x26, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes,
     commandsOf("A.S....X", 2)},
    {"IC-7000", 0x70, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
     commandsOf("ATS..M.X", 4)},
    {"IC-7100", 0x88, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
     commandsOf("ATSVDM.X", 4)},
    {"IC-7200", 0x76, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, noFm,
     commandsOf("ATS.DM.X", 4, 0x04)},
    {"IC-7300", 0x94, 0xE0, 19200, 5, 99, 30.0f, 74800.0f, true, true, allMenuModes,
     commandsOf("ATSVDM.X", 4)},
    {"IC-7410", 0x80, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATS.DM.X", 4)},
    {"IC-7600", 0x7A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATSVDMBX", 4)},
    {"IC-7610", 0x98, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATSVDMBX", 4)},
    {"IC-7700", 0x74, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATSVDM.X", 4)},
    {"IC-7800", 0x6A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATSVDMBX", 4)},
    {"IC-7851", 0x8E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes,
     commandsOf("ATSVDMBX", 4)},
    {"IC-705", 0xA4, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes,
     commandsOf("ATSVDM.X", 4)},
    {"IC-9700", 0xA2, 0xE0, 19200, 5, 99, 144000.0f, 1300000.0f, true, true, allMenuModes,
     commandsOf("ATSVDMBX", 4)},
    {"IC-R75", 0x5A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes,
     commandsOf("A....M..", 4)},
    {"IC-R8600", 0x96, 0xE0, 19200, 5, 99, 10.0f, 3000000.0f, true, true, allMenuModes,
     commandsOf("A....M..", 4)},
}};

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
