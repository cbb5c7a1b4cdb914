// The bounded receive buffer behind every serial line, real or fake: bytes in arrival order
// with their line-error marks, and the overflow mark that the next read reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/devices.h"

namespace console {

class ReceiveBuffer {
  public:
    // A second of 115200 baud (11520 bytes) and more: a fast far end (USB, a pseudo-terminal)
    // can hand over that much in one burst.
    static constexpr std::size_t defaultCapacity = 16384;
    explicit ReceiveBuffer(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}

    void push(ReceivedByte byte);
    std::size_t size() const { return bytes_.size(); }
    std::uint64_t arrivals() const { return arrivals_; }
    // As SerialLine::take: raises bufferOverflow once after bytes were lost, deviceIoError at
    // a byte that arrived with a line error (that byte is consumed).
    std::vector<std::uint8_t> take(std::size_t n, const char* subject);
    void clear();

  private:
    std::size_t capacity_;
    std::deque<ReceivedByte> bytes_;
    std::uint64_t arrivals_ = 0;
    bool overflowed_ = false;
};

}  // namespace console
