// Serial ports through termios: port n is "COMn" in the current directory when that exists,
// else /dev/ttyS<n-1>; raw 8N1 at the profile's speed with per-byte error marks, writes that
// never block, and arrivals that wake the event loop. A port the options put on the network is
// a network line instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/receive_buffer.h"
#include "platform/network_serial.h"
#include "serial/serial.h"
#include "serial/unique_fd.h"

namespace platform {

// A closed line's descriptor, kept open for the next open of the same port with the same
// set-up when that holds a control line off: the controller opens its port at every status
// poll, and a real open would raise both lines each time (the driver does so before any
// program can stop it).
struct PortIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    console::LineSetup setup;
    friend bool operator==(const PortIdentity&, const PortIdentity&) = default;
};
struct ParkedPort {
    serial::UniqueFd fd;
    PortIdentity identity;
};

// How a port carries the line that keys the transmitter: hung up as the program dies (HUPCL:
// the kernel lowers its lines at the last close, a killed program's too), and, for a port the
// controller closes and opens again at every poll, one descriptor held for the whole run so
// that no reopening is ever the last close.
struct KeyingPort {
    bool hangUpLowers = false;
    bool holdForRun = false;
    bool dtrKeys = false, rtsKeys = false;  // the line that keys: a close never raises it
};
using KeyingPortRule = std::function<KeyingPort(int portNumber)>;

class PosixSerialPorts : public console::SerialPorts {
  public:
    explicit PosixSerialPorts(std::size_t receiveCapacity = console::ReceiveBuffer::defaultCapacity,
                              serial::ModemControl& modem = serial::systemModemControl())
        : receiveCapacity_(receiveCapacity), modem_(modem) {}
    using console::SerialPorts::open;
    std::unique_ptr<console::SerialLine> open(int portNumber,
                                              const console::LineSetup& setup) override;
    // The ports the options put on the network; without a rule every port is a device path.
    void setNetworkPorts(NetworkPortRule rule) { networkRule_ = std::move(rule); }
    // The port that keys the transmitter by a line; read at every open.
    void setKeyingPorts(KeyingPortRule rule) { keyingRule_ = std::move(rule); }

  private:
    std::unique_ptr<console::SerialLine> openDevice(int portNumber,
                                                    const console::LineSetup& setup);
    // The device path each port resolved to at its first open: a COMn link that vanishes later
    // is that port gone, never another device.
    const std::string& pathOf(int portNumber);
    struct HeldPort {
        serial::UniqueFd fd;
        dev_t device = 0;
        ino_t inode = 0;
    };
    NetworkPortRule networkRule_;
    KeyingPortRule keyingRule_;
    std::map<int, std::string> paths_;
    std::map<int, HeldPort> held_;
    NetworkPorts network_;
    std::size_t receiveCapacity_;
    serial::ModemControl& modem_;
    std::shared_ptr<ParkedPort> parked_ = std::make_shared<ParkedPort>();
};

}  // namespace platform
