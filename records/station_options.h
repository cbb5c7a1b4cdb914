// The optional station options file "RIGDX.INI": lines "key = value" that pick a transceiver
// profile, override single facts of it, set the serial control lines and the shared port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "civ/rig_profile.h"

namespace records {

inline constexpr const char* stationOptionsFileName = "RIGDX.INI";
// A longer line is a fault, and a reader need not hold more than this of one.
inline constexpr std::size_t longestOptionsLine = 200;

// Where the shared control port listens: a host name or address (an IPv6 address without its
// brackets) and a port.
struct ShareAddress {
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const ShareAddress&, const ShareAddress&) = default;
};

struct StationOptions {
    civ::RigProfile profile = civ::firstRig;  // the profile with the file's overrides applied
    std::optional<ShareAddress> share;        // absent: no socket at all
    bool dtr = true;                          // the levels the lines are held at while open
    bool rts = true;
};

// What is wrong with the file, and on which line (0: the file as a whole).
struct OptionsFault {
    int line = 0;
    std::string what;
};

// The options a file's bytes give, or the first fault in them. Pure.
std::variant<StationOptions, OptionsFault> parseStationOptions(std::span<const std::uint8_t> bytes);

// The one line for standard error: "RIGDX.INI line 3: speed 1234 is not ...".
std::string faultMessage(const OptionsFault& fault);

// True for a share host that only this machine reaches (127.x.x.x, ::1, localhost).
bool isLoopbackHost(const std::string& host);

}  // namespace records
