// The directory's in-memory store and its file: the byte layout written by saveDirectory, the
// item reading rules of loadDirectory, and the two operations that run them through the files.
#include "directory/store.h"

#include <cmath>

#include "console/console.h"
#include "console/failure.h"

namespace directory {
namespace {

StationDirectory theDirectory;

using console::Condition;

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t';
}
bool isLineBreak(std::uint8_t c) {
    return c == '\r' || c == '\n';
}

// The line of the file a byte stands on, counted from 1 (CR LF, a lone CR or LF end a line).
int lineAt(std::span<const std::uint8_t> bytes, std::size_t pos) {
    int line = 1;
    for (std::size_t i = 0; i < pos && i < bytes.size(); ++i)
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    return line;
}

// Reads the file as a run of items. An item ends at a comma or a line end (CR LF, or a lone
// CR or LF). Line breaks are skipped before an item only when the item before it ended a
// line; after a comma a line end closes an empty item, which is how ",," lines read back.
class ItemReader {
  public:
    explicit ItemReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    int readCount() {
        while (more() && (isBlank(peek()) || isLineBreak(peek()))) ++pos_;
        if (!more()) fileFault(Condition::inputPastEnd);
        const std::size_t start = pos_;
        while (more() && !isBlank(peek()) && !isLineBreak(peek()) && peek() != ',') ++pos_;
        const std::string_view item(reinterpret_cast<const char*>(bytes_.data()) + start,
                                    pos_ - start);
        const console::ScannedNumber number = console::scanNumber(item);
        if (!number.found || number.end != item.size()) fileFault(Condition::badFileMode);
        const double value = number.value;
        if (!(value >= 0 && value <= capacity) || value != std::floor(value))
            fileFault(Condition::subscriptOutOfRange);
        while (more() && isBlank(peek())) ++pos_;
        endItem();
        return static_cast<int>(value);
    }

    std::string readText() {
        while (more() && (isBlank(peek()) || (!afterComma_ && isLineBreak(peek())))) ++pos_;
        if (!more()) {
            if (!afterComma_) fileFault(Condition::inputPastEnd);
            afterComma_ = false;  // a comma just before the end promised one empty item
            return {};
        }
        std::string text;
        if (peek() == '"') {
            ++pos_;
            while (more() && peek() != '"') text += static_cast<char>(bytes_[pos_++]);
            if (more()) ++pos_;
            // Whatever stands between the closing quote and the item's end is dropped.
            while (more() && peek() != ',' && !isLineBreak(peek())) ++pos_;
        } else {
            while (more() && peek() != ',' && !isLineBreak(peek()))
                text += static_cast<char>(bytes_[pos_++]);
            while (!text.empty() && isBlank(static_cast<std::uint8_t>(text.back())))
                text.pop_back();
        }
        endItem();
        return text;
    }

  private:
    bool more() const { return pos_ < bytes_.size(); }
    // The condition, with the line it was met on.
    [[noreturn]] void fileFault(Condition condition) const {
        const char* on = condition == Condition::inputPastEnd ? " at line " : " on line ";
        console::raise(condition, directoryFileName,
                       std::string(console::conditionWords(condition)) + on +
                           std::to_string(lineAt(bytes_, pos_)));
    }
    std::uint8_t peek() const { return bytes_[pos_]; }

    void endItem() {
        afterComma_ = false;
        if (!more()) return;
        if (peek() == ',') {
            ++pos_;
            afterComma_ = true;
        } else if (peek() == '\r') {
            ++pos_;
            if (more() && peek() == '\n') ++pos_;
        } else if (peek() == '\n') {
            ++pos_;
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool afterComma_ = false;
};

void appendItem(std::vector<std::uint8_t>& out, const std::string& text) {
    // The editor stores only plain texts; a text read from a quoted item of a hand-written
    // file keeps its quotes, so that a comma in it does not split the entry. Such a text never
    // holds a double quote itself: a quoted item ends at the first one.
    const bool quoted = !fitsPlainItem(text);
    if (quoted) out.push_back('"');
    out.insert(out.end(), text.begin(), text.end());
    if (quoted) out.push_back('"');
}

void appendLineEnd(std::vector<std::uint8_t>& out) {
    out.push_back('\r');
    out.push_back('\n');
}

}  // namespace

StationDirectory& stationDirectory() {
    return theDirectory;
}

void resetDirectory() {
    theDirectory = StationDirectory{};
}

DirectoryEntry& entry(int n) {
    if (n < 1 || n > capacity) console::raise(Condition::subscriptOutOfRange);
    return theDirectory.entries[static_cast<std::size_t>(n)];
}

int wholeNumber(double typed) {
    const double rounded = std::nearbyint(typed);  // the default rounding: a half to even
    if (!(rounded > -1e9 && rounded < 1e9)) return rounded > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(rounded);
}

bool fitsPlainItem(std::string_view text) {
    if (text.find_first_of(",\r\n") != std::string_view::npos) return false;
    if (text.empty()) return true;
    const char first = text.front();
    const char last = text.back();
    return first != ' ' && first != '\t' && first != '"' && last != ' ' && last != '\t';
}

std::vector<std::uint8_t> directoryFileBytes(const StationDirectory& directory) {
    std::vector<std::uint8_t> out;
    const std::string countLine = console::numberText(static_cast<float>(directory.count)) + " ";
    out.insert(out.end(), countLine.begin(), countLine.end());
    appendLineEnd(out);
    for (int n = 1; n <= directory.count; ++n) {
        const DirectoryEntry& e = directory.entries[static_cast<std::size_t>(n)];
        appendItem(out, e.name);
        out.push_back(',');
        appendItem(out, e.frequency);
        out.push_back(',');
        appendItem(out, e.mode);
        appendLineEnd(out);
    }
    return out;
}

StationDirectory parseDirectoryFile(std::span<const std::uint8_t> bytes) {
    StationDirectory directory;
    ItemReader reader(bytes);
    directory.count = reader.readCount();
    for (int n = 1; n <= directory.count; ++n) {
        DirectoryEntry& e = directory.entries[static_cast<std::size_t>(n)];
        e.name = reader.readText();
        e.frequency = reader.readText();
        e.mode = reader.readText();
    }
    return directory;
}

void loadDirectory() {
    console::clearWindow();
    theDirectory.modified = false;
    console::moveCursor(25, 24);
    console::writeText("Loading ** STATION DIRECTORY **");
    // The store changes only once the whole file has been read and taken apart.
    StationDirectory loaded = console::attempt([] {
        const std::vector<std::uint8_t> bytes =
            console::devices().files->readFile(directoryFileName, directoryFileLimit);
        return parseDirectoryFile(bytes);
    });
    theDirectory = std::move(loaded);
}

void saveDirectory() {
    console::clearWindow();
    if (!theDirectory.modified) return;
    console::setColors(7, 0, 0);
    const std::vector<std::uint8_t> bytes = directoryFileBytes(theDirectory);
    // Each attempt shows the message again, since recovery clears the screen for its prompt.
    console::attempt([&] {
        console::clearWindow();
        console::moveCursor(25, 24);
        console::writeText("Saving ** STATION DIRECTORY **");
        console::devices().files->writeFile(directoryFileName, bytes);
    });
    theDirectory.modified = false;
}

}  // namespace directory
