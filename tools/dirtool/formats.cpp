// Import: each foreign row becomes a directory entry or a notice saying why not. Export: each
// directory entry becomes a foreign row, with exact frequency conversion.
#include "tools/dirtool/formats.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <span>

#include "console/console.h"
#include "link/encodings.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/decimal.h"

namespace dirtool {
namespace {

using directory::DirectoryEntry;
using directory::StationDirectory;

constexpr int pagedEntries = 480;  // the browser's pages and memory loading stop here

const char* const chirpHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string quotedText(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

const char* mappedMode(std::span<const ModeMapping> table, std::string_view foreign) {
    const std::string wanted = lowerCase(trimmed(foreign));
    for (const ModeMapping& m : table)
        if (lowerCase(m.foreign) == wanted) return m.mode;
    return nullptr;
}

// A name the file and the controller's screen can hold: plain ASCII, no comma, no leading
// blank or double quote, at most 30 characters. Each change is reported.
std::string cleanName(std::string_view raw, int line, std::vector<Notice>& notices) {
    std::string name;
    bool replacedForeign = false;
    bool replacedComma = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '\t' || c == '\n' || c == '\r') {
            name += ' ';
        } else if (c >= 0x80) {
            // One question mark for a whole UTF-8 sequence.
            const bool continuation =
                (c & 0xC0) == 0x80 && i > 0 && static_cast<unsigned char>(raw[i - 1]) >= 0x80;
            if (!continuation) name += '?';
            replacedForeign = true;
        } else if (c < 0x20 || c == 0x7F) {
            name += '?';
            replacedForeign = true;
        } else if (c == ',') {
            // "A, B" becomes "A B"; "A,B" becomes "A B".
            if (!name.empty() && name.back() != ' ' && i + 1 < raw.size() && raw[i + 1] != ' ')
                name += ' ';
            replacedComma = true;
        } else {
            name += static_cast<char>(c);
        }
    }
    name = trimmed(name);
    bool droppedQuote = false;
    while (!name.empty() && name.front() == '"') {
        name = trimmed(std::string_view(name).substr(1));
        droppedQuote = true;
    }
    if (replacedForeign)
        notices.push_back({line, "characters outside plain ASCII in the name replaced by ?"});
    if (replacedComma) notices.push_back({line, "comma in the name replaced by a blank"});
    if (droppedQuote) notices.push_back({line, "leading double quote dropped from the name"});
    if (name.size() > longestName) {
        notices.push_back({line, "name " + quotedText(name) + " cut to 30 characters"});
        name = trimmed(std::string_view(name).substr(0, longestName));
    }
    return name;
}

// The entry for one foreign row whose frequency is already in kHz, or nothing (with notices).
std::optional<DirectoryEntry> mappedStation(int line, std::string_view rawName,
                                            const std::optional<Decimal>& kilohertz,
                                            std::string_view frequencyField,
                                            std::string_view modeField,
                                            std::span<const ModeMapping> modes,
                                            std::vector<Notice>& notices) {
    const std::string frequencyText = trimmed(frequencyField);
    if (frequencyText.empty()) {
        notices.push_back({line, "empty frequency; row skipped"});
        return std::nullopt;
    }
    if (!kilohertz) {
        notices.push_back(
            {line, "frequency " + quotedText(frequencyText) + " is no number; row skipped"});
        return std::nullopt;
    }
    static const Decimal lowest = *parseDecimal("100");
    static const Decimal highest = *parseDecimal("29999.99");
    if (compare(*kilohertz, lowest) < 0 || compare(*kilohertz, highest) > 0) {
        notices.push_back({line, "frequency " + kilohertz->plainText() +
                                     " kHz lies outside 100 to 29999.99 kHz; row skipped"});
        return std::nullopt;
    }
    const std::string modeText = trimmed(modeField);
    const char* mode = mappedMode(modes, modeText);
    if (modeText.empty()) {
        notices.push_back({line, "empty mode; row skipped"});
        return std::nullopt;
    }
    if (!mode) {
        notices.push_back(
            {line, "mode " + quotedText(modeText) + " has no equivalent; row skipped"});
        return std::nullopt;
    }
    DirectoryEntry entry{cleanName(rawName, line, notices), kilohertz->plainText(), mode};
    if (entry.name.empty()) {
        notices.push_back({line, "empty name; the frequency is used as the name"});
        entry.name = entry.frequency;
    }
    return entry;
}

// ---- CHIRP generic CSV ----

Import importChirp(std::string_view text) {
    const std::vector<CsvRecord> records = parseCsv(text);
    if (records.empty()) throw FormatError("no header line");
    const CsvRecord& header = records.front();
    auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < header.fields.size(); ++i)
            if (lowerCase(trimmed(header.fields[i])) == lowerCase(name)) return i;
        return std::nullopt;
    };
    const auto frequencyColumn = column("Frequency");
    const auto modeColumn = column("Mode");
    if (!frequencyColumn || !modeColumn)
        throw FormatError("the header line names no Frequency or no Mode column");
    const auto nameColumn = column("Name");
    const auto duplexColumn = column("Duplex");
    const auto toneColumn = column("Tone");

    Import result;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        auto field = [&](const std::optional<std::size_t>& index) -> std::string {
            if (!index || *index >= record.fields.size()) return {};
            return record.fields[*index];
        };
        if (record.unterminatedQuote) {
            result.notices.push_back({record.line, "quoted field is never closed; row skipped"});
            continue;
        }
        const std::string frequency = field(frequencyColumn);
        std::optional<Decimal> kilohertz;
        if (const auto megahertz = parseDecimal(frequency)) kilohertz = megahertz->shifted(3);
        const auto entry = mappedStation(record.line, field(nameColumn), kilohertz, frequency,
                                         field(modeColumn), chirpModes, result.notices);
        if (!entry) continue;
        const std::string duplex = trimmed(field(duplexColumn));
        if (!duplex.empty())
            result.notices.push_back(
                {record.line, "transmit offset (Duplex " + quotedText(duplex) + ") not kept"});
        const std::string tone = trimmed(field(toneColumn));
        if (!tone.empty())
            result.notices.push_back(
                {record.line, "tone setting (Tone " + quotedText(tone) + ") not kept"});
        result.stations.push_back({record.line, *entry});
    }
    return result;
}

