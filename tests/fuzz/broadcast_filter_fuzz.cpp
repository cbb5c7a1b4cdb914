// Fuzz target: the broadcast filter loses and invents no byte, and whatever it takes out is one
// whole report frame from the rig.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "link/broadcasts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t rig = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    riglink::BroadcastFilter filter;
    std::vector<std::uint8_t> passed;
    std::vector<std::vector<std::uint8_t>> broadcasts;
    const std::size_t cut = bytes.size() / 3;
    filter.take(bytes.first(cut), rig, passed, broadcasts);
    filter.take(bytes.subspan(cut), rig, passed, broadcasts);
    filter.release(passed);
    std::size_t total = passed.size();
    for (const auto& frame : broadcasts) {
        total += frame.size();
        if (frame.size() < 7 || frame.size() > 11) std::abort();
        if (frame[0] != 0xFE || frame[1] != 0xFE || frame[2] != 0x00 || frame[3] != rig)
            std::abort();
        if (frame[4] > 0x01 || frame.back() != 0xFD) std::abort();
    }
    if (total != bytes.size()) std::abort();
    return 0;
}
