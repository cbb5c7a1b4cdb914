// The console model: pages, cursor with pending wrap, scrolling window, text output, line
// input, tones, clock texts.
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "console/failure.h"

namespace console {
namespace {

// Every page starts as a blank text screen, light grey on black.
ConsoleState initialState() {
    ConsoleState s;
    for (Page& page : s.pages)
        for (std::size_t i = 0; i < page.size(); i += 2) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
    return s;
}

ConsoleState theState = initialState();

// Packs the current colours into one cell attribute: foreground in bits 0-3, background in bits
// 4-6, and bit 7 set for foregrounds 16-31. Foreground 23 on background 1 gives 7 | 0x10 | 0x80 =
// 0x97. A background of 8-15 loses its top bit, so 9 is stored as 1.
int attribute() {
    const ConsoleState& s = theState;
    int attr = (s.foreground & 0x0F) | ((s.background & 0x07) << 4);
    if (s.foreground >= 16) attr |= 0x80;
    return attr;
}

// Byte position of a cell's character, with its attribute in the next byte. Row 2, column 1 is
// 160; row 25, column 80 is 3998, so the 96 bytes after the last cell are not reached. Callers
// must pass 1-based values in range, since nothing is checked here.
std::size_t offset(int row, int column) {
    return 160 * static_cast<std::size_t>(row - 1) + 2 * static_cast<std::size_t>(column - 1);
}

void fillRow(int row) {
    Page& page = theState.pages[0];
    for (int c = 1; c <= columns; ++c) {
        page[offset(row, c)] = ' ';
        page[offset(row, c) + 1] = static_cast<std::uint8_t>(attribute());
    }
}

void scrollWindow() {
    Page& page = theState.pages[0];
    // Copies from the top down, so each row is read before it is overwritten. In a one-row window
    // the loop does not run and the row is just blanked.
    for (int r = theState.windowTop; r < theState.windowBottom; ++r)
        std::copy_n(page.begin() + static_cast<long>(offset(r + 1, 1)), 160,
                    page.begin() + static_cast<long>(offset(r, 1)));
    fillRow(theState.windowBottom);
}

// Column 1 of the next row, scrolling the window when the cursor is on its bottom row.
void newRow() {
    ConsoleState& s = theState;
    s.pendingWrap = false;
    s.column = 1;
    // Only the window's bottom row scrolls. On row 25 below a shorter window the cursor merely
    // returns to column 1, so writing there leaves the window's text in place.
    if (s.row == s.windowBottom)
        scrollWindow();
    else if (s.row < rows)
        ++s.row;
}

void writeChar(std::uint8_t c) {
    ConsoleState& s = theState;
    if (s.pendingWrap) newRow();
    Page& page = s.pages[0];
    page[offset(s.row, s.column)] = c;
    page[offset(s.row, s.column) + 1] = static_cast<std::uint8_t>(attribute());
    // A character in column 80 leaves the cursor there, and the move to the next row waits for the
    // next output. This lets the last cell of the window be filled without scrolling it.
    if (s.column == columns)
        s.pendingWrap = true;
    else
        ++s.column;
}

// "Begin a new row" unless the cursor already stands at the start of one.
void freshRow() {
    if (theState.pendingWrap || theState.column != 1) newRow();
}

// Steps back over one echoed character and blanks it. With a wrap pending, that character is under
// the cursor in column 80, so the cursor stays put. From column 1 it goes back to column 80 of the
// row above, but not past the window's top, where nothing is erased.
void eraseLastEchoed() {
    ConsoleState& s = theState;
    if (s.pendingWrap) {
        s.pendingWrap = false;
    } else if (s.column > 1) {
        --s.column;
    } else if (s.row > s.windowTop) {
        --s.row;
        s.column = columns;
    } else {
        return;
    }
    s.pages[0][offset(s.row, s.column)] = ' ';
}

// The typed answer, echoed from the cursor on, up to Enter, or up to one of `leaveKeys`,
// which it puts in `leftWith`.
// `hint`, when given, runs once at the monotonic moment `hintAt` if no key has come by then.
std::string typeAnswer(std::string_view leaveKeys = {}, char* leftWith = nullptr,
                       const std::function<void()>* hint = nullptr, double hintAt = never) {
    std::string answer;
    for (;;) {
        std::string key = readKey();
        if (key.empty()) {
            if (hint && *hint && monotonicSeconds() >= hintAt) {
                (*hint)();
                // Dropping the pointer makes the hint run once. The loop then looks for a key
                // again before sleeping.
                hint = nullptr;
                continue;
            }
            // While a hint is pending, the sleep must end at its moment, or it would not run until
            // some input arrived.
            if (hint && *hint)
                idle(hintAt);
            else
                idle();
            continue;
        }
        // Any key cancels the hint, even an extended key that is otherwise ignored.
        hint = nullptr;
        if (key.size() != 1) continue;  // extended keys do nothing here
        auto c = static_cast<std::uint8_t>(key[0]);
        // Tested before Enter and Backspace, so a leave key takes precedence over its editing
        // meaning. What was typed so far is dropped.
        if (leftWith && leaveKeys.find(key[0]) != std::string_view::npos) {
            *leftWith = key[0];
            return {};
        }
        if (c == 13) return answer;
        if (c == 8 || c == 127) {
            // With nothing typed, Backspace must not erase, or it would eat into the prompt.
            if (!answer.empty()) {
                answer.pop_back();
                eraseLastEchoed();
            }
        } else if (c >= 32 && answer.size() < static_cast<std::size_t>(longestAnswer)) {
            answer += static_cast<char>(c);
            writeChar(c);
        }
    }
}

bool onlyBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

template <class Parse>
ParsedAnswer askUntilWellFormed(std::string_view prompt, bool questionMark, bool keepLine,
                                Parse parse) {
    for (;;) {
        writeText(prompt);
        if (questionMark) writeText("? ");
        std::string answer = typeAnswer();
        if (!keepLine) newRow();
        ParsedAnswer parsed = parse(answer);
        if (parsed.ok) return parsed;
        // Needed when the answer's line was kept: the message then starts on its own row. After a
        // newRow the cursor is already in column 1 and this does nothing.
        freshRow();
        writeText("Redo from start");
        newRow();
    }
}

}  // namespace

ConsoleState& state() {
    return theState;
}

// The idle hook is held outside the state and survives this; the queued tone end time goes back to
// 0.
void resetConsole() {
    theState = initialState();
}

// A page number out of range throws std::out_of_range, while row and column must already be valid.
std::uint8_t cellChar(int page, int row, int column) {
    return theState.pages.at(static_cast<std::size_t>(page))[offset(row, column)];
}

std::uint8_t cellAttr(int page, int row, int column) {
    return theState.pages.at(static_cast<std::size_t>(page))[offset(row, column) + 1];
}

std::string rowText(int row) {
    std::string text;
    for (int c = 1; c <= columns; ++c) text += static_cast<char>(cellChar(0, row, c));
    return text;
}

void setTextMode() {
    // 80 x 25 colour text; page 0 is the visible page. Nothing else to select here.
    theState.pendingWrap = false;
}

void setWindow(int top, int bottom) {
    // Checked before anything is stored, so a refused window leaves the old one and its cursor
    // intact.
    if (top < 1 || bottom > rows || top > bottom) raise(Condition::illegalFunctionCall);
    theState.windowTop = top;
    theState.windowBottom = bottom;
    theState.row = top;
    theState.column = 1;
    theState.pendingWrap = false;
}

void resetWindow() {
    setWindow(1, rows);
}

void clearWindow() {
    for (int r = theState.windowTop; r <= theState.windowBottom; ++r) fillRow(r);
    theState.row = theState.windowTop;
    theState.column = 1;
    theState.pendingWrap = false;
}

void moveCursor(int row, int column) {
    // Row 25 is accepted even when the window ends above it, so a bottom line can be written
    // outside the scrolling area.
    const bool rowOk = (row >= theState.windowTop && row <= theState.windowBottom) || row == rows;
    if (!rowOk || column < 1 || column > columns) raise(Condition::illegalFunctionCall);
    theState.row = row;
    theState.column = column;
    theState.pendingWrap = false;
}

void setColors(int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
        raise(Condition::illegalFunctionCall);
    theState.foreground = foreground;
    theState.background = background;
}

void setColors(int foreground, int background, int border) {
    // The border is checked first and stored last, so a bad value among the three changes none of
    // them.
    if (border < 0 || border > 15) raise(Condition::illegalFunctionCall);
    setColors(foreground, background);
    theState.border = border;
}

void copyPage(int from, int to) {
    if (from < 0 || from >= pageCount || to < 0 || to >= pageCount)
        raise(Condition::illegalFunctionCall);
    theState.pages[static_cast<std::size_t>(to)] = theState.pages[static_cast<std::size_t>(from)];
}

void loadScreenImage(const std::string& fileName, int page) {
    // Page 0, the visible one, is refused; an image reaches it through copyPage.
    if (page < 1 || page >= pageCount) raise(Condition::illegalFunctionCall);
    // The whole read and check is one operation, so a retry after recovery reads the file afresh.
    attempt([&] {
        std::vector<std::uint8_t> bytes = devices().files->readFile(fileName, screenImageFileLimit);
        if (bytes.size() < 7) raise(Condition::inputPastEnd, fileName);
        // Image length, low byte first: bytes 0xA0 and 0x0F give 160 + 15 * 256 = 4000.
        const std::size_t n = bytes[5] | (static_cast<std::size_t>(bytes[6]) << 8);
        // Not an image of one page: the same answer the loader of the format always gave.
        if (n > static_cast<std::size_t>(pageBytes)) raise(Condition::badFileMode, fileName);
        if (bytes.size() < 7 + n) raise(Condition::inputPastEnd, fileName);
        // Reached only after every check, so a failed load leaves the page as it was. An image
        // shorter than a page leaves the remaining bytes unchanged.
        std::copy_n(bytes.begin() + 7, n, theState.pages[static_cast<std::size_t>(page)].begin());
    });
}

void writeText(std::string_view text) {
    for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void writeLine(std::string_view text) {
    writeText(text);
    newRow();
}

void writeNumber(float value) {
    const std::string text = numberText(value) + " ";
    // A pending wrap counts as column 81, so the number moves to a new row. The text " 5 " takes
    // three cells: from column 78 it ends at 80 and fits, from 79 it would end at 81 and moves. In
    // column 1 it is written regardless of length.
    const int next = theState.pendingWrap ? columns + 1 : theState.column;
    if (next != 1 && next + static_cast<int>(text.size()) - 1 > columns) newRow();
    writeText(text);
}

void writeNumberLine(float value) {
    writeNumber(value);
    newRow();
}

// Moves by writing blanks in the current colours, overwriting what is there. From column 5,
// tabTo(10) writes five blanks; from column 15 it starts a new row and writes nine.
void tabTo(int column) {
    if (theState.pendingWrap) newRow();
    const int c = theState.column;
    if (c <= column) {
        for (int i = c; i < column; ++i) writeChar(' ');
    } else {
        newRow();
        for (int i = 1; i < column; ++i) writeChar(' ');
    }
}

// Carries out a pending wrap first, which may scroll the window, so the row returned is where the
// next character will land.
int cursorRow() {
    if (theState.pendingWrap) newRow();
    return theState.row;
}

std::string readKey() {
    return devices().keyboard->readKey();
}

// A quoted answer keeps its commas and inner blanks, and only blanks may follow the closing quote;
// without a closing quote the rest of the line is taken. An unquoted answer is trimmed and must
// hold no comma: "a,b" typed without quotes yields a with ok false. An empty answer is accepted as
// empty text.
ParsedAnswer parseTextAnswer(std::string_view answer) {
    ParsedAnswer result;
    std::size_t i = 0;
    while (i < answer.size() && (answer[i] == ' ' || answer[i] == '\t')) ++i;
    if (i < answer.size() && answer[i] == '"') {
        const std::size_t close = answer.find('"', i + 1);
        if (close == std::string_view::npos) {
            result.text = std::string(answer.substr(i + 1));
            result.ok = true;
        } else {
            result.text = std::string(answer.substr(i + 1, close - i - 1));
            result.ok = onlyBlanks(answer.substr(close + 1));
        }
        return result;
    }
    const std::size_t comma = answer.find(',', i);
    std::string text(answer.substr(i, comma == std::string_view::npos ? answer.npos : comma - i));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    result.text = text;
    result.ok = comma == std::string_view::npos;
    return result;
}

ParsedAnswer parseNumberAnswer(std::string_view answer) {
    ParsedAnswer result;
    // A blank answer counts as 0 and is well formed, so callers that must tell it from a typed 0
    // need the text from readNumberAnswer.
    if (onlyBlanks(answer)) {
        result.ok = true;
        return result;
    }
    const ScannedNumber scanned = scanNumber(answer);
    // Only blanks may follow the number: "12 x" scans as 12 but is refused because of the x.
    result.ok = scanned.found && onlyBlanks(answer.substr(scanned.end));
    result.number = scanned.value;
    return result;
}

std::string readLine(std::string_view prompt, bool questionMark, bool keepLine) {
    return askUntilWellFormed(prompt, questionMark, keepLine, parseTextAnswer).text;
}

LineAnswer readLineOrLeave(std::string_view prompt, bool questionMark, bool keepLine,
                           std::string_view leaveKeys, double hintAfterSeconds,
                           const std::function<void()>& hint) {
    const std::function<void()>* pending = hint ? &hint : nullptr;
    const double hintAt = monotonicSeconds() + hintAfterSeconds;
    for (;;) {
        writeText(prompt);
        if (questionMark) writeText("? ");
        LineAnswer answer;
        const std::string typed = typeAnswer(leaveKeys, &answer.leftWith, pending, hintAt);
        // The hint belongs to the first prompt only; a repeated prompt after a malformed answer
        // runs without it.
        pending = nullptr;
        if (!keepLine) newRow();
        // Tested before parsing, because the empty text that comes with a leave key would
        // otherwise pass as a valid empty answer.
        if (answer.leftWith != 0) return answer;
        const ParsedAnswer parsed = parseTextAnswer(typed);
        if (parsed.ok) {
            answer.text = parsed.text;
            return answer;
        }
        freshRow();
        writeText("Redo from start");
        newRow();
    }
}

float readNumber(std::string_view prompt, bool questionMark, bool keepLine) {
    return static_cast<float>(
        askUntilWellFormed(prompt, questionMark, keepLine, parseNumberAnswer).number);
}

ParsedAnswer readNumberAnswer(std::string_view prompt, bool questionMark, bool keepLine) {
    return askUntilWellFormed(prompt, questionMark, keepLine, [](std::string_view answer) {
        ParsedAnswer parsed = parseNumberAnswer(answer);
        parsed.text = answer;
        return parsed;
    });
}

void tone(int frequencyHz, double ticks) {
    if (ticks < 0) raise(Condition::illegalFunctionCall);
    const double now = monotonicSeconds();
    // Tones queue behind one another. Two 5-tick tones requested together last 5 / 18.2, about
    // 0.27 seconds each, and the second is played with that delay. The end time advances even
    // without a speaker.
    const double start = std::max(now, theState.toneEndsAt);
    const double length = ticks / ticksPerSecond;
    theState.toneEndsAt = start + length;
    if (devices().speaker) devices().speaker->play(frequencyHz, length, start - now);
}

// Falls back to 0 at midnight, so intervals that may cross it need monotonicSeconds instead.
float secondsSinceMidnight() {
    const LocalTime t = devices().clock->localTime();
    return static_cast<float>(t.hour * 3600 + t.minute * 60 + t.second) +
           static_cast<float>(t.hundredths) / 100.0f;
}

double monotonicSeconds() {
    return devices().clock->monotonicSeconds();
}

std::string dateText() {
    const LocalTime t = devices().clock->localTime();
    char buffer[32];
    // The remainders bound the width of each field, keeping the text well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month % 100, t.day % 100,
                  t.year % 10000);
    return buffer;
}

std::string timeText() {
    const LocalTime t = devices().clock->localTime();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour % 100, t.minute % 100,
                  t.second % 100);
    return buffer;
}

namespace {
IdleHook idleHook = nullptr;
}  // namespace

void setIdleHook(IdleHook hook) {
    idleHook = hook;
}

void idle(double deadline) {
    // The hook runs before the screen is shown, so anything it writes appears before the sleep,
    // and its returned deadline replaces the caller's. The wait can therefore end early, and
    // callers must check their own condition again.
    if (idleHook) deadline = idleHook(deadline);
    if (devices().screen) devices().screen->present(theState);
    devices().clock->waitUntil(deadline);
}

}  // namespace console
