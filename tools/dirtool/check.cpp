// Checks each entry against what the entry editor accepts and what memory loading can send:
// the frequency as the controller reads it (leading number, single-precision upper bound),
// one of the six mode texts exactly, names the file can hold, and entry numbers pages show.
#include "tools/dirtool/check.h"

#include <map>
#include <string>

#include "civ/civ.h"
#include "console/console.h"
#include "tools/dirtool/formats.h"

namespace dirtool {
namespace {

constexpr int pagedEntries = 480;
constexpr int editableEntries = 481;

void checkText(int n, const char* field, const std::string& text, std::vector<Notice>& out) {
    if (text.find(',') != std::string::npos)
        out.push_back({n, std::string(field) + " \"" + text + "\" holds a comma"});
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        out.push_back({n, std::string(field) + " \"" + text + "\" begins with a blank"});
    if (!text.empty() && text.front() == '"')
        out.push_back({n, std::string(field) + " " + text + " begins with a double quote"});
}

// Notices whose kind is the text for a run of entries alike: the run's first notice stands
// for the entries that follow it with the same kind.
std::vector<Notice> mergedRuns(const std::vector<Notice>& notices) {
    std::vector<Notice> out;
    std::map<std::string, std::size_t> lastOfKind;
    for (const Notice& n : notices) {
        const auto last = lastOfKind.find(n.kind);
        if (!n.kind.empty() && last != lastOfKind.end()) {
            Notice& run = out[last->second];
            if (std::max(run.line, run.through) + 1 == n.line) {
                run.through = n.line;
                run.text = run.kind;
                continue;
            }
        }
        if (!n.kind.empty()) lastOfKind[n.kind] = out.size();
        out.push_back(n);
    }
    return out;
}

void checkPlace(int n, std::vector<Notice>& out) {
    if (n > editableEntries)
        out.push_back({n,
                       "above 481: no page shows it, the editor cannot change it and it cannot "
                       "be loaded into a memory",
                       "above 481: no page shows them, the editor cannot change them and they "
                       "cannot be loaded into a memory"});
    else if (n > pagedEntries)
        out.push_back({n, "above 480: no page shows it and it cannot be loaded into a memory",
                       "above 480: no page shows them and they cannot be loaded into a memory"});
}

void checkEntry(int n, const directory::DirectoryEntry& e, std::vector<Notice>& out) {
    if (e.name.empty() && e.frequency.empty() && e.mode.empty()) {
        out.push_back({n, "empty entry: nothing to tune or load into a memory",
                       "empty: nothing to tune or load into a memory"});
        return;
    }
    if (e.name.empty()) out.push_back({n, "empty name"});
    if (e.name.size() > longestName)
        out.push_back({n, "name \"" + e.name + "\" is longer than 30 characters (" +
                              std::to_string(e.name.size()) + ")"});
    checkText(n, "name", e.name, out);
    if (e.frequency.empty()) {
        out.push_back({n, "empty frequency: cannot be tuned or loaded into a memory"});
    } else if (!console::scanNumber(e.frequency).found) {
        out.push_back({n, "frequency \"" + e.frequency + "\" is no number"});
    } else {
        // The editor's check.
        if (!civ::withinCoverage(coverageProfile(), console::textValue(e.frequency)))
            out.push_back({n, "frequency \"" + e.frequency + "\" lies outside " +
                                  civ::coverageText(coverageProfile())});
    }
    checkText(n, "frequency", e.frequency, out);
    if (!civ::modeCodeForText(e.mode))
        out.push_back({n, e.mode.empty()
                              ? std::string("empty mode")
                              : "mode \"" + e.mode + "\" is not one of LSB USB AM CW RTTY FM"});
}

}  // namespace

std::vector<Notice> checkDirectory(const directory::StationDirectory& directory) {
    std::vector<Notice> out;
    for (int n = 1; n <= directory.count; ++n) {
        checkPlace(n, out);
        checkEntry(n, directory.entries[static_cast<std::size_t>(n)], out);
    }
    return mergedRuns(out);
}

}  // namespace dirtool
