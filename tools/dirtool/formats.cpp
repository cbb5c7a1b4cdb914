// Import: each foreign row becomes a directory entry or a notice saying why not. Export: each
// directory entry becomes a foreign row, with exact frequency conversion.
#include "tools/dirtool/formats.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <span>

#include "civ/civ.h"
#include "console/console.h"
#include "console/cp437.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/decimal.h"
#include "tools/dirtool/text437.h"

namespace dirtool {
namespace {

using directory::DirectoryEntry;
using directory::StationDirectory;

// Turns CHIRP CSV and gqrx bookmark text into directory entries and back, with a notice, tied to a
// source line or an entry number, for what is skipped, altered or dropped. An import reader checks
// the separator, splits the text into rows and sends their name, frequency and mode through
// mappedStation; the resulting stations enter a directory only when placeStations appends them.
// Export runs exportRows over entries 1 to count with one row writer per format. Frequencies
// travel between these steps as Decimal kilohertz, so a change of unit only moves the decimal
// point. The rig profile behind coverageProfile is shared state that decides which frequencies an
// import accepts.
constexpr int pagedEntries = 480;  // the browser's pages and memory loading stop here

// Eighteen columns, which the row text built in exportChirp must match in number and order.
const char* const chirpHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE";

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// For notice texts only: quotes inside the text are not doubled, so a field written to a file goes
// through csvField instead.
std::string quotedText(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

// Compares without regard to letter case or surrounding blanks; the first match wins. The pointer
// leads into the caller's table and is null when nothing matches.
const ModeMapping* mappedMode(std::span<const ModeMapping> table, std::string_view foreign) {
    const std::string wanted = lowerCase(trimmed(foreign));
    for (const ModeMapping& m : table)
        if (lowerCase(m.foreign) == wanted) return &m;
    return nullptr;
}

// A notice whose text is the same for every row it is given for.
Notice alike(int line, std::string text) {
    // The copy must be made before text is moved into the notice, since both members carry the
    // same words.
    std::string kind = text;
    return {line, std::move(text), std::move(kind)};
}

// A name the file and the controller's screen can hold: code page 437, no comma, no leading
// blank or double quote, at most 30 characters. Each change is reported.
std::string cleanName(std::string_view raw, int line, std::vector<Notice>& notices) {
    // Decoding first lets the loop step by character rather than by byte and lets the comma branch
    // look at the character that follows.
    const std::vector<char32_t> text = codePoints(raw);
    std::string name;
    bool replacedForeign = false;
    bool replacedComma = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // Control characters other than blanks end in the last branch, as foreign letters do.
        const bool control = c < 0x20 || c == 0x7F;
        if (c == '\t' || c == '\n' || c == '\r') {
            name += ' ';
        } else if (c == ',') {
            // "A, B" becomes "A B"; "A,B" becomes "A B".
            if (!name.empty() && name.back() != ' ' && i + 1 < text.size() && text[i + 1] != ' ')
                name += ' ';
            // A comma at the start or end, as in "A,", adds no blank but still counts as a change.
            // The flags make one notice per name, however many characters were replaced.
            replacedComma = true;
        } else if (!control && c < 0x80) {
            name += static_cast<char>(c);
        } else if (const auto byte = control ? std::nullopt : console::cp437ByteFor(c)) {
            name += static_cast<char>(*byte);
        } else {
            name += '?';
            replacedForeign = true;
        }
    }
    // Trimming comes before the quote check, so that a quote hidden behind leading blanks is
    // found.
    name = trimmed(name);
    bool droppedQuote = false;
    // Trimming after each removed quote brings the next one to the front, so a name such as "" "A
    // loses all three. A name of nothing but quotes ends up empty, and mappedStation then puts the
    // frequency in its place.
    while (!name.empty() && name.front() == '"') {
        name = trimmed(std::string_view(name).substr(1));
        droppedQuote = true;
    }
    if (replacedForeign)
        notices.push_back(alike(line, "characters code page 437 lacks replaced by ? in the name"));
    if (replacedComma) notices.push_back(alike(line, "comma in the name replaced by a blank"));
    if (droppedQuote) notices.push_back(alike(line, "leading double quote dropped from the name"));
    // Code page 437 uses one byte per character, so size() counts characters here; the notice
    // converts the name back to UTF-8 for display.
    if (name.size() > longestName) {
        notices.push_back({line,
                           "name " + quotedText(utf8FromCp437(name)) + " cut to 30 characters",
                           "name cut to 30 characters"});
        // Trimmed once more because the cut can fall just after a blank between two words.
        name = trimmed(std::string_view(name).substr(0, longestName));
    }
    return name;
}

}  // namespace

// Returns the one profile by reference, so a caller can replace it; it starts as firstRig.
// Importing and checkDirectory both read it at the time they run, so another rig has to be
// assigned before either.
civ::RigProfile& coverageProfile() {
    static civ::RigProfile profile = civ::firstRig;
    return profile;
}

namespace {

// The frequency to the hertz, which is as fine as any rig tunes; finer digits are rounded
// away, and that is reported.
Decimal toTheHertz(const Decimal& kilohertz, int line, std::vector<Notice>& notices) {
    // Three places of a kilohertz are one hertz: 7040.5 is exact and returned as it came, while
    // 14074.0005 becomes 14074.001.
    const FixedText fixed = fixedText(kilohertz, 3);
    if (fixed.exact) return kilohertz;
    // Parsing cannot fail on the text fixedText just produced, and it removes trailing zeros, so
    // 7040.5004 ends as 7040.5 rather than 7040.500.
    const Decimal rounded = *parseDecimal(fixed.text);
    notices.push_back({line,
                       "frequency " + kilohertz.plainText() + " kHz rounded to the hertz (" +
                           rounded.plainText() + " kHz)",
                       "frequency rounded to the hertz"});
    return rounded;
}

// Both bounds are included. A refusal is reported here, so the caller only has to drop the row.
bool withinCoverage(const Decimal& kilohertz, int line, std::vector<Notice>& notices) {
    // The coverage's bounds as written, compared exactly.
    const civ::RigProfile& profile = coverageProfile();
    const Decimal lowest = *parseDecimal(civ::kilohertzText(profile.lowestKilohertz));
    const Decimal highest = *parseDecimal(civ::kilohertzText(profile.highestKilohertz));
    if (compare(kilohertz, lowest) >= 0 && compare(kilohertz, highest) <= 0) return true;
    const std::string coverage = civ::coverageText(profile);
    notices.push_back(
        {line,
         "frequency " + kilohertz.plainText() + " kHz lies outside " + coverage + "; row skipped",
         "frequency outside " + coverage + "; row skipped"});
    return false;
}

// Null means that the row must be skipped and that the reason is already in notices; an empty mode
// gets its own wording, apart from an unknown one.
const ModeMapping* directoryMode(int line, std::string_view modeField,
                                 std::span<const ModeMapping> modes, std::vector<Notice>& notices) {
    const std::string modeText = trimmed(modeField);
    if (modeText.empty()) {
        notices.push_back(alike(line, "empty mode; row skipped"));
        return nullptr;
    }
    const ModeMapping* mode = mappedMode(modes, modeText);
    if (!mode)
        notices.push_back(
            alike(line, "mode " + quotedText(modeText) + " has no equivalent; row skipped"));
    return mode;
}

}  // namespace

// Both readers end here with the frequency already converted to kilohertz. An empty kilohertz
// means the text was no number; frequencyField serves to detect an empty field and to quote the
// text in the notice. The first failed check ends the row, so a skipped row yields one notice from
// here. The name is cleaned last, which keeps notices about names away from rows that are dropped.
std::optional<DirectoryEntry> mappedStation(int line, std::string_view rawName,
                                            const std::optional<Decimal>& kilohertz,
                                            std::string_view frequencyField,
                                            std::string_view modeField,
                                            std::span<const ModeMapping> modes,
                                            std::vector<Notice>& notices) {
    const std::string frequencyText = trimmed(frequencyField);
    if (frequencyText.empty()) {
        notices.push_back(alike(line, "empty frequency; row skipped"));
        return std::nullopt;
    }
    if (!kilohertz) {
        notices.push_back({line,
                           "frequency " + quotedText(frequencyText) + " is no number; row skipped",
                           "frequency no number; row skipped"});
        return std::nullopt;
    }
    std::vector<Notice> changes;  // reported only when the row is kept
    // Rounding precedes the coverage check, so the value tested is the one stored: with an upper
    // bound of 30000 kHz, 30000.0004 becomes 30000 and is accepted.
    const Decimal exact = toTheHertz(*kilohertz, line, changes);
    if (!withinCoverage(exact, line, notices)) return std::nullopt;
    const ModeMapping* mode = directoryMode(line, modeField, modes, notices);
    if (!mode) return std::nullopt;
    // The entry still imports; the notice tells the user that an export cannot bring the wide mode
    // back.
    if (mode->wideFm)
        changes.push_back({line,
                           "mode " + quotedText(trimmed(modeField)) + " imported as " + mode->mode +
                               ", which the directory does not keep apart from it",
                           "wide FM imported as FM"});
    notices.insert(notices.end(), changes.begin(), changes.end());
    // The mode stored is the table's directory text, not the foreign spelling. cleanName appends
    // its own notices here, after those about frequency and mode.
    DirectoryEntry entry{cleanName(rawName, line, notices), exact.plainText(), mode->mode};
    if (entry.name.empty()) {
        notices.push_back(alike(line, "empty name; the frequency is used as the name"));
        // The number's plain text has neither commas nor blanks, so it needs no cleaning to serve
        // as a name.
        entry.name = entry.frequency;
    }
    return entry;
}

namespace {

// ---- CHIRP generic CSV ----

// CHIRP skips a record whose first field begins with #, before the header or among the rows.
bool isChirpComment(const CsvRecord& record) {
    return !record.fields.empty() && record.fields.front().starts_with('#');
}

// The mode CHIRP gives a memory whose file has no Mode column.
constexpr const char* chirpDefaultMode = "FM";

// A value is its column's ordinary one when it is that text, or that number however written.
bool isOrdinary(std::string_view value, std::string_view ordinary) {
    // "5.00" equals an ordinary "5" because both parse as numbers. An empty ordinary value is no
    // number, so the texts are compared instead and even "0" counts as a setting.
    const auto number = parseDecimal(value);
    const auto expected = parseDecimal(ordinary);
    if (number && expected) return compare(*number, *expected) == 0;
    return lowerCase(trimmed(value)) == lowerCase(ordinary);
}

// Memory settings CHIRP keeps per row that the directory has no place for, with the value
// CHIRP gives a memory that does not set them (its own export writes it on every row).
struct ChirpSetting {
    // Matched against the header without regard to letter case.
    const char* column;
    const char* what;
    // An empty string means that a filled field is reported, whatever it holds.
    const char* ordinary;
};
constexpr ChirpSetting chirpSettings[] = {
    {"TStep", "tuning step", "5"},
    {"Skip", "scan skip", ""},
    {"Power", "power", ""},
    {"URCALL", "D-STAR call", ""},
    {"RPT1CALL", "D-STAR repeater", ""},
    {"RPT2CALL", "D-STAR gateway", ""},
    {"DVCODE", "D-STAR code", ""},
};
// Columns read into the entry or reported as notices, and those that mean something only
// beside one of them: the offset beside Duplex, the tone and code values beside Tone.
constexpr const char* chirpColumnsRead[] = {
    "Location",  "Name",     "Frequency",    "Duplex",     "Offset",    "Tone", "rToneFreq",
    "cToneFreq", "DtcsCode", "DtcsPolarity", "RxDtcsCode", "CrossMode", "Mode", "Comment",
};

// A column of the file whose values the directory drops, reported unless ordinary.
struct DroppedColumn {
    // The column's position in the header, used for the same position in each record.
    std::size_t index;
    std::string text;  // "tuning step (TStep" or "Bank"
    std::string ordinary;
};

// Worked out once from the header and then applied to the rows. A column is a known setting, one
// that is read or reported elsewhere, or an unknown one such as Bank, whose filled fields are
// reported too.
std::vector<DroppedColumn> droppedColumns(const CsvRecord& header) {
    std::vector<DroppedColumn> out;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string name = trimmed(header.fields[i]);
        const auto named = [&](const char* column) { return lowerCase(column) == lowerCase(name); };
        const auto* setting = std::find_if(std::begin(chirpSettings), std::end(chirpSettings),
                                           [&](const ChirpSetting& c) { return named(c.column); });
        // The bracket opened in the setting's text stays open so that reportDropped can put the
        // value inside it. A column with a blank heading matches neither branch and is passed
        // over.
        if (setting != std::end(chirpSettings))
            out.push_back({i, std::string(setting->what) + " (" + name, setting->ordinary});
        else if (!name.empty() &&
                 std::none_of(std::begin(chirpColumnsRead), std::end(chirpColumnsRead), named))
            out.push_back({i, "column " + quotedText(name), ""});
    }
    return out;
}

// "tuning step (TStep "12.50") not kept", and of its kind "tuning step (TStep) not kept".
void reportDropped(const CsvRecord& record, const std::vector<DroppedColumn>& columns,
                   std::vector<Notice>& unkept) {
    for (const DroppedColumn& c : columns) {
        const std::string value =
            c.index < record.fields.size() ? trimmed(record.fields[c.index]) : std::string();
        // This keeps CHIRP's own exports quiet: they fill in the default on each row, and a notice
        // for those would bury the settings that matter.
        if (isOrdinary(value, c.ordinary)) continue;
        // Text ending in a double quote came from an unknown column and has no bracket to close.
        // Bank with the value 3 gives: column "Bank" "3" not kept.
        const bool setting = c.text.back() != '"';
        unkept.push_back({record.line,
                          c.text + " " + quotedText(value) + (setting ? ")" : "") + " not kept",
                          c.text + (setting ? ")" : "") + " not kept"});
    }
}

// The Duplex, Tone and Comment of a row the directory keeps no part of.
void reportChirpExtras(int line, const std::string& duplex, const std::string& tone,
                       const std::string& comment, std::vector<Notice>& notices) {
    // The caller passes trimmed values, so an empty one means unset. The station itself is kept;
    // these notices only tell what it lost.
    if (!duplex.empty())
        notices.push_back({line, "transmit offset (Duplex " + quotedText(duplex) + ") not kept",
                           "transmit offset (Duplex) not kept"});
    if (!tone.empty())
        notices.push_back({line, "tone setting (Tone " + quotedText(tone) + ") not kept",
                           "tone setting (Tone) not kept"});
    if (!comment.empty())
        notices.push_back(
            {line, "comment " + quotedText(comment) + " not kept", "comment not kept"});
}

// Whether a record can be a memory at all; reported and skipped when not.
bool isWholeRow(const CsvRecord& record, const CsvRecord& header, std::vector<Notice>& notices) {
    // Checked before the field count, because an unclosed quote swallows the rest of the input and
    // leaves the count meaningless.
    if (record.unterminatedQuote) {
        notices.push_back(alike(record.line, "quoted field is never closed; row skipped"));
        return false;
    }
    // Extra fields are tolerated. A shorter row is refused even when name, frequency and mode are
    // present: 17 fields under an 18-column header are skipped.
    if (record.fields.size() >= header.fields.size()) return true;
    notices.push_back({record.line,
                       "the row has " + std::to_string(record.fields.size()) +
                           " fields where the header names " +
                           std::to_string(header.fields.size()) + "; row skipped",
                       "fewer fields than the header names; row skipped"});
    return false;
}

// The first line of `text` that is neither blank nor a comment (`#`), and its number.
std::pair<std::string_view, int> firstContentLine(std::string_view text) {
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack a line feed, in which case it runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        const std::string content = trimmed(line);
        // The returned view points into text and is the untrimmed line, valid as long as the
        // caller's buffer.
        if (!content.empty() && content.front() != '#') return {line, number};
    }
    // With no content the view is empty. checkSeparator finds nothing to object to in it, which
    // leaves importChirp to report the missing header.
    return {{}, 0};
}

