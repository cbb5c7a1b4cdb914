// Serial ports through termios: port n is "COMn" in the current directory when that exists,
// else /dev/ttyS<n-1>; raw 8N1 at the profile's speed with per-byte error marks, writes that
// never block, and arrivals that wake the event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/receive_buffer.h"

namespace platform {

class PosixSerialPorts : public console::SerialPorts {
  public:
    explicit PosixSerialPorts(std::size_t receiveCapacity = console::ReceiveBuffer::defaultCapacity)
        : receiveCapacity_(receiveCapacity) {}
    std::unique_ptr<console::SerialLine> open(int portNumber) override;

  private:
    std::size_t receiveCapacity_;
};

}  // namespace platform
