// Bounded receive buffer shared by the serial back-ends and the fakes.
#include "console/receive_buffer.h"

#include "console/failure.h"

namespace console {

// Queues received bytes up to capacity_. A byte that finds the queue full is counted in arrivals_
// but dropped, and overflowed_ carries the loss to take, which raises it.
void ReceiveBuffer::push(ReceivedByte byte) {
    ++arrivals_;
    if (bytes_.size() >= capacity_) {
        overflowed_ = true;
        return;
    }
    bytes_.push_back(byte);
}

std::vector<std::uint8_t> ReceiveBuffer::take(std::size_t n, const char* subject) {
    if (overflowed_) {
        // Cleared before the throw, so the next take goes on to the queued bytes.
        overflowed_ = false;
        raise(Condition::bufferOverflow, subject);
    }
    std::vector<std::uint8_t> out;
    while (out.size() < n && !bytes_.empty()) {
        ReceivedByte b = bytes_.front();
        bytes_.pop_front();
        // The bad byte is already popped, so a later take starts after it.
        if (b.lineError) raise(Condition::deviceIoError, subject);
        out.push_back(b.value);
    }
    return out;
}

void ReceiveBuffer::clear() {
    bytes_.clear();
    overflowed_ = false;
}

}  // namespace console