const char* separatorWords(char separator) {
    switch (separator) {
        case ',':
            return "commas";
        case ';':
            return "semicolons";
        // The callers pass a comma, a semicolon or a tab, so what remains here is the tab.
        default:
            return "tabs";
    }
}

Import importChirp(std::string_view text) {
    // The mark has to go before firstContentLine looks at the text, or a # behind it would not be
    // seen as the start of a comment.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Done before parsing: a header separated by semicolons would parse as a single field, and the
    // error would then complain of a missing Frequency column instead of the separator.
    checkSeparator(firstContentLine(text).first, ',', "the header line",
                   "Location,Name,Frequency,...");
    const std::vector<CsvRecord> records = parseCsv(text);
    Import result;
    std::size_t r = 0;
    // Advances the shared index r, so after a call r is either at a real record or at the end;
    // callers must test for the end before using it.
    auto skipComments = [&] {
        while (r < records.size() && isChirpComment(records[r]))
            result.notices.push_back(alike(records[r++].line, "comment line not kept"));
    };
    skipComments();
    if (r == records.size()) throw FormatError("no header line");
    // A reference into records, which therefore must stay unchanged for the rest of the function.
    const CsvRecord& header = records[r++];
    // The first column of that name wins, with letter case and surrounding blanks ignored. Nothing
    // is returned for an absent column, and field below turns that into an empty text.
    auto column = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < header.fields.size(); ++i)
            if (lowerCase(trimmed(header.fields[i])) == lowerCase(name)) return i;
        return std::nullopt;
    };
    const auto frequencyColumn = column("Frequency");
    // Frequency is the one column an import cannot do without; an absent Name column leads to the
    // frequency being used as the name.
    if (!frequencyColumn) throw FormatError("the header line names no Frequency column");
    const auto modeColumn = column("Mode");
    if (!modeColumn)
        result.notices.push_back({header.line,
                                  "the header names no Mode column: every row takes CHIRP's "
                                  "default mode FM"});
    const auto nameColumn = column("Name");
    const auto duplexColumn = column("Duplex");
    const auto toneColumn = column("Tone");
    const auto commentColumn = column("Comment");
    const std::vector<DroppedColumn> dropped = droppedColumns(header);

    for (; r < records.size(); ++r) {
        skipComments();
        // The comments just skipped may have been the last records, so the loop condition alone
        // does not protect the access below.
        if (r == records.size()) break;
        const CsvRecord& record = records[r];
        auto field = [&](const std::optional<std::size_t>& index) -> std::string {
            if (!index || *index >= record.fields.size()) return {};
            return record.fields[*index];
        };
        if (!isWholeRow(record, header, result.notices)) continue;
        const std::string frequency = field(frequencyColumn);
        std::optional<Decimal> kilohertz;
        // Megahertz to kilohertz moves the point three places, so "14.074" becomes 14074 with no
        // rounding.
        if (const auto megahertz = parseDecimal(frequency)) kilohertz = megahertz->shifted(3);
        // The default applies only when the whole column is absent. An empty field in an existing
        // Mode column stays empty, and mappedStation skips the row.
        const std::string mode = modeColumn ? field(modeColumn) : chirpDefaultMode;
        const auto entry = mappedStation(record.line, field(nameColumn), kilohertz, frequency, mode,
                                         chirpModes, result.notices);
        if (!entry) continue;
        // Reached only for a row that is kept, so a skipped row is not also reported for its
        // offset, tone or comment.
        reportChirpExtras(record.line, trimmed(field(duplexColumn)), trimmed(field(toneColumn)),
                          trimmed(field(commentColumn)), result.notices);
        // These go to unkept rather than notices, which lets a caller treat dropped settings apart
        // from other reports.
        reportDropped(record, dropped, result.unkept);
        result.stations.push_back({record.line, *entry});
    }
    return result;
}

