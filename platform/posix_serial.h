// Serial ports through termios: port n is "COMn" in the current directory when that exists,
// else /dev/ttyS<n-1>; 1200 8N1 raw with per-byte error marks, writes that never block, and
// arrivals that wake the event loop.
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

// Undoes the driver's PARMRK marking, also across reads: FF FF is a received FF, FF 00 x is x
// received with a line error (parity, framing; a break is FF 00 00).
class LineMarkDecoder {
  public:
    void decode(std::span<const std::uint8_t> raw, std::vector<console::ReceivedByte>& out);

  private:
    enum class State { plain, escaped, marked };
    State state_ = State::plain;
};

// The device path behind port n: "COMn" when that name exists (a dangling link too), else
// "/dev/ttyS<n-1>"; empty when there is no such port at all.
std::string serialPathFor(int portNumber);

class PosixSerialPorts : public console::SerialPorts {
  public:
    explicit PosixSerialPorts(std::size_t receiveCapacity = console::ReceiveBuffer::defaultCapacity)
        : receiveCapacity_(receiveCapacity) {}
    std::unique_ptr<console::SerialLine> open(int portNumber) override;

  private:
    std::size_t receiveCapacity_;
};

}  // namespace platform
