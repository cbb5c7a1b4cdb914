// The rig's state as the controller knows it: typed values in whole hertz and CI-V codes, each
// with the moment the rig last confirmed it. The link alone changes it, from what it sends and
// what the rig answers or broadcasts, in the order the bytes arrived; everything else reads it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace records {

// The moment of a value the rig never confirmed, on the monotonic clock.
inline constexpr double neverConfirmed = -1e9;

struct RigMode {
    std::uint8_t code = 0;    // the mode table's code
    std::uint8_t filter = 0;  // 1 to 3 where the rig reports one; 0: none reported
    bool data = false;        // data mode (USB-D and the like)
    friend bool operator==(const RigMode&, const RigMode&) = default;
};

// A frequency and a mode, with when the rig last confirmed each; a value sent and not yet
// confirmed keeps the confirmation of the value before it.
struct Tuning {
    std::optional<std::int64_t> frequencyHz;
    double frequencyConfirmedAt = neverConfirmed;
    std::optional<RigMode> mode;
    double modeConfirmedAt = neverConfirmed;
};

enum class InUse { unknown, vfoA, vfoB, memory };

// Transmit as the controller can vouch for it: off (the rig's word or the lowered line says
// so), keyed, or unknown (an on or off that got no word, a port lost while not off, a rig
// found transmitting). Unknown counts as keyed everywhere.
enum class TransmitState : std::uint8_t { off, keyed, unknown };

struct RigState {
    // What the rig is on now: the VFO or the memory in use.
    Tuning current;
    // The last reading of its frequency gave no usable value (the status line says NONE).
    bool frequencyUnheard = false;
    InUse inUse = InUse::unknown;
    // Each VFO as last known, for the commands that reach the one not in use.
    std::array<Tuning, 2> vfos{};
    bool split = false;
    double splitConfirmedAt = neverConfirmed;
    TransmitState transmit = TransmitState::off;
    bool transmitting = false;  // transmit is not off: kept by the transmit machine alone
    double transmitConfirmedAt = neverConfirmed;
};

RigState& rigState();

}  // namespace records