// ---- gqrx bookmarks ----

// The bookmark modulation each directory mode is exported as, with the filter gqrx gives that
// modulation by default: 100 to 2800 Hz beside the carrier for SSB.
struct Demodulator {
    const char* mode;
    const char* modulation;
    // Kept as text because the export writes it as it stands, while the import compares it as a
    // number.
    const char* bandwidthHz;
};
// Must cover the six directory modes, since demodulatorFor expects to find a row. RTTY shares
// modulation and bandwidth with USB, which is why its export comes with a notice.
constexpr Demodulator demodulators[] = {
    {"LSB", "LSB", "2700"}, {"USB", "USB", "2700"},  {"AM", "AM", "10000"},
    {"CW", "CW-U", "500"},  {"RTTY", "USB", "2700"}, {"FM", "Narrow FM", "10000"},
};
const Demodulator& demodulatorFor(std::string_view mode) {
    // The match is exact, so the mode must be in the directory's own spelling; mapped imports and
    // the mode check in exportRows provide that.
    const auto* d = std::find_if(std::begin(demodulators), std::end(demodulators),
                                 [&](const Demodulator& x) { return mode == x.mode; });
    assert(d != std::end(demodulators) && "only the six directory modes reach here");
    return *d;
}

// A bookmark's filter is kept only in the sense that the export writes the default one back.
void reportBandwidth(int line, std::string_view mode, const std::string& bandwidth,
                     std::vector<Notice>& unkept) {
    if (isOrdinary(bandwidth, demodulatorFor(mode).bandwidthHz)) return;
    // A numeric bandwidth is shown with its unit, as 3000 Hz; other text, including an empty
    // field, is shown in quotes.
    const std::string value =
        parseDecimal(bandwidth) ? trimmed(bandwidth) + " Hz" : quotedText(bandwidth);
    unkept.push_back({line, "bandwidth " + value + " not kept", "bandwidth not kept"});
}

