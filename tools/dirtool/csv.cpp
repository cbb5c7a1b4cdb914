// Reading and writing comma-separated records.
#include "tools/dirtool/csv.h"

namespace dirtool {

// One pass over the text with `i` as the sole position. Quoted fields are consumed whole by an
// inner loop, so commas and line breaks inside them never reach the separator checks below.
std::vector<CsvRecord> parseCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    int line = 1;
    std::size_t i = 0;
    bool recordStarted = false;

    // Adds the field still open, so a record has one field more than it has separating commas. A
    // lone empty field is a blank line and is dropped, unless an unclosed quote must be reported.
    auto endRecord = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        const bool blank = record.fields.size() == 1 && record.fields[0].empty();
        if (!blank || record.unterminatedQuote) records.push_back(std::move(record));
        record = CsvRecord{};
        recordStarted = false;
    };
    // CR LF counts as one break, which keeps the line numbers right.
    auto lineBreakAt = [&](std::size_t at) -> std::size_t {  // its length, 0 if none
        if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        return text[at] == '\n' ? 1 : 0;
    };

    while (i < text.size()) {
        // Noted before any break inside quotes raises `line`, so the record keeps its starting
        // line.
        if (!recordStarted) {
            record.line = line;
            recordStarted = true;
        }
        const char c = text[i];
        // A quote opens a field only when nothing but blanks precedes it. In 5" whip it stays an
        // ordinary character.
        if (c == '"' && field.find_first_not_of(" \t") == std::string::npos) {
            // A quoted field; blanks before its opening quote are dropped.
            field.clear();
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (const std::size_t n = lineBreakAt(i)) {
                    field += '\n';
                    i += n;
                    ++line;
                    continue;
                }
                field += text[i++];
            }
            if (!closed) record.unterminatedQuote = true;
            // Anything between the closing quote and the next separator stays with the field.
            while (i < text.size() && text[i] != ',' && lineBreakAt(i) == 0) field += text[i++];
            continue;
        }
        if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            ++i;
            continue;
        }
        if (const std::size_t n = lineBreakAt(i)) {
            i += n;
            endRecord();
            ++line;
            continue;
        }
        field += c;
        ++i;
    }
    // For a last record without a line break. After a final break nothing is started, so no extra
    // record appears.
    if (recordStarted) endRecord();
    return records;
}

std::string csvField(std::string_view text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        // With the outer quotes, say "hi" becomes "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace dirtool
