// The optional station options file "RIGDX.INI": lines "key = value" that pick a transceiver
// profile, override single facts of it, set the serial control lines, the shared port, ports
// reached over the network, and how the transmitter is keyed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "civ/civ.h"

namespace records {

inline constexpr const char* stationOptionsFileName = "RIGDX.INI";
// A longer line is a fault, and a reader need not hold more than this of one.
inline constexpr std::size_t longestOptionsLine = 200;
// The longest file read: far more than any good file holds.
inline constexpr std::size_t stationOptionsFileLimit = std::size_t{64} * 1024;

// Where the shared control port listens: a host name or address (an IPv6 address without its
// brackets) and a port.
struct ShareAddress {
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const ShareAddress&, const ShareAddress&) = default;
};

// A serial port served over TCP (ser2net and the like): raw bytes, or RFC 2217, which also
// carries the speed and the DTR and RTS lines.
enum class NetworkProtocol { raw, rfc2217 };
struct NetworkPort {
    NetworkProtocol protocol = NetworkProtocol::raw;
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const NetworkPort&, const NetworkPort&) = default;
};

// How a client's transmit request keys the rig: the CI-V transmit command, a control line of a
// port, or not at all.
enum class PttMethod { cat, rts, dtr, none };

inline constexpr int defaultTxTimeoutSeconds = 180;
inline constexpr int longestTxTimeoutSeconds = 600;

struct StationOptions {
    civ::RigProfile profile = civ::firstRig;  // the profile with the file's overrides applied
    std::optional<ShareAddress> share;        // absent: no socket at all
    bool dtr = true;                          // the levels the lines are held at while open
    bool rts = true;
    // COM1 and COM2 over the network; absent: the port's device path.
    std::array<std::optional<NetworkPort>, 2> networkPorts;
    std::optional<PttMethod> ptt;  // absent: the profile's default
    int pttPort = 1;               // the port whose line keys with ptt = rts or dtr
    int txTimeoutSeconds = defaultTxTimeoutSeconds;
    // flrig's XML-RPC listener, and where the state datagrams go; absent: none.
    std::optional<ShareAddress> flrig;
    std::optional<ShareAddress> radioinfo;
    std::optional<ShareAddress> stateJson;
    // The virtual CI-V ports: plain names of links in the station folder.
    std::vector<std::string> civPorts;
};

inline constexpr std::size_t mostCivPorts = 4;

// A name a virtual CI-V port may take in the station folder: letters, digits, "-", "_" and ".",
// not a path, not beginning with a dot, not a COMn port name nor one of the station's files.
bool isPlainPortName(std::string_view name);

// Port n's network address, when the file gives one.
std::optional<NetworkPort> networkPortOf(const StationOptions& options, int portNumber);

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

// A fault in the file: it ends the start-up, before anything is sent, with `what()` as the one
// line on standard error. Not a console::Failure, so no recovery prompt ever offers to retry it.
class OptionsError : public std::runtime_error {
  public:
    explicit OptionsError(const OptionsFault& fault) : std::runtime_error(faultMessage(fault)) {}
};

// The options in the file at `path`, for the programs beside the controller (the doctor, the
// directory tool); nullopt when there is no file. A folder, a FIFO or a device in its place is a
// fault, and no more is read than a good file could hold.
std::optional<std::variant<StationOptions, OptionsFault>> readStationOptionsFile(
    const std::filesystem::path& path);

// The options of this run: the file's, or the defaults when there is none.
StationOptions& stationOptions();

// Reads RIGDX.INI from the station folder through the console's files and makes its options
// those of the run, the profile included (records::rigProfile()). No file: the defaults, which
// are the first rig's. Raises OptionsError for any fault, leaving the records as they were.
void loadStationOptions();

}  // namespace records
