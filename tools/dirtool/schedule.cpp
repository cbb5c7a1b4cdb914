// Reading the EiBi schedule: the header line, then one broadcast per line. Each row that the
// filter lets through becomes an AM entry named after its station, language and start time,
// or a notice saying why not.
#include "tools/dirtool/schedule.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "console/cp437.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/text437.h"

namespace dirtool {
namespace {

// Clock times are minutes from midnight, 0 to 1439, so an end of 2400 becomes 1440 and lies past
// each of them.
constexpr int minutesPerDay = 24 * 60;

// Field positions of the published column description.
enum Column : std::size_t {
    kilohertzColumn = 0,
    timeColumn = 1,
    daysColumn = 2,
    stationColumn = 4,
    languageColumn = 5,
    remarksColumn = 7,
    persistenceColumn = 8,
};
// Columns up to the language may be indexed once a row has these six fields. The remarks and
// persistence columns lie beyond them and need a size check at each use.
constexpr std::size_t fewestFields = languageColumn + 1;

// The modes a schedule row can take: broadcasts are AM; Morse stations, and rows that name a
// sideband, are not.
constexpr ModeMapping scheduleModes[] = {
    {"AM", "AM"}, {"CW", "CW"}, {"USB", "USB"}, {"LSB", "LSB"}};

// Changes ASCII letters only, whatever the locale. Bytes of accented letters pass unchanged, so
// "é" and "É" stay different in the comparisons built on this.
std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What a word is made of: letters and digits, or letters alone, where a code may stand
// against digits ("1245USB" in a days column).
enum class Word { lettersAndDigits, letters };

// The words of a text: runs of ASCII letters (and digits), in capitals.
std::vector<std::string> words(std::string_view text, Word made) {
    // "1245USB" gives the one word "1245USB" with letters and digits, but "USB" with letters
    // alone.
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        // The character functions are undefined for a negative char, hence the unsigned copy.
        // Bytes from 0x80 up separate words.
        const auto u = static_cast<unsigned char>(c);
        const bool part =
            u < 0x80 && (made == Word::letters ? std::isalpha(u) : std::isalnum(u)) != 0;
        if (part) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(upperCase(word));
            word.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to store it in the loop.
    if (!word.empty()) out.push_back(upperCase(word));
    return out;
}

// Compares whole words, so "DRM" is not found in "DRM30". `word` must be given in capitals, since
// only the words of the text are converted.
bool holdsWord(std::string_view text, std::string_view word, Word made = Word::lettersAndDigits) {
    for (const std::string& w : words(text, made))
        if (w == word) return true;
    return false;
}

// The fixed length and the digit test leave no place for a sign or a blank, and keep the value
// within 0 to 9999.
std::optional<int> fourDigits(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// hhmm as minutes; 2400 only where `endOfDay` allows it.
std::optional<int> clockMinutes(std::string_view text, bool endOfDay) {
    const auto value = fourDigits(text);
    if (!value) return std::nullopt;
    // "1830" is read as 1830, which splits into 18 and 30 and returns 1110.
    const int hours = *value / 100;
    const int minutes = *value % 100;
    if (minutes > 59) return std::nullopt;
    if (hours < 24) return hours * 60 + minutes;
    if (endOfDay && hours == 24 && minutes == 0) return minutesPerDay;
    return std::nullopt;
}

// Codes are compared whole and without regard to ASCII case; one shared code is enough. A row with
// "A,F" passes a filter for "f".
bool matchesLanguage(std::string_view field, const std::vector<std::string>& wanted) {
    if (wanted.empty()) return true;
    // A row may name several languages, "A,F".
    for (const std::string& code : splitFields(field, ','))
        for (const std::string& w : wanted)
            if (upperCase(code) == upperCase(w)) return true;
    return false;
}

// The wanted text may stand anywhere in the station name.
bool matchesStation(std::string_view station, std::string_view wanted) {
    return wanted.empty() || upperCase(station).find(upperCase(wanted)) != std::string::npos;
}

// Both ends belong to the range, so a range of one frequency matches exactly that frequency.
bool inRange(const Decimal& kilohertz, const std::optional<FrequencyRange>& range) {
    return !range ||
           (compare(kilohertz, range->lowest) >= 0 && compare(kilohertz, range->highest) <= 0);
}

// "<station> <language> <hhmm>" in 30 characters: the station gives way, the rest stays.
std::string entryName(const std::string& station, const std::string& language,
                      std::string_view start, int line, std::vector<Notice>& notices) {
    std::string suffix;
    if (!language.empty()) suffix.append(" ").append(language);
    suffix.append(" ").append(start);
    // The sizes are unsigned: without the minimum, a suffix of more than 30 characters would wrap
    // round to a huge room instead of 0. For " E 1800", 7 characters, the room is 23.
    const std::size_t room = longestName - std::min(longestName, characterCount(suffix));
    // Counted and cut by code point, because a cut by bytes could split a UTF-8 sequence.
    const std::vector<char32_t> letters = codePoints(station);
    if (letters.size() <= room) return station + suffix;
    std::string cut;
    for (std::size_t i = 0; i < room; ++i) cut += console::utf8Of(letters[i]);
    // The cut may fall just after a blank, and the suffix brings its own.
    cut = trimmed(cut);
    notices.push_back({line,
                       "station \"" + station + "\" shortened to \"" + cut +
                           "\" to leave room for language and time",
                       "station shortened to leave room for language and time"});
    return cut + suffix;
}

}  // namespace

// The start belongs to the window and the end does not. 2200-0200 is 1320 to 120: 2330 (1410) and
// 0100 (60) are inside, 0200 (120) is outside.
bool UtcWindow::contains(MinuteOfDay t) const {
    // Equal times mean the whole day, where the comparison below would give an empty window.
    if (end == start) return true;
    if (start < end) return t >= start && t < end;
    return t >= start || t < end;  // over midnight
}

std::optional<UtcWindow> parseWindow(std::string_view text) {
    const std::string window = trimmed(text);
    // The length is tested first, which makes the index and both substrings below valid.
    if (window.size() != 9 || window[4] != '-') return std::nullopt;
    const auto start = clockMinutes(std::string_view(window).substr(0, 4), false);
    const auto end = clockMinutes(std::string_view(window).substr(5), true);
    if (!start || !end) return std::nullopt;
    return UtcWindow{*start, *end};
}

// 2400 is refused here, so the result stays within 0 to 1439, the times a window is tested
// against.
std::optional<MinuteOfDay> parseTimeOfDay(std::string_view text) {
    return clockMinutes(trimmed(text), false);
}

// Takes "LOW-HIGH" or a single frequency, which becomes both ends. The lowest must be above zero
// and not above the highest, so the highest needs no sign test of its own.
std::optional<FrequencyRange> parseFrequencyRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    const auto low = parseDecimal(text.substr(0, dash));
    const auto high = dash == std::string_view::npos ? low : parseDecimal(text.substr(dash + 1));
    if (!low || !high || low->isZero() || low->negative || compare(*low, *high) > 0)
        return std::nullopt;
    return FrequencyRange{*low, *high};
}

namespace {

const char* const headerExpected = "kHz;Time(UTC);Days;...";

// The sideband a row names, in the station ("... (USB)"), the days or the remarks column, with
// the notice saying so; AM (or CW for a Morse station) when it names none.
std::string rowMode(const std::vector<std::string>& fields, int line,
                    std::vector<Notice>& notices) {
    const std::string& language = fields[languageColumn];
    struct Source {
        std::size_t column;
        const char* name;
    };
    // The order decides when columns disagree: the first one that names a sideband wins, and
    // within a column USB is looked for before LSB.
    static constexpr Source sources[] = {
        {remarksColumn, "the remarks say"},
        {stationColumn, "the station name says"},
        {daysColumn, "the days column says"},
    };
    for (const Source& source : sources) {
        if (source.column >= fields.size()) continue;
        for (const char* sideband : {"USB", "LSB"}) {
            if (!holdsWord(fields[source.column], sideband, Word::letters)) continue;
            const std::string text = std::string(source.name) + " " + sideband + ": imported in " +
                                     sideband + " instead of AM";
            // The text holds nothing particular to the row, so it serves as the kind as well, and
            // a report can count the repeats.
            notices.push_back({line, text, text});
            return sideband;
        }
    }
    // Reached only when no sideband was named, so a sideband takes precedence over the Morse code.
    return upperCase(language) == "-CW" ? "CW" : "AM";
}

bool isDigital(const std::vector<std::string>& fields) {
    const std::string& remarks =
        fields.size() > remarksColumn ? fields[remarksColumn] : std::string();
    return holdsWord(remarks, "DRM") || holdsWord(fields[stationColumn], "DRM");
}

// The rows' reading: what the filter let through, what it imported and the entries so far.
class ScheduleReader {
  public:
    ScheduleReader(const ScheduleFilter& filter, int room) : filter_(filter), room_(room) {}

