// Small helpers shared by the scenario tests that compare whole screen rows and the frames on
// the wire as texts.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace fakes {

// A row as the screen holds it: the text, then blanks to column 80.
inline std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// Every write as hex text, oldest first.
inline std::vector<std::string> frameTexts(const std::vector<SentWrite>& writes) {
    std::vector<std::string> texts;
    for (const SentWrite& w : writes) texts.push_back(hex(w.bytes));
    return texts;
}

}  // namespace fakes
