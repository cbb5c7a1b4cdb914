// The text console: three 4096-byte video pages, a cursor with pending wrap, the scrolling
// window, colours, line input, tones, the clock and the number texts. A pure model; it reaches
// the machine only through the Devices record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/devices.h"

namespace console {

constexpr int rows = 25;
constexpr int columns = 80;
constexpr int pageBytes = 4096;
// The longest screen image file read: the 7-byte header and one page.
constexpr std::size_t screenImageFileLimit = 7 + pageBytes;
constexpr int pageCount = 3;
constexpr int longestAnswer = 255;

using Page = std::array<std::uint8_t, pageBytes>;

struct ConsoleState {
    std::array<Page, pageCount> pages{};
    int row = 1;
    int column = 1;
    bool pendingWrap = false;
    int windowTop = 1;
    int windowBottom = rows;
    int foreground = 7;
    int background = 0;
    int border = 0;
    double toneEndsAt = 0;  // monotonic time the last queued tone ends
};

ConsoleState& state();
// Back to the state at program entry: blank pages, window 1-25, 7 on 0, cursor home.
void resetConsole();

// Cell access on a page (1-based row and column).
std::uint8_t cellChar(int page, int row, int column);
std::uint8_t cellAttr(int page, int row, int column);
// The characters of one row of page 0 as a text (for tests and tools).
std::string rowText(int row);

// Screen and pages.
void setTextMode();
void setWindow(int top, int bottom);
void resetWindow();
void clearWindow();
void moveCursor(int row, int column);
void setColors(int foreground, int background);
void setColors(int foreground, int background, int border);
void copyPage(int from, int to);
void loadScreenImage(const std::string& fileName, int page);

// Text output to page 0 at the cursor.
void writeText(std::string_view text);
void writeLine(std::string_view text);
void writeNumber(float value);
void writeNumberLine(float value);
void tabTo(int column);
int cursorRow();

// Keyboard.
std::string readKey();
std::string readLine(std::string_view prompt, bool questionMark, bool keepLine);
float readNumber(std::string_view prompt, bool questionMark, bool keepLine);
// readLine that also ends when one of `leaveKeys` (Esc, Ctrl-C) is typed: `leftWith` is that
// key and `text` is empty. A leave key ends the line where it stands, so the answer is not
// taken apart and nothing more is echoed. `hint`, when given, runs once when no key has come
// `hintAfterSeconds` after the prompt; it must leave the cursor where it found it.
struct LineAnswer {
    std::string text;
    char leftWith = 0;
};
LineAnswer readLineOrLeave(std::string_view prompt, bool questionMark, bool keepLine,
                           std::string_view leaveKeys, double hintAfterSeconds = 0,
                           const std::function<void()>& hint = {});

// How a typed answer is taken apart; nullopt-like `ok == false` means "Redo from start".
struct ParsedAnswer {
    bool ok = false;
    std::string text;
    double number = 0;
};
ParsedAnswer parseTextAnswer(std::string_view answer);
ParsedAnswer parseNumberAnswer(std::string_view answer);
// readNumber with the answer's text as typed beside its value.
ParsedAnswer readNumberAnswer(std::string_view prompt, bool questionMark, bool keepLine);

// Speaker, clock and calendar.
void tone(int frequencyHz, double ticks);
constexpr double ticksPerSecond = 18.2;
float secondsSinceMidnight();
double monotonicSeconds();
std::string dateText();
std::string timeText();

// Shows the screen and sleeps until input arrives or the monotonic deadline passes.
void idle(double deadline = never);
// Work that must run at every wait whatever is on screen (the transmit safety tick): called
// before each sleep, it gives the deadline, brought nearer when it must run again sooner.
using IdleHook = double (*)(double deadline);
void setIdleHook(IdleHook hook);

// Text conversions.
std::string upperCase(std::string_view text);
std::string numberText(float value);
std::string numberText(double value);
double textValue(std::string_view text);

// The longest leading decimal number of `text` from `pos`, as textValue reads it; `end` is
// the position after it (or `pos` when there is none).
struct ScannedNumber {
    bool found = false;
    double value = 0;
    std::size_t end = 0;
};
ScannedNumber scanNumber(std::string_view text, std::size_t pos = 0);

}  // namespace console