// Narrower than parseDecimal: a sign, a point, an exponent or an empty text fails.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tags of a bookmark other than gqrx's own "Untagged", which stands for none.
std::vector<std::string> realTags(std::string_view field) {
    std::vector<std::string> tags;
    // Empty pieces, as from a doubled or trailing comma, are dropped along with the placeholder.
    for (std::string& tag : splitFields(field, ','))
        if (!tag.empty() && tag != "Untagged") tags.push_back(std::move(tag));
    return tags;
}

// One bookmark line of five fields: frequency in Hz; name; modulation; bandwidth; tags.
void importBookmark(int line, const std::vector<std::string>& fields, Import& result) {
    const std::string& frequency = fields[0];
    // Catches numbers such as "7040000.5" or "7.04e6", which deserve a clearer reason than "no
    // number". Empty and non-numeric texts pass on, and mappedStation words the notice for them.
    if (!frequency.empty() && !allDigits(frequency) && parseDecimal(frequency)) {
        result.notices.push_back({line,
                                  "frequency " + quotedText(frequency) +
                                      " is no whole number of hertz, which gqrx reads as 0; row "
                                      "skipped",
                                  "frequency no whole number of hertz; row skipped"});
        return;
    }
    std::optional<Decimal> kilohertz;
    // Digits alone always parse, so the result can be used directly: 7040500 Hz becomes 7040.5
    // kHz.
    if (allDigits(frequency)) kilohertz = parseDecimal(frequency)->shifted(-3);
    const auto entry =
        mappedStation(line, fields[1], kilohertz, frequency, fields[2], gqrxModes, result.notices);
    if (!entry) return;
    const std::vector<std::string> tags = realTags(fields[4]);
    if (!tags.empty()) {
        std::string list;
        for (const std::string& tag : tags) list += (list.empty() ? "" : ", ") + tag;
        result.notices.push_back(
            {line, (tags.size() == 1 ? "tag " : "tags ") + quotedText(list) + " not kept",
             "tags not kept"});
    }
    // Needs the mapped mode, since the ordinary bandwidth depends on it: 10000 is ordinary for AM
    // but reported for USB.
    reportBandwidth(line, entry->mode, fields[3], result.unkept);
    result.stations.push_back({line, *entry});
}

