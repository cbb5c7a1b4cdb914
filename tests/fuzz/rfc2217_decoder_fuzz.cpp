// Fuzz target: the telnet stream decoder reads a stream the same however it is cut, never
// yields more data than came in, and escaping data then decoding it gives the data back.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "serial/rfc2217.h"

namespace rfc = serial::rfc2217;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

    rfc::Decoder whole;
    rfc::Bytes wholeData, wholeReplies;
    whole.decode(bytes, wholeData, wholeReplies);
    rfc::Decoder split;
    rfc::Bytes splitData, splitReplies;
    split.decode(bytes.first(cut), splitData, splitReplies);
    split.decode(bytes.subspan(cut), splitData, splitReplies);
    if (wholeData != splitData || wholeReplies != splitReplies) std::abort();
    if (wholeData.size() > bytes.size()) std::abort();
    if (whole.negotiation().baud != split.negotiation().baud) std::abort();

    rfc::Decoder plain;
    rfc::Bytes back, replies;
    plain.decode(rfc::escaped(bytes), back, replies);
    if (back != rfc::Bytes(bytes.begin(), bytes.end()) || !replies.empty()) std::abort();
    return 0;
}
