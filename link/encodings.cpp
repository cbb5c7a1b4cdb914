// Digit pairs, frequency data and the two senders.
#include "link/encodings.h"

#include <algorithm>
#include <cmath>

#include "civ/bcd.h"
#include "console/console.h"
#include "link/exchange.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"

namespace riglink {
std::uint8_t encodeBcdPair(double value) {
    // Whole first: rounding the finished byte would carry a units digit of 9.5 up to 10 (0Ah).
    // Outside 0 to 99 (and for a value that is no number) the nearest pair, never a wrong byte.
    const double bounded = value >= 0 ? std::min(value, 99.0) : 0.0;
    return *civ::bcdByte(static_cast<int>(std::nearbyint(bounded)));
}

std::optional<std::uint8_t> encodeChannel(double channel) {
    const double whole = std::round(channel);
    if (!(whole >= 0 && whole <= 99)) return std::nullopt;
    return encodeBcdPair(whole);
}

std::int64_t hertzOfKilohertzText(std::string_view kilohertzText) {
    const double hertz = std::round(std::fabs(console::textValue(kilohertzText) * 1000));
    // Past any field's ten digits (or no number at all): a value no frame carries.
    return hertz < 1e15 ? static_cast<std::int64_t>(hertz) : -1;
}

std::optional<std::vector<std::uint8_t>> encodeFrequency(std::string_view kilohertzText,
                                                         int frequencyBytes) {
    return civ::encodeFrequencyField(hertzOfKilohertzText(kilohertzText), frequencyBytes);
}

bool tuneFrequency(std::string_view kilohertzText) {
    return tuneHertz(hertzOfKilohertzText(kilohertzText));
}

bool tuneHertz(std::int64_t hertz) {
    const auto data = civ::encodeFrequencyField(hertz, records::rigProfile().frequencyBytes);
    // Eight digits cannot hold it: send no frequency rather than a wrong one.
    if (!data) return false;
    // Noted first: a line error while it goes out runs the poll, whose answer has the last word.
    noteSentFrequency(hertz);
    send(civ::Command::setFrequency, *data);
    return true;
}

void sendMode(std::uint8_t code) {
    const std::array<std::uint8_t, 1> data{code};
    noteSentMode(code);
    send(civ::Command::setMode, data);
}

}  // namespace riglink
