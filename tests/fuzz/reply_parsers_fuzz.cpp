// Fuzz target: the two reply parsers accept any bytes and give only texts the status line can
// show: " NONE", a display name of the mode table, or a number text and " KHz".
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "civ/civ.h"
#include "link/encodings.h"
#include "link/status_poll.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::string frequency = riglink::parseFrequencyReply(bytes);
    if (frequency != " NONE") {
        if (frequency.size() < 5 || frequency.size() > 20) std::abort();
        if (frequency.substr(frequency.size() - 4) != " KHz") std::abort();
    }
    const std::string mode = riglink::parseModeReply(bytes);
    bool known = mode == " NONE";
    for (const civ::Mode& m : civ::modeTable) known = known || mode == m.displayName;
    if (!known) std::abort();
    return 0;
}
