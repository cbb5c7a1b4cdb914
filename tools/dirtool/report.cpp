// Report lines: the place of a notice (one line, or a run of them), then its text; repeats of a
// kind after the first are counted in one line that follows it.
#include "tools/dirtool/report.h"

#include <algorithm>
#include <map>

#include "tools/dirtool/text437.h"

namespace dirtool {
namespace {

struct Tally {
    int count = 0;
    int lastLine = 0;
    bool listed = false;
};

std::string place(std::string_view where, Places places, const Notice& n) {
    const std::string first = std::to_string(n.line);
    const bool run = n.through > n.line;
    // Built by appending: GCC 12 at -O3 misreads a joined temporary as overlap.
    if (places == Places::fileLines) {
        std::string text(where);
        text += ':';
        text += first;
        if (run) {
            text += '-';
            text += std::to_string(n.through);
        }
        return text;
    }
    if (run) return std::string(where) + " entries " + first + " to " + std::to_string(n.through);
    return std::string(where) + " entry " + first;
}

// "FILE: and 247 more lines up to line 348: tags not kept".
std::string repeatsLine(std::string_view where, Places places, const std::string& kind,
                        const Tally& tally) {
    const bool lines = places == Places::fileLines;
    const int more = tally.count - 1;
    const char* counted = lines ? (more == 1 ? " more line" : " more lines")
                                : (more == 1 ? " more entry" : " more entries");
    return std::string(where) + ": and " + std::to_string(more) + counted +
           (lines ? " up to line " : " up to entry ") + std::to_string(tally.lastLine) + ": " +
           kind;
}

}  // namespace

std::vector<std::string> reportLines(std::string_view where, Places places,
                                     std::vector<Notice> notices, Repeats repeats) {
    std::stable_sort(notices.begin(), notices.end(),
                     [](const Notice& a, const Notice& b) { return a.line < b.line; });
    const auto shown = [&](const std::string& text) {
        return places == Places::directoryEntries ? utf8FromCp437(text) : text;
    };
    std::map<std::string, Tally> tallies;
    if (repeats == Repeats::counted)
        for (const Notice& n : notices)
            if (!n.kind.empty()) {
                Tally& tally = tallies[n.kind];
                ++tally.count;
                tally.lastLine = std::max(n.line, n.through);
            }
    std::vector<std::string> lines;
    for (const Notice& n : notices) {
        const auto tally = tallies.find(n.kind);
        if (tally != tallies.end() && tally->second.listed) continue;
        lines.push_back(place(where, places, n) + ": " + shown(n.text));
        if (tally == tallies.end()) continue;
        tally->second.listed = true;
        if (tally->second.count > 1)
            lines.push_back(repeatsLine(where, places, shown(n.kind), tally->second));
    }
    return lines;
}

}  // namespace dirtool
