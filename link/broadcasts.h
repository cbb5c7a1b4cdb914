// The transceiver's broadcast frames (CI-V transceive: FE FE 00 <rig> 00 <frequency> FD and
// FE FE 00 <rig> 01 <mode> [filter] FD), taken out of the bytes it sends, so that a reply
// handler only ever reads what answers the question it asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace riglink {

class BroadcastFilter {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // Takes bytes in arrival order. Bytes of whole broadcast frames from `rigAddress` go to
    // `broadcasts` (one frame each); all other bytes go to `passed`, in order. Bytes that may
    // still turn out to begin a broadcast frame are held until they do or do not.
    void take(std::span<const std::uint8_t> bytes, std::uint8_t rigAddress, Bytes& passed,
              std::vector<Bytes>& broadcasts);
    // Gives up the held bytes (to `passed`), as when the line closes.
    void release(Bytes& passed);
    std::size_t held() const { return held_.size(); }

    // Longest data part: five frequency bytes, or a mode and a filter byte.
    static constexpr std::size_t longestData = 5;

  private:
    bool couldBeBroadcast(std::uint8_t rigAddress) const;
    Bytes held_;
};

// The frequency in hertz a broadcast frequency frame carries (four or five BCD bytes, lowest
// digits first), or -1 when its data is not BCD. The status line takes only the profile's own
// number of bytes.
long long broadcastHertz(std::span<const std::uint8_t> frame);

}  // namespace riglink