// ---- gqrx bookmarks ----

std::vector<std::string> splitFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(trimmed(line.substr(start, end - start)));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

Import importGqrx(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Import result;
    bool bookmarksBegun = false;
    bool sawHeader = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string content = trimmed(line);
        if (content.starts_with("# Frequency")) sawHeader = true;
        if (content.empty() || content.front() == '#') continue;
        const std::vector<std::string> fields = splitFields(content, ';');
        if (fields.size() == 2 && !bookmarksBegun) continue;  // a tag and its colour
        if (fields.size() != 4 && fields.size() != 5) {
            result.notices.push_back({lineNumber, "not a bookmark line (" +
                                                      std::to_string(fields.size()) +
                                                      " fields instead of 5); line skipped"});
            continue;
        }
        bookmarksBegun = true;
        std::optional<Decimal> kilohertz;
        if (const auto hertz = parseDecimal(fields[0])) kilohertz = hertz->shifted(-3);
        const auto entry = mappedStation(lineNumber, fields[1], kilohertz, fields[0], fields[2],
                                         gqrxModes, result.notices);
        if (entry) result.stations.push_back({lineNumber, *entry});
    }
    if (!bookmarksBegun && !sawHeader)
        throw FormatError("no bookmark header and no bookmark lines");
    return result;
}

// ---- export ----

bool isEmpty(const DirectoryEntry& e) {
    return e.name.empty() && e.frequency.empty() && e.mode.empty();
}

// The exact kHz value the controller tunes for an entry, or nothing (with a notice).
std::optional<Decimal> exportedKilohertz(const DirectoryEntry& e, int n,
                                         std::vector<Notice>& notices) {
    if (isEmpty(e)) {
        notices.push_back({n, "empty entry; not exported"});
        return std::nullopt;
    }
    if (trimmed(e.frequency).empty()) {
        notices.push_back({n, "empty frequency; not exported"});
        return std::nullopt;
    }
    const auto leading = leadingDecimal(e.frequency);
    // The number must be the one the controller reads, which also passes blanks inside digits.
    if (!leading || std::strtod(leading->number.plainText().c_str(), nullptr) !=
                        console::textValue(e.frequency)) {
        notices.push_back(
            {n, "frequency " + quotedText(e.frequency) + " is no plain number; not exported"});
        return std::nullopt;
    }
    if (leading->number.isZero() || leading->number.negative) {
        notices.push_back(
            {n, "frequency " + quotedText(e.frequency) + " is not above 0; not exported"});
        return std::nullopt;
    }
    const std::string rest = trimmed(std::string_view(e.frequency).substr(leading->end));
    if (!rest.empty())
        notices.push_back({n, quotedText(rest) + " after the frequency number dropped"});
    return leading->number;
}

bool isDirectoryMode(std::string_view mode) {
    return riglink::modeCodeForText(mode).has_value();
}

