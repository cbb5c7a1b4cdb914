// Comma-separated records as spreadsheet programs and radio programmers write them: quoted
// fields may hold commas, doubled quotes and line breaks; each record keeps its line number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dirtool {

struct CsvRecord {
    int line = 0;  // the line the record starts on, 1 for the first
    std::vector<std::string> fields;
    bool unterminatedQuote = false;  // a quoted field ran to the end of the input
};

// Every record of `text`; blank lines yield no record. A leading UTF-8 byte order mark is skipped.
std::vector<CsvRecord> parseCsv(std::string_view text);

// One field for writing: quoted, with its quotes doubled, when it holds a comma, a quote, a
// line break or blanks at either end.
std::string csvField(std::string_view text);

}  // namespace dirtool
