// Serial ports served over TCP (ser2net and the like), raw or with RFC 2217. The first
// connection of a port is made without blocking the program: the event loop keeps serving the
// keyboard and the shared port while it waits, never longer than serial::connectSeconds. Once
// made, a port's connection is kept for the whole run, between the opens of its port (the
// server restores the port's settings when it closes); after a drop it is made again in the
// background, at least once a second, and no open ever waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "console/devices.h"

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

// The round trip of a connection, from a write to the first byte that comes back after it (the
// rig's bus echo, or its answer): the longest of the last few, so that one quick answer does
// not shrink the windows the link gives the rig.
class RoundTrip {
  public:
    // Before any measurement: enough for a link across the internet. It costs nothing while
    // the rig answers (a window's growth ends at the answer).
    static constexpr double unknownSeconds = 0.3;
    // Longer than this is no round trip but a rig that did not answer.
    static constexpr double longestSeconds = 1.5;
    void sent(double now);
    void heard(double now);
    void add(double seconds);
    double seconds() const;

  private:
    static constexpr std::size_t kept = 4;
    std::optional<double> sentAt_;
    double samples_[kept] = {};
    std::size_t count_ = 0;
};

class NetworkPort;

class NetworkPorts {
  public:
    NetworkPorts();
    ~NetworkPorts();
    NetworkPorts(const NetworkPorts&) = delete;
    NetworkPorts& operator=(const NetworkPorts&) = delete;
    // Opens port n at `address`. The first time (or at a new address) it connects, and raises
    // deviceUnavailable when it cannot in time; from then on it returns at once, the line
    // reconnecting while its connection is down. A line whose connection dropped raises
    // deviceIoError once.
    std::unique_ptr<console::SerialLine> open(int portNumber, const NetworkAddress& address,
                                              const console::LineSetup& setup,
                                              std::size_t receiveCapacity);

  private:
    std::map<int, std::shared_ptr<NetworkPort>> ports_;
};

}  // namespace platform