    void read(int line, const std::vector<std::string>& fields);
    bool anyRow() const { return anyRow_; }
    ScheduleImport& result() { return result_; }

  private:
    // A row the filter lets through, with a readable frequency and time.
    std::optional<Decimal> matchedFrequency(int line, const std::vector<std::string>& fields);
    void import(int line, const std::vector<std::string>& fields, const Decimal& kilohertz);

    // Held by reference: the filter must outlive the reader.
    const ScheduleFilter& filter_;
    // The most stations to import. With 0, the rows that match are only counted.
    int room_;
    bool anyRow_ = false;
    ScheduleImport result_;
    // The name, frequency and mode of each imported entry, with the line it first came from.
    std::map<std::tuple<std::string, std::string, std::string>, int> firstLineOf_;
};

void ScheduleReader::read(int line, const std::vector<std::string>& fields) {
    std::vector<Notice>& notices = result_.imported.notices;
    if (fields.size() < fewestFields) {
        notices.push_back({line,
                           "not a schedule row (" + std::to_string(fields.size()) +
                               " fields instead of 11); row skipped",
                           "not a schedule row; row skipped"});
        return;
    }
    // Set before the filter is applied, so a file whose rows are all filtered out still counts as
    // a schedule.
    anyRow_ = true;
    const std::optional<Decimal> kilohertz = matchedFrequency(line, fields);
    if (!kilohertz) return;
    // Counts rows before they are converted. One that is then dropped as digital, as a duplicate
    // or by the mapping remains in this count without becoming a station.
    ++result_.matched;
    // Once the directory is full, the rest that match are counted, and nothing else is said.
    if (static_cast<int>(result_.imported.stations.size()) >= room_) {
        ++result_.leftOut;
        return;
    }
    import(line, fields, *kilohertz);
}

std::optional<Decimal> ScheduleReader::matchedFrequency(int line,
                                                        const std::vector<std::string>& fields) {
    std::vector<Notice>& notices = result_.imported.notices;
    // Persistence 8 marks an entry that is not in the current schedule.
    if (fields.size() > persistenceColumn && fields[persistenceColumn] == "8") return std::nullopt;
    // The station and language are tested before the frequency and time are read, so the operator
    // hears of unreadable fields only in rows that pass these two. The days column is not
    // consulted: a weekend broadcast matches like a daily one.
    if (!matchesStation(fields[stationColumn], filter_.station) ||
        !matchesLanguage(fields[languageColumn], filter_.languages))
        return std::nullopt;
    const std::string& frequency = fields[kilohertzColumn];
    const std::optional<Decimal> kilohertz = parseDecimal(frequency);
    if (!kilohertz) {
        notices.push_back({line, "frequency \"" + frequency + "\" is no number; row skipped",
                           "frequency no number; row skipped"});
        return std::nullopt;
    }
    if (!inRange(*kilohertz, filter_.frequencies)) return std::nullopt;
    const std::string& time = fields[timeColumn];
    // Needed even when no time is asked for, since the entry's name includes the start time.
    const std::optional<UtcWindow> window = parseWindow(time);
    if (!window) {
        notices.push_back({line, "time \"" + time + "\" is not hhmm-hhmm UTC; row skipped",
                           "time not hhmm-hhmm UTC; row skipped"});
        return std::nullopt;
    }
    if (filter_.onAirAt && !window->contains(*filter_.onAirAt)) return std::nullopt;
    return kilohertz;
}

void ScheduleReader::import(int line, const std::vector<std::string>& fields,
                            const Decimal& kilohertz) {
    std::vector<Notice>& notices = result_.imported.notices;
    // Comes before the mode and the name are worked out, so a row dropped here adds no notices
    // about either.
    if (isDigital(fields)) {
        notices.push_back({line,
                           "DRM, a digital broadcast the receiver cannot demodulate; row skipped",
                           "DRM, a digital broadcast the receiver cannot demodulate; row skipped"});
        return;
    }
    const std::string mode = rowMode(fields, line, notices);
    std::string languages = fields[languageColumn];
    // "A,F" appears in the name as "A/F".
    std::replace(languages.begin(), languages.end(), ',', '/');
    const std::string& frequency = fields[kilohertzColumn];
    const std::string name =
        entryName(fields[stationColumn], languages,
                  std::string_view(fields[timeColumn]).substr(0, 4), line, notices);
    const auto entry =
        mappedStation(line, name, kilohertz, frequency, mode, scheduleModes, notices);
    if (!entry) return;
    // Built from the finished entry. The name holds the start time but not the end, so rows for
    // 1800-1900 and 1800-2000 that otherwise agree are one entry, and the first is kept.
    const auto key = std::make_tuple(entry->name, entry->frequency, entry->mode);
    // An existing key keeps its line, so a third copy also refers to the first.
    const auto [first, inserted] = firstLineOf_.emplace(key, line);
    if (!inserted) {
        notices.push_back({line,
                           "the same entry as line " + std::to_string(first->second) + "; left out",
                           "the same entry as an earlier line (on other days); left out"});
        return;
    }
    result_.imported.stations.push_back({line, *entry});
}

// "kHz;Time(UTC);Days;..." or, in older files, "kHz:75;Time(UTC):93;...": semicolons, which a
// spreadsheet that saved the file with commas has replaced.
void checkHeader(std::string_view line, const std::vector<std::string>& fields) {
    // Only the beginning is compared, which admits "kHz:75". A header saved with commas also
    // passes, as one unsplit field, and so gets the more exact separator message below.
    if (!upperCase(fields.front()).starts_with("KHZ"))
        throw FormatError(std::string("no schedule header line (") + headerExpected + ")");
    checkSeparator(line, ';', "the header line", headerExpected);
    if (fields.size() < 2)
        throw FormatError(std::string("the header line's columns are not separated by "
                                      "semicolons (") +
                          headerExpected + "); saved with commas?");
}

}  // namespace

ScheduleImport importSchedule(std::string_view bytes, const ScheduleFilter& filter, int room) {
    // A byte order mark left in place would become part of the first field, which would then not
    // begin with "kHz".
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // The published files have been both UTF-8 and ISO 8859-1.
    const std::string text = utf8OrLatin1(bytes);
    ScheduleReader reader(filter, room);
    bool headerSeen = false;
    bool anyLine = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(pos, end - pos);
        // After a last line without a newline this is one past the size, which ends the loop.
        pos = end + 1;
        // Blank lines are counted before they are skipped, so notices give the line as an editor
        // shows it.
        ++lineNumber;
        while (line.ends_with('\r')) line.remove_suffix(1);
        if (trimmed(line).empty()) continue;
        const std::vector<std::string> fields = splitFields(line, ';');
        if (headerSeen) {
            anyLine = true;
            reader.read(lineNumber, fields);
        } else {
            checkHeader(line, fields);
            headerSeen = true;
        }
    }
    if (!headerSeen)
        throw FormatError(std::string("no schedule header line (") + headerExpected + ")");
    // A header with nothing after it is a valid, empty schedule. Lines of which none has enough
    // fields mean another format, and one error replaces their notices.
    if (anyLine && !reader.anyRow())
        throw FormatError(std::string("no line is a schedule row of semicolon-separated "
                                      "columns (") +
                          headerExpected + ")");
    // The result is a reference into the reader, so without the move it would be copied. The
    // reader is not used again.
    return std::move(reader.result());
}

}  // namespace dirtool
