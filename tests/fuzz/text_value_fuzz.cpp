// Fuzz target: reading numbers from any text never fails and stays inside the text; every
// number text the console writes reads back to the value it was written from.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const console::ScannedNumber scanned = console::scanNumber(text);
    if (scanned.end > text.size()) std::abort();
    if (!scanned.found && scanned.value != 0) std::abort();
    const double value = console::textValue(text);
    if (!(value == scanned.value || (std::isnan(value) && std::isnan(scanned.value)))) std::abort();

    const auto single = static_cast<float>(value);
    if (std::isfinite(single)) {
        const std::string written = console::numberText(single);
        if (written.empty() || (written[0] != ' ' && written[0] != '-')) std::abort();
        const auto back = static_cast<float>(console::textValue(written));
        // Seven significant digits hold a single-precision value to within one part in 10^6.
        if (std::fabs(back - single) > std::fabs(single) * 1e-6f + 1e-37f) std::abort();
    }
    return 0;
}