// gqrx reads tag lines up to the first blank line and bookmarks after it; a bookmark line has
// exactly five fields and a whole number of hertz.
Import importGqrx(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // The tag lines' own header comment shows the separator as well as a bookmark does.
    for (std::size_t pos = 0, number = 1; pos < text.size(); ++number) {
        // When no line feed is left, find gives the largest value of the type, and the minimum
        // turns that into the end of the text.
        std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (trimmed(line).empty()) continue;
        checkSeparator(line, ';', "line " + std::to_string(number),
                       "# Frequency ; Name ; Modulation ; Bandwidth ; Tags");
        // Only the first line that is not blank is tested; a wrong separator further down shows up
        // as a wrong field count.
        break;
    }
    Import result;
    // Goes from true to false once, at the first blank line, and never back.
    bool inTagBlock = true;
    // Remembers whether anything looked like this format, so that unrelated text raises an error
    // instead of giving an empty import.
    bool recognised = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        while (line.ends_with('\r')) line.remove_suffix(1);
        const std::string content = trimmed(line);
        if (inTagBlock) {
            if (content.empty()) {
                // A file that opens with a blank line has an empty tag block, and its bookmarks
                // are read from the next line on.
                inTagBlock = false;
                continue;
            }
            if (content.front() == '#') {
                recognised = true;
                continue;
            }
            // The number of fields is what tells the kinds of line apart: "Untagged ; #c0c0c0" has
            // two, a bookmark has five.
            const std::size_t fields = splitFields(content, ';').size();
            if (fields == 2) {
                recognised = true;  // a tag and its colour
            } else if (fields == 5) {
                recognised = true;
                result.notices.push_back(alike(lineNumber,
                                               "bookmark before the blank line that ends the tag "
                                               "lines, where gqrx does not read it; line skipped"));
            } else {
                result.notices.push_back({lineNumber,
                                          "neither a tag nor a bookmark line (" +
                                              std::to_string(fields) + " fields); line skipped",
                                          "neither a tag nor a bookmark line; line skipped"});
            }
            continue;
        }
        if (content.empty() || content.front() == '#') continue;
        const std::vector<std::string> fields = splitFields(content, ';');
        // A semicolon inside a name adds a field, so such a line has six and is skipped rather
        // than read with its columns shifted.
        if (fields.size() != 5) {
            result.notices.push_back({lineNumber,
                                      "not a bookmark line (" + std::to_string(fields.size()) +
                                          " fields instead of 5); line skipped",
                                      "not a bookmark line; line skipped"});
            continue;
        }
        // Set before the bookmark is examined, so a file whose bookmarks are all skipped still
        // returns its notices instead of failing as unrecognised.
        recognised = true;
        importBookmark(lineNumber, fields, result);
    }
    if (!recognised) throw FormatError("no tag or bookmark lines");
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
        notices.push_back(alike(n, "empty entry; not exported"));
        return std::nullopt;
    }
    if (trimmed(e.frequency).empty()) {
        notices.push_back(alike(n, "empty frequency; not exported"));
        return std::nullopt;
    }
    // For "14 074" the leading number is 14 while the controller reads 14074; as the two differ,
    // the entry is left out rather than exported on a wrong frequency.
    const auto leading = leadingDecimal(e.frequency);
    // The number must be the one the controller reads, which also passes blanks inside digits.
    if (!leading || std::strtod(leading->number.plainText().c_str(), nullptr) !=
                        console::textValue(e.frequency)) {
        notices.push_back(
            {n, "frequency " + quotedText(e.frequency) + " is no plain number; not exported",
             "frequency no plain number; not exported"});
        return std::nullopt;
    }
    // Zero is tested apart from the sign, because a zero need not be marked negative.
    if (leading->number.isZero() || leading->number.negative) {
        notices.push_back({n,
                           "frequency " + quotedText(e.frequency) + " is not above 0; not exported",
                           "frequency not above 0; not exported"});
        return std::nullopt;
    }
    // "7040 kHz" is exported as 7040, and the notice names the dropped "kHz".
    const std::string rest = trimmed(std::string_view(e.frequency).substr(leading->end));
    if (!rest.empty())
        notices.push_back({n, quotedText(rest) + " after the frequency number dropped",
                           "text after the frequency number dropped"});
    return leading->number;
}

