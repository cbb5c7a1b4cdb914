// The newer CI-V commands the layers above may use where the profile has them: transmit,
// split, the selected and unselected VFO's frequency and mode, data mode, the S-meter, main and
// sub, and the VFO exchange. Each reads or changes the rig state; none is a front-panel key.
// A command the profile lacks sends nothing and answers `lacking`: nothing is guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "link/exchange.h"
#include "link/transmit.h"
#include "records/rig_state.h"

namespace riglink {

// Which VFO of the 25h/26h commands: the one in use, or the other.
enum class VfoSide : std::uint8_t {
    selected = civ::sub::selectedVfo,
    unselected = civ::sub::unselectedVfo
};

// 0F 01 / 0F 00.
Outcome setSplit(bool on);
std::optional<bool> readSplit();

// 25h: a VFO's frequency in the profile's field.
Outcome setVfoFrequency(VfoSide side, std::int64_t hertz);
std::optional<std::int64_t> readVfoFrequency(VfoSide side);

// 26h where the profile has it, else 06h with 1A 06 for the data mode (selected VFO only).
Outcome setVfoMode(VfoSide side, const records::RigMode& mode);
std::optional<records::RigMode> readVfoMode(VfoSide side);
// The selected VFO's mode in one 26h frame, not waiting for the rig's FB: for a set whose poll
// confirms it. Where the profile lacks 26h, as setVfoMode.
Outcome sendVfoMode(const records::RigMode& mode);

// 15 02: the S-meter, 0 to 255.
std::optional<int> readSMeter();

// 07 D0 / D1 where the rig names its receivers so, else 07 00 / 01; and 07 B0.
Outcome selectVfo(records::InUse vfo);
Outcome exchangeVfos();

}  // namespace riglink
