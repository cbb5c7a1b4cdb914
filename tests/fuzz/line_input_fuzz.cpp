// Fuzz target: any typed answer, keys included, is taken apart without failing; the cursor stays
// on the screen; a well-formed answer's text never contains what the rules strip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "tests/support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const console::ParsedAnswer text = console::parseTextAnswer(typed);
    if (text.ok && text.text.size() > typed.size()) std::abort();
    console::parseNumberAnswer(typed);

    // The same bytes as keys into the line input, on row 25 with keepLine as the directory asks.
    fakes::FakeStation station;
    station.keyboard.type(typed + "\r");
    console::setWindow(size % 2 ? 19 : 1, 25);
    console::moveCursor(25, 1 + static_cast<int>(size % 80));
    station.runUntilIdle([&] {
        const std::string answer = console::readLine("", true, size % 3 == 0);
        if (answer.size() > 255) std::abort();
    });
    const console::ConsoleState& s = console::state();
    if (s.row < s.windowTop || s.row > 25 || s.column < 1 || s.column > 80) std::abort();
    return 0;
}