bool isDirectoryMode(std::string_view mode) {
    return civ::modeCodeForText(mode).has_value();
}

// Row is called with the entry number, the entry, its exact kilohertz and the notice list, and
// returns the finished line with its line ending. Frequency and mode have passed their checks by
// then, so a row writer may rely on both.
template <class Row>
Export exportRows(const StationDirectory& directory, std::string head, Row row) {
    Export result{std::move(head), {}};
    // Entries count from 1, so index 0 is never read and the number in a notice is the number of
    // the entry.
    for (int n = 1; n <= directory.count; ++n) {
        const DirectoryEntry& e = directory.entries[static_cast<std::size_t>(n)];
        const auto kilohertz = exportedKilohertz(e, n, result.notices);
        if (!kilohertz) continue;
        if (!isDirectoryMode(e.mode)) {
            result.notices.push_back(
                alike(n, "mode " + quotedText(e.mode) +
                             " is not one of LSB USB AM CW RTTY FM; not exported"));
            continue;
        }
        result.text += row(n, e, *kilohertz, result.notices);
    }
    return result;
}

Notice wholeHertzNotice(int n, const FixedText& fixed, const std::string& unit) {
    return {n, "frequency rounded to whole hertz (" + fixed.text + unit + ")",
            "frequency rounded to whole hertz"};
}

