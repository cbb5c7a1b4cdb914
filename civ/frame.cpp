// The frame reader.
#include "civ/frame.h"

#include "civ/civ.h"

namespace civ {

std::optional<Frame> readFrame(std::span<const std::uint8_t> bytes) {
    // Preamble, two addresses and a command, then the end of message.
    if (bytes.size() < 6 || bytes[0] != preamble[0] || bytes[1] != preamble[1]) return std::nullopt;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == preamble[0]) return std::nullopt;  // a new frame began: this one is cut
        if (bytes[i] != endOfMessage) continue;
        if (i < 5) return std::nullopt;
        return Frame{bytes[2], bytes[3], bytes[4], bytes.subspan(5, i - 5), bytes.first(i + 1)};
    }
    return std::nullopt;
}

std::optional<Frame> findFrame(std::span<const std::uint8_t> bytes, std::uint8_t from,
                               std::uint8_t to, std::uint8_t command) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto frame = readFrame(bytes.subspan(at));
        if (frame && frame->from == from && frame->to == to && frame->command == command)
            return frame;
    }
    return std::nullopt;
}

}  // namespace civ
