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

// Defaults from the rigs' manuals: the factory CI-V address, the speed (the fixed rate of the
// older rigs, 19200 where the rig follows the controller's rate), the memory channels the
// controller may use (at most 99), and the widest receive coverage in kHz.
// The first row is the rig of the first build, the default without RIGDX.INI.
inline constexpr std::uint8_t noRtty = allMenuModes & ~modeRtty;
inline constexpr std::uint8_t noFm = allMenuModes & ~modeFm;
inline constexpr std::array<RigProfile, 36> rigProfiles{{
    {"IC-735", 0x04, 0x02, 1200, 4, 12, 100.0f, 29999.99f, false, false, allMenuModes},
    {"IC-706", 0x48, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes},
    {"IC-706MkII", 0x4E, 0xE0, 19200, 5, 99, 30.0f, 199999.0f, true, false, allMenuModes},
    {"IC-706MkIIG", 0x58, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, false, allMenuModes},
    {"IC-718", 0x5E, 0xE0, 19200, 5, 99, 30.0f, 29999.99f, true, false, noFm},
    {"IC-725", 0x28, 0xE0, 1200, 5, 26, 30.0f, 32999.99f, true, false, noRtty},
    {"IC-726", 0x30, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty},
    {"IC-728", 0x38, 0xE0, 1200, 5, 26, 500.0f, 30000.0f, true, false, noRtty},
    {"IC-729", 0x3A, 0xE0, 1200, 5, 26, 500.0f, 54000.0f, true, false, noRtty},
    {"IC-736", 0x40, 0xE0, 1200, 5, 99, 500.0f, 54000.0f, true, false, noRtty},
    {"IC-737", 0x3C, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty},
    {"IC-738", 0x44, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, noRtty},
    {"IC-746", 0x56, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes},
    {"IC-746Pro", 0x66, 0xE0, 19200, 5, 99, 30.0f, 174000.0f, true, false, allMenuModes},
    {"IC-756", 0x50, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes},
    {"IC-756Pro", 0x5C, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes},
    {"IC-756ProII", 0x64, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes},
    {"IC-756ProIII", 0x6E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes},
    {"IC-761", 0x1E, 0xE0, 1200, 5, 32, 100.0f, 30000.0f, true, false, allMenuModes},
    {"IC-765", 0x2C, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes},
    {"IC-775", 0x46, 0xE0, 1200, 5, 99, 30.0f, 30000.0f, true, false, allMenuModes},
    {"IC-781", 0x26, 0xE0, 1200, 5, 99, 100.0f, 30000.0f, true, false, allMenuModes},
    {"IC-7000", 0x70, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes},
    {"IC-7100", 0x88, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes},
    {"IC-7200", 0x76, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, noFm},
    {"IC-7300", 0x94, 0xE0, 19200, 5, 99, 30.0f, 74800.0f, true, true, allMenuModes},
    {"IC-7410", 0x80, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-7600", 0x7A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-7610", 0x98, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-7700", 0x74, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-7800", 0x6A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-7851", 0x8E, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, true, allMenuModes},
    {"IC-705", 0xA4, 0xE0, 19200, 5, 99, 30.0f, 470000.0f, true, true, allMenuModes},
    {"IC-9700", 0xA2, 0xE0, 19200, 5, 99, 144000.0f, 1300000.0f, true, true, allMenuModes},
    {"IC-R75", 0x5A, 0xE0, 19200, 5, 99, 30.0f, 60000.0f, true, false, allMenuModes},
    {"IC-R8600", 0x96, 0xE0, 19200, 5, 99, 10.0f, 3000000.0f, true, true, allMenuModes},
}};

// The row whose name matches, ignoring case; null when there is none.
const RigProfile* findRigProfile(std::string_view name);

// "LUACRF" with a dot for each mode the rig lacks: "LUAC.F".
std::string menuModesText(const RigProfile& profile);
// The coverage as RIGDX.INI writes it: "100-29999.99".
std::string coverageKilohertzText(const RigProfile& profile);

// What `rigdx --list-rigs` prints: a heading and one line per row.
std::string rigTableText();

}  // namespace civ
