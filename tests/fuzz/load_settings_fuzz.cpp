// Fuzz target for the settings file reader: any bytes either give five numbers or raise one of
// the file's two conditions, and what it gives is written and read back to nearly the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/failure.h"
#include "records/settings_file.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool near(float a, float b) {
    if (!std::isfinite(a)) return true;  // written as the largest single-precision number
    return std::fabs(a - b) <= 1e-6f * std::fabs(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    records::Settings parsed;
    try {
        parsed = records::parseSettingsFile(bytes);
    } catch (const console::Failure& failure) {
        check(failure.condition() == console::Condition::inputPastEnd ||
              failure.condition() == console::Condition::badFileMode);
        return 0;
    }
    const records::Settings again = records::parseSettingsFile(records::settingsFileBytes(parsed));
    check(near(parsed.controllerPort, again.controllerPort));
    check(near(parsed.terminalPort, again.terminalPort));
    check(near(parsed.colorMonitor, again.colorMonitor));
    check(near(parsed.keyBeeps, again.keyBeeps));
    check(near(parsed.scanDelay, again.scanDelay));
    return 0;
}
