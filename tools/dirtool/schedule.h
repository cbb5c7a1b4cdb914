// Shortwave broadcast schedules in the EiBi CSV database (sked-*.csv, semicolon-separated:
// kHz; hhmm-hhmm UTC; days; ITU country; station; language; target; remarks; persistence;
// start; stop), filtered down to the broadcasts an operator wants in the directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/store.h"
#include "tools/dirtool/decimal.h"
#include "tools/dirtool/formats.h"

namespace dirtool {

// Minutes after 00:00 UTC, 0 to 1439.
using MinuteOfDay = int;

// A broadcast's daily window from `start` up to, not including, `end` (minutes, end up to
// 1440); an end before the start runs over midnight, an end equal to it lasts the whole day.
struct UtcWindow {
    MinuteOfDay start = 0;
    int end = 0;
    bool contains(MinuteOfDay t) const;
};

// "hhmm-hhmm", 2400 allowed as an end: "0000-2400", "2300-0100".
std::optional<UtcWindow> parseWindow(std::string_view text);
// "hhmm", 0000 to 2359.
std::optional<MinuteOfDay> parseTimeOfDay(std::string_view text);

struct FrequencyRange {
    Decimal lowest;
    Decimal highest;
};
// "LOW-HIGH" or one frequency, in kHz; nothing unless both are numbers above 0 and low <= high.
std::optional<FrequencyRange> parseFrequencyRange(std::string_view text);

// What a row must meet to be imported; a filter left empty lets every row through.
struct ScheduleFilter {
    std::optional<FrequencyRange> frequencies;
    std::string station;                 // part of the station name, in any case
    std::vector<std::string> languages;  // language codes, in any case
    std::optional<MinuteOfDay> onAirAt;  // a UTC time the broadcast's window holds
};

struct ScheduleImport {
    Import imported;
    int matched = 0;  // rows the filter let through, imported, reported or left out
    int leftOut = 0;  // rows that matched once `room` entries were imported: counted only
};

// Raises FormatError for a file that does not begin with the schedule's header line, in
// semicolon-separated columns, or whose lines are none of them a schedule row. At most `room`
// entries are imported; the rows that match after them are only counted.
ScheduleImport importSchedule(std::string_view text, const ScheduleFilter& filter,
                              int room = directory::capacity);

}  // namespace dirtool
