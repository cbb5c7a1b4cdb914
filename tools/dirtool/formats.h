// The two foreign formats the tool reads and writes (a radio programmer's generic CSV and an SDR
// receiver's bookmarks file) and the mapping of their rows onto directory entries.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "civ/civ.h"
#include "directory/store.h"
#include "tools/dirtool/decimal.h"

namespace dirtool {

enum class Format { chirp, gqrx };
std::optional<Format> formatNamed(std::string_view name);

// Something the operator must hear about: a row that was skipped or changed. `line` is the line
// of the input file on import and the entry number on export and check.
struct Notice {
    int line = 0;
    std::string text;
    // What the notice is one of, worded for all of them ("tags not kept"): a report lists the
    // first of a kind and counts the rest. Empty for a notice that is always listed.
    std::string kind = {};
    // The last line of a run of lines the notice stands for alike; 0 for `line` alone.
    int through = 0;
};

// A file that is not of the format at all (no header, no frequency column).
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one separator check of every format: `line`, the first that shows the file's columns
// (`where` names it: "the header line", "line 1"), holds none of the format's `expected`
// separator but another one: a FormatError naming both, with the format's own `example`.
void checkSeparator(std::string_view line, char expected, std::string_view where,
                    std::string_view example);

struct ImportedStation {
    int line = 0;
    directory::DirectoryEntry entry;
};

struct Import {
    std::vector<ImportedStation> stations;
    std::vector<Notice> notices;
    // Receiver settings the directory has no place for (tuning step, scan skip, power, filter
    // bandwidth), one per row that sets one to other than its peer's ordinary value. They are
    // as many as the rows, so a report counts them by kind.
    std::vector<Notice> unkept;
};

Import importStations(Format format, std::string_view text);

struct Export {
    std::string text;
    std::vector<Notice> notices;
};

Export exportStations(Format format, const directory::StationDirectory& directory);

// The imported stations appended after `base.count`, in file order, up to the directory's 500.
// Those beyond are counted in `leftOut` and, unless `countOnly`, each reported.
struct Placement {
    directory::StationDirectory directory;
    std::vector<Notice> notices;
    int placed = 0;
    int leftOut = 0;
};
enum class LeftOut { eachReported, countOnly };
Placement placeStations(const directory::StationDirectory& base,
                        const std::vector<ImportedStation>& stations,
                        LeftOut leftOut = LeftOut::eachReported);

// Foreign mode names and the directory mode each one stands for, matched without regard to
// case. CHIRP's DIG is a sound-card data mode, keyed on an HF transceiver in USB. The
// directory's FM is the narrow FM of a transceiver: wide (broadcast) FM becomes it, reported.
struct ModeMapping {
    const char* foreign;
    const char* mode;
    bool wideFm = false;  // broadcast FM, which becomes the directory's narrow FM, reported
};
inline constexpr ModeMapping chirpModes[] = {
    {"LSB", "LSB"},    {"USB", "USB"}, {"AM", "AM"},    {"CW", "CW"},
    {"RTTY", "RTTY"},  {"FM", "FM"},   {"NFM", "FM"},   {"WFM", "FM", true},
    {"NAM", "AM"},     {"CWR", "CW"},  {"NCW", "CW"},   {"NCWR", "CW"},
    {"RTTYR", "RTTY"}, {"DIG", "USB"}, {"FSK", "RTTY"}, {"FSKR", "RTTY"},
};
inline constexpr ModeMapping gqrxModes[] = {
    {"LSB", "LSB"},
    {"USB", "USB"},
    {"AM", "AM"},
    {"CW-U", "CW"},
    {"CW-L", "CW"},
    {"Narrow FM", "FM"},
    {"WFM (mono)", "FM", true},
    {"WFM (stereo)", "FM", true},
    {"AM-Sync", "AM"},
    {"WFM (oirt)", "FM", true},
    {"WFM (stereo oirt)", "FM", true},
};

// The text rules every stored text must meet, shared by import and check.
inline constexpr std::size_t longestName = 30;

// The transceiver whose coverage imports and checks hold frequencies to: the folder's
// RIGDX.INI profile (the first rig without one), as the controller would take them.
civ::RigProfile& coverageProfile();

// The entry for one foreign row, shared by every reader: `kilohertz` is the row's frequency
// (nothing when `frequencyField` holds no number), kept to the hertz (three places of kHz, as a
// 5-byte rig tunes), which must lie in the controller's range, and `modeField` must be one of
// `modes`. Nothing, with notices saying why, otherwise; every change made to the frequency,
// the mode or the name is reported too.

std::optional<directory::DirectoryEntry> mappedStation(int line, std::string_view rawName,
                                                       const std::optional<Decimal>& kilohertz,
                                                       std::string_view frequencyField,
                                                       std::string_view modeField,
                                                       std::span<const ModeMapping> modes,
                                                       std::vector<Notice>& notices);

}  // namespace dirtool
