// Serial ports served over TCP (ser2net and the like), raw or with RFC 2217. The connection is
// made without blocking the program: the event loop keeps serving the keyboard and the shared
// port while it waits, never longer than serial::connectSeconds. A working connection is kept
// between opens of its port, since the server restores the port's settings when it closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "console/devices.h"
#include "serial/rfc2217.h"
#include "serial/unique_fd.h"

namespace platform {

struct NetworkAddress {
    bool rfc2217 = false;  // else raw TCP: bytes only, no speed or control lines
    std::string host;
    std::uint16_t port = 0;
    friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

// "rfc2217://host:port" or "tcp://host:port", as the options file writes it.
std::string addressText(const NetworkAddress& address);

// Which ports are on the network, asked at every open (the options can change at a restart).
using NetworkPortRule = std::function<std::optional<NetworkAddress>(int portNumber)>;

// A connection with the state of its telnet stream, kept whole across opens.
struct NetworkConnection {
    serial::UniqueFd socket;
    NetworkAddress address;
    console::LineSetup setup;
    std::unique_ptr<serial::rfc2217::Decoder> telnet;  // with RFC 2217 only
    double madeAt = 0;                                 // monotonic seconds
};

// What outlives a line: the connections kept for the next open, and the ports whose last
// connection the far end closed at once (ser2net's "Port already in use", an ssh tunnel whose
// far side is down), which must prove themselves at the next open.
struct NetworkPortsState {
    std::map<int, NetworkConnection> parked;
    std::set<int> closedAtOnce;
};

class NetworkPorts {
  public:
    // Opens port n at `address`: the parked connection when it is still up, else a new one.
    // Raises deviceUnavailable when it cannot be made in time; the line raises deviceIoError
    // once the connection drops.
    std::unique_ptr<console::SerialLine> open(int portNumber, const NetworkAddress& address,
                                              const console::LineSetup& setup,
                                              std::size_t receiveCapacity);

  private:
    std::optional<NetworkConnection> takeParked(int portNumber, const NetworkAddress& address);
    NetworkConnection connect(int portNumber, const NetworkAddress& address,
                              const console::LineSetup& setup);
    std::shared_ptr<NetworkPortsState> state_ = std::make_shared<NetworkPortsState>();
};

}  // namespace platform
