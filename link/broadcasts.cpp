// The broadcast filter: a small matcher over the bytes as they come. A broadcast frame is told
// apart from an answer by its destination byte (00h) before any data is read.
#include "link/broadcasts.h"

#include "civ/bcd.h"
#include "civ/civ.h"
#include "civ/frame.h"

namespace riglink {
namespace {

constexpr std::uint8_t preambleByte = civ::preamble[0];
constexpr std::uint8_t endByte = civ::endOfMessage;
constexpr std::uint8_t toEveryone = civ::broadcastAddress;
constexpr std::uint8_t frequencyReport = civ::code(civ::Command::transferFrequency);
constexpr std::uint8_t modeReport = civ::code(civ::Command::transferMode);

}  // namespace

bool BroadcastFilter::couldBeBroadcast(std::uint8_t rigAddress) const {
    const std::size_t n = held_.size();
    if (n > 0 && held_[0] != preambleByte) return false;
    if (n > 1 && held_[1] != preambleByte) return false;
    if (n > 2 && held_[2] != toEveryone) return false;
    if (n > 3 && held_[3] != rigAddress) return false;
    if (n > 4 && held_[4] != frequencyReport && held_[4] != modeReport) return false;
    // Data bytes, then the end of message; a preamble byte inside means a new frame began.
    const std::size_t dataLimit = held_.size() > 4 && held_[4] == modeReport ? 2 : longestData;
    for (std::size_t i = 5; i < n; ++i) {
        if (held_[i] == endByte) return i > 5 && i == n - 1;
        if (held_[i] == preambleByte || i - 5 >= dataLimit) return false;
    }
    return true;
}

void BroadcastFilter::take(std::span<const std::uint8_t> bytes, std::uint8_t rigAddress,
                           Bytes& passed, std::vector<Bytes>& broadcasts) {
    for (const std::uint8_t byte : bytes) {
        held_.push_back(byte);
        // Not the start of a broadcast: its first byte passes, and the rest is looked at again
        // from the next byte on, where a real frame may begin.
        while (!held_.empty() && !couldBeBroadcast(rigAddress)) {
            passed.push_back(held_.front());
            held_.erase(held_.begin());
        }
        if (held_.size() > 5 && held_.back() == endByte) {
            broadcasts.push_back(std::move(held_));
            held_.clear();
        }
    }
}

void BroadcastFilter::release(Bytes& passed) {
    passed.insert(passed.end(), held_.begin(), held_.end());
    held_.clear();
}

long long broadcastHertz(std::span<const std::uint8_t> frame) {
    const auto read = civ::readFrame(frame);
    if (!read || read->data.size() < 4) return -1;
    return civ::decodeFrequencyField(read->data, static_cast<int>(read->data.size())).value_or(-1);
}

}  // namespace riglink
