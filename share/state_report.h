// The station's state for the programs on the LAN: N1MM Logger+'s RadioInfo datagram (XML,
// frequencies in tens of hertz) and Hamlib's multicast state packet (JSON), each sent on every
// change of frequency, mode or transmit and at least every `reportSeconds`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/rig_state.h"

namespace share {

inline constexpr double reportSeconds = 10.0;

// What a datagram tells.
struct Snapshot {
    std::optional<std::int64_t> frequencyHz;  // the VFO in use, or the memory channel
    std::optional<records::RigMode> mode;
    bool onB = false;
    std::optional<std::int64_t> otherHz;  // the other VFO, where the rig has told it
    std::optional<records::RigMode> otherMode;
    bool split = false;
    bool transmitting = false;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshotOf(const records::RigState& rig);

// The transmit frequency: the other VFO's in split, else the one in use.
std::optional<std::int64_t> transmitHertz(const Snapshot& s);

std::string radioInfoXml(const Snapshot& s, const std::string& rigName,
                         const std::string& stationName);
std::string stateJson(const Snapshot& s, const std::string& rigName, std::uint32_t sequence,
                      const std::string& utcTime);

// When the next datagram goes: at once on a change, else `reportSeconds` after the last.
class ReportSchedule {
  public:
    // True when a datagram of `now` is due at `seconds`; it is then taken as sent.
    bool due(const Snapshot& now, double seconds);

  private:
    std::optional<Snapshot> sent_;
    double sentAt_ = 0;
};

}  // namespace share
