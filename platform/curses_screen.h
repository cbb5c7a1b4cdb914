// The screen on the user's terminal through ncursesw: page 0 at the top-left 80 x 25 cells,
// cp437 glyphs, PC colours, the border around it; only changed cells are drawn.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/devices.h"

namespace platform {

// The notice shown instead of the screen on a terminal smaller than 80 x 25.
inline constexpr const char* tooSmallNotice =
    "rigdx needs at least 80 x 25: please enlarge the window, or press Ctrl-C to quit";
// The key that ends the program while the notice shows, as E then Y does.
inline constexpr char quitWhileTooSmallKey = 3;

// A PC attribute byte taken apart: foreground 0-15, background 0-7, blink.
struct PcAttribute {
    int foreground = 7;
    int background = 0;
    bool blink = false;
};
constexpr PcAttribute splitAttribute(std::uint8_t attribute) {
    return {attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}
// The curses colour number of a PC palette colour 0-7 (PC: blue is 1, curses: red is 1).
int cursesColor(int pcColor);

// Needs curses started (TerminalGuard). Installs a SIGWINCH handler that writes to a pipe;
// whoever owns the event loop watches resizeFd() and calls onResize().
class CursesScreen : public console::Screen {
  public:
    CursesScreen();
    ~CursesScreen() override;
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    void present(const console::ConsoleState& state) override;
    int resizeFd() const { return resizePipe_[0]; }
    // The terminal is smaller than the screen now (it shows, or is about to show, the notice).
    bool tooSmall() const;
    // Takes the new terminal size and redraws everything.
    void onResize();
    // Bytes for the terminal from another thread (the speaker's bell); written after the next
    // update, never in the middle of one.
    void queueTerminalBytes(std::string_view bytes);

  private:
    void render();
    void drawCell(int row, int column, std::uint8_t ch, std::uint8_t attribute);
    void paintBorder();
    void showNotice();
    short pairFor(int foreground, int background);

    void writeQueuedBytes();

    std::mutex queueMutex_;
    std::string queued_;
    std::array<int, 2> resizePipe_{-1, -1};
    console::Page page_{};     // what page 0 held at the last present
    console::Page drawn_{};    // what is on the terminal now
    bool drawnValid_ = false;  // false: everything must be drawn again
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    int border_ = 0;
    int drawnBorder_ = -1;
    bool tooSmall_ = false;
    bool utf8_ = true;  // false: one byte a cell, lines from the alternate character set
    std::array<short, 256> pairs_{};  // curses pair per (foreground, background), 0 = none yet
    short nextPair_ = 1;
};

}  // namespace platform