Export exportChirp(const StationDirectory& directory) {
    return exportRows(
        directory, std::string(chirpHeader) + "\r\n",
        [](int n, const DirectoryEntry& e, const Decimal& kilohertz, std::vector<Notice>& notices) {
            // Six places of a megahertz are one hertz: 7040.5 kHz is written as 7.040500.
            const FixedText megahertz = fixedText(kilohertz.shifted(-3), 6);
            if (!megahertz.exact) notices.push_back(wholeHertzNotice(n, megahertz, " MHz"));
            // Location is the entry's own number, so entries left out leave gaps. The fixed values
            // are ordinary ones for columns the directory does not hold; their order follows
            // chirpHeader.
            return std::to_string(n) + "," + csvField(utf8FromCp437(e.name)) + "," +
                   megahertz.text + ",,0.000000,,88.5,88.5,023,NN," + e.mode + ",5.00,,,,,,\r\n";
        });
}

// Pads to `width` characters, as gqrx pads its columns.
std::string padRight(std::string text, std::size_t width) {
    // Counted in characters because the name is UTF-8 here, where an accented letter takes two
    // bytes and would otherwise narrow the column.
    const std::size_t characters = characterCount(text);
    if (characters < width) text.append(width - characters, ' ');
    return text;
}
std::string padLeft(std::string text, std::size_t width) {
    // Bytes will do here, since the texts padded are plain digits. Text wider than the column is
    // left whole.
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

Export exportGqrx(const StationDirectory& directory) {
    std::string head = "# Tag name          ;  color\n";
    // The second line feed makes the blank line that ends the tag block; without it the bookmarks
    // would be taken for tag lines and not read.
    head += "Untagged            ; #c0c0c0\n\n";
    head += "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n";
    return exportRows(
        directory, head,
        [](int n, const DirectoryEntry& e, const Decimal& kilohertz, std::vector<Notice>& notices) {
            const Demodulator& d = demodulatorFor(e.mode);
            if (e.mode == "RTTY")
                notices.push_back(alike(n, "RTTY has no bookmark modulation; exported as USB"));
            // Whole hertz, because a bookmark frequency is read as digits only: 14074.0005 kHz is
            // 14074000.5 Hz and becomes 14074001.
            const FixedText hertz = fixedText(kilohertz.shifted(3), 0);
            if (!hertz.exact) notices.push_back(wholeHertzNotice(n, hertz, " Hz"));
            std::string name = utf8FromCp437(e.name);
            if (name.find(';') != std::string::npos) {
                // A semicolon would split the name into two fields and make the line unreadable as
                // a bookmark.
                std::replace(name.begin(), name.end(), ';', ' ');
                notices.push_back(alike(n, "semicolon in the name replaced by a blank"));
            }
            return padLeft(hertz.text, 12) + "; " + padRight(name, 25) + "; " +
                   padRight(d.modulation, 20) + "; " + padLeft(d.bandwidthHz, 10) + "; Untagged\n";
        });
}

}  // namespace