template <class Row>
Export exportRows(const StationDirectory& directory, std::string head, Row row) {
    Export result{std::move(head), {}};
    for (int n = 1; n <= directory.count; ++n) {
        const DirectoryEntry& e = directory.entries[static_cast<std::size_t>(n)];
        const auto kilohertz = exportedKilohertz(e, n, result.notices);
        if (!kilohertz) continue;
        if (!isDirectoryMode(e.mode)) {
            result.notices.push_back({n, "mode " + quotedText(e.mode) +
                                             " is not one of LSB USB AM CW RTTY FM; not exported"});
            continue;
        }
        result.text += row(n, e, *kilohertz, result.notices);
    }
    return result;
}

std::string wholeHertzNotice(const FixedText& fixed, const std::string& unit) {
    return fixed.exact ? std::string()
                       : "frequency rounded to whole hertz (" + fixed.text + unit + ")";
}

Export exportChirp(const StationDirectory& directory) {
    return exportRows(
        directory, std::string(chirpHeader) + "\r\n",
        [](int n, const DirectoryEntry& e, const Decimal& kilohertz, std::vector<Notice>& notices) {
            const FixedText megahertz = fixedText(kilohertz.shifted(-3), 6);
            if (!megahertz.exact) notices.push_back({n, wholeHertzNotice(megahertz, " MHz")});
            return std::to_string(n) + "," + csvField(e.name) + "," + megahertz.text +
                   ",,0.000000,,88.5,88.5,023,NN," + e.mode + ",5.00,,,,,,\r\n";
        });
}

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}
std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

Export exportGqrx(const StationDirectory& directory) {
    std::string head = "# Tag name          ;  color\n";
    head += "Untagged            ; #c0c0c0\n\n";
    head += "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";
    return exportRows(
        directory, head,
        [](int n, const DirectoryEntry& e, const Decimal& kilohertz, std::vector<Notice>& notices) {
            struct Demodulator {
                const char* mode;
                const char* modulation;
                const char* bandwidthHz;
            };
            static constexpr Demodulator demodulators[] = {
                {"LSB", "LSB", "2800"}, {"USB", "USB", "2800"},  {"AM", "AM", "10000"},
                {"CW", "CW-U", "500"},  {"RTTY", "USB", "2800"}, {"FM", "Narrow FM", "10000"},
            };
            const auto* d = std::find_if(std::begin(demodulators), std::end(demodulators),
                                         [&](const Demodulator& x) { return e.mode == x.mode; });
            assert(d != std::end(demodulators) && "only the six directory modes reach here");
            if (e.mode == "RTTY")
                notices.push_back({n, "RTTY has no bookmark modulation; exported as USB"});
            const FixedText hertz = fixedText(kilohertz.shifted(3), 0);
            if (!hertz.exact) notices.push_back({n, wholeHertzNotice(hertz, " Hz")});
            std::string name = e.name;
            if (name.find(';') != std::string::npos) {
                std::replace(name.begin(), name.end(), ';', ' ');
                notices.push_back({n, "semicolon in the name replaced by a blank"});
            }
            return padLeft(hertz.text, 12) + "; " + padRight(name, 25) + "; " +
                   padRight(d->modulation, 20) + "; " + padLeft(d->bandwidthHz, 10) +
                   "; Untagged\n";
        });
}

}  // namespace

std::optional<Format> formatNamed(std::string_view name) {
    if (name == "chirp") return Format::chirp;
    if (name == "gqrx") return Format::gqrx;
    return std::nullopt;
}

Import importStations(Format format, std::string_view text) {
    return format == Format::chirp ? importChirp(text) : importGqrx(text);
}

Export exportStations(Format format, const StationDirectory& directory) {
    return format == Format::chirp ? exportChirp(directory) : exportGqrx(directory);
}

Placement placeStations(const StationDirectory& base,
                        const std::vector<ImportedStation>& stations) {
    Placement result{base, {}, 0};
    for (const ImportedStation& station : stations) {
        if (result.directory.count >= directory::capacity) {
            result.notices.push_back(
                {station.line, "the directory holds 500 entries; row skipped"});
            continue;
        }
        const int n = ++result.directory.count;
        result.directory.entries[static_cast<std::size_t>(n)] = station.entry;
        ++result.placed;
        if (n > pagedEntries)
            result.notices.push_back(
                {station.line,
                 "becomes entry " + std::to_string(n) +
                     ", above 480: no page shows it and it cannot be loaded into a memory"});
    }
    return result;
}

}  // namespace dirtool
