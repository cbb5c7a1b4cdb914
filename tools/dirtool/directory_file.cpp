// Stand-in for the directory store's file functions until they are available to tools.
#include "tools/dirtool/directory_file.h"

#include <cmath>
#include <string>

#include "console/console.h"
#include "console/failure.h"

namespace dirtool {

// Turns a station directory into text bytes and back: a count line, then one comma-separated line
// for each of the slots 1 to count. Fields are written without quoting, so a name or frequency
// must hold no comma. Reading trims the fields, and a bad count or a missing line ends it through
// console::raise.
std::vector<std::uint8_t> directoryBytes(const directory::StationDirectory& directory) {
    std::string text = console::numberText(static_cast<float>(directory.count)) + " \r\n";
    for (int n = 1; n <= directory.count; ++n) {
        const auto& e = directory.entries[static_cast<std::size_t>(n)];
        text += e.name + "," + e.frequency + "," + e.mode + "\r\n";
    }
    return {text.begin(), text.end()};
}

directory::StationDirectory readDirectoryBytes(std::span<const std::uint8_t> bytes) {
    const std::string text(bytes.begin(), bytes.end());
    directory::StationDirectory directory;
    std::size_t pos = 0;
    const std::size_t lineEnd = text.find_first_of("\r\n");
    const console::ScannedNumber count = console::scanNumber(text.substr(0, lineEnd));
    if (!count.found) console::raise(console::Condition::badFileMode, "RIGDX.DIR");
    // The count becomes the loop bound and the index into `entries`, so a fraction, a negative or
    // anything above capacity is refused before the cast.
    if (count.value < 0 || count.value > directory::capacity ||
        count.value != std::floor(count.value))
        console::raise(console::Condition::subscriptOutOfRange, "RIGDX.DIR");
    directory.count = static_cast<int>(count.value);
    pos = lineEnd == std::string::npos ? text.size() : lineEnd;
    for (int n = 1; n <= directory.count; ++n) {
        while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
        if (pos >= text.size()) console::raise(console::Condition::inputPastEnd, "RIGDX.DIR");
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        auto& e = directory.entries[static_cast<std::size_t>(n)];
        const std::size_t a = line.find(',');
        // A missing first comma passes its npos on to `b`, so one test covers both. Commas after
        // the second stay in the mode.
        const std::size_t b = a == std::string::npos ? a : line.find(',', a + 1);
        if (b == std::string::npos) console::raise(console::Condition::inputPastEnd, "RIGDX.DIR");
        // For an all-blank field the first erase empties the string; npos + 1 then wraps to 0 and
        // the second has nothing to remove.
        auto trimmed = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        e.name = trimmed(line.substr(0, a));
        e.frequency = trimmed(line.substr(a + 1, b - a - 1));
        e.mode = trimmed(line.substr(b + 1));
    }
    return directory;
}

}  // namespace dirtool