// The names match in lower case only; anything else gives no format, for the caller to report.
std::optional<Format> formatNamed(std::string_view name) {
    if (name == "chirp") return Format::chirp;
    if (name == "gqrx") return Format::gqrx;
    return std::nullopt;
}

Import importStations(Format format, std::string_view text) {
    // What is not chirp is treated as gqrx, so a further format needs its own branch both here and
    // in exportStations.
    return format == Format::chirp ? importChirp(text) : importGqrx(text);
}

Export exportStations(Format format, const StationDirectory& directory) {
    return format == Format::chirp ? exportChirp(directory) : exportGqrx(directory);
}

Placement placeStations(const StationDirectory& base, const std::vector<ImportedStation>& stations,
                        LeftOut leftOut) {
    // Works on a copy, so base stays as it was and the caller decides whether to use the result.
    Placement result{base, {}, 0, 0};
    for (const ImportedStation& station : stations) {
        if (result.directory.count >= directory::capacity) {
            // Counted whether or not rows are reported singly, so the total is right for both
            // values of leftOut. The loop runs on to count the remaining stations.
            ++result.leftOut;
            if (leftOut == LeftOut::eachReported)
                result.notices.push_back(
                    alike(station.line, "the directory holds 500 entries; row skipped"));
            continue;
        }
        // The count is raised first, and its new value is the entry's index because entries start
        // at 1. With 479 entries before, the first station becomes 480 without a notice and the
        // second becomes 481 with one.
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

void checkSeparator(std::string_view line, char expected, std::string_view where,
                    std::string_view example) {
    // One occurrence of the expected separator is enough to accept the line; the number of columns
    // is not judged here.
    if (line.find(expected) != std::string_view::npos) return;
    // A line with none of the three characters passes in silence and is left to the reader.
    // "Location;Name;Frequency" where a comma is expected raises an error that ends in "saved with
    // semicolons?".
    for (char found : {',', ';', '\t'}) {
        if (found == expected || line.find(found) == std::string_view::npos) continue;
        throw FormatError(std::string(where) + "'s columns are not separated by " +
                          separatorWords(expected) + " (" + std::string(example) +
                          "); saved with " + separatorWords(found) + "?");
    }
}

}  // namespace dirtool
