// The stations a directory-tool import gives, as rows a test compares with a table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/dirtool/formats.h"

namespace importrows {

struct Row {
    int line;
    std::string name, frequency, mode;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.line << " [" << r.name << "|" << r.frequency << "|" << r.mode << "]";
}

inline std::vector<Row> rows(const dirtool::Import& imported) {
    std::vector<Row> out;
    for (const auto& s : imported.stations)
        out.push_back({s.line, s.entry.name, s.entry.frequency, s.entry.mode});
    return out;
}

}  // namespace importrows
