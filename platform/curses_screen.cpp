// Drawing page 0 with ncursesw: a shadow copy of what the terminal shows, so each present()
// sends only changed cells and ends in one doupdate(); resizes arrive through a self-pipe.
#include "platform/curses_screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/cp437.h"
#include "console/failure.h"

namespace platform {
namespace {

// The write end of the resize pipe, for the signal handler.
volatile sig_atomic_t resizeWriteFd = -1;
struct sigaction previousWinch {};

extern "C" void onWinch(int) {
    const int saved = errno;
    const char byte = 'w';
    if (resizeWriteFd >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(resizeWriteFd, &byte, 1);
    }
    errno = saved;
}

constexpr std::array<int, 8> pcToCurses{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

int cursesColor(int pcColor) {
    return pcToCurses[static_cast<std::size_t>(pcColor & 7)];
}

CursesScreen::CursesScreen() {
    if (::pipe2(resizePipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        console::raise(console::Condition::deviceUnavailable, "terminal");
    resizeWriteFd = resizePipe_[1];
    struct sigaction action {};
    action.sa_handler = onWinch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previousWinch);
    curs_set(1);
}

CursesScreen::~CursesScreen() {
    // Whatever came after the last update (the speaker puts the console bell back as it ends).
    writeQueuedBytes();
    sigaction(SIGWINCH, &previousWinch, nullptr);
    resizeWriteFd = -1;
    for (int fd : resizePipe_)
        if (fd >= 0) ::close(fd);
}

short CursesScreen::pairFor(int foreground, int background) {
    if (!has_colors()) return 0;
    const bool sixteen = COLORS >= 16;
    const int fg = sixteen ? foreground : foreground & 7;
    const int bg = sixteen ? background : background & 7;
    const std::size_t key = static_cast<std::size_t>(fg) * 16 + static_cast<std::size_t>(bg);
    if (pairs_[key] != 0) return pairs_[key];
    if (nextPair_ >= COLOR_PAIRS) return 0;  // out of pairs: the terminal's default colours
    const int cursesFg = cursesColor(fg) + (fg >= 8 ? 8 : 0);
    const int cursesBg = cursesColor(bg) + (bg >= 8 ? 8 : 0);
    init_pair(nextPair_, static_cast<short>(cursesFg), static_cast<short>(cursesBg));
    pairs_[key] = nextPair_;
    return nextPair_++;
}

void CursesScreen::drawCell(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
    const PcAttribute pc = splitAttribute(attribute);
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (has_colors()) {
        pair = pairFor(pc.foreground, pc.background);
        if (COLORS < 16 && pc.foreground >= 8) attrs |= A_BOLD;
    } else {
        if (pc.background != 0) attrs |= A_REVERSE;
        if (pc.foreground >= 8) attrs |= A_BOLD;
    }
    if (pc.blink) attrs |= A_BLINK;
    const std::array<wchar_t, 2> text{static_cast<wchar_t>(console::cp437Glyph(ch)), L'\0'};
    cchar_t cell{};
    setcchar(&cell, text.data(), attrs, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &cell);
}

void CursesScreen::paintBorder() {
    // The surround: every cell right of column 80 and below row 25.
    const int pair = pairFor(7, border_ & 15);
    cchar_t blank{};
    const std::array<wchar_t, 2> text{L' ', L'\0'};
    setcchar(&blank, text.data(), A_NORMAL, static_cast<short>(pair), nullptr);
    for (int y = 0; y < LINES; ++y)
        for (int x = (y < console::rows ? console::columns : 0); x < COLS; ++x)
            mvadd_wch(y, x, &blank);
    drawnBorder_ = border_;
}

void CursesScreen::render() {
    if (LINES < console::rows || COLS < console::columns) {
        if (!tooSmall_) {
            erase();
            mvaddnstr(0, 0, tooSmallNotice, COLS);
            tooSmall_ = true;
            drawnValid_ = false;
        }
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    if (tooSmall_ || !drawnValid_) {
        erase();
        tooSmall_ = false;
        drawnBorder_ = -1;
    }
    for (int row = 1; row <= console::rows; ++row) {
        for (int column = 1; column <= console::columns; ++column) {
            const std::size_t at =
                160 * static_cast<std::size_t>(row - 1) + 2 * static_cast<std::size_t>(column - 1);
            if (drawnValid_ && page_[at] == drawn_[at] && page_[at + 1] == drawn_[at + 1]) continue;
            drawCell(row, column, page_[at], page_[at + 1]);
            drawn_[at] = page_[at];
            drawn_[at + 1] = page_[at + 1];
        }
    }
    drawnValid_ = true;
    if (drawnBorder_ != border_) paintBorder();
    move(cursorRow_ - 1, cursorColumn_ - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

void CursesScreen::present(const console::ConsoleState& state) {
    page_ = state.pages[0];
    cursorRow_ = state.row;
    cursorColumn_ = state.column;
    border_ = state.border;
    render();
    writeQueuedBytes();
}

void CursesScreen::queueTerminalBytes(std::string_view bytes) {
    const std::lock_guard lock(queueMutex_);
    queued_.append(bytes);
}

void CursesScreen::writeQueuedBytes() {
    std::string bytes;
    {
        const std::lock_guard lock(queueMutex_);
        bytes.swap(queued_);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

bool CursesScreen::tooSmall() const {
    // Asked of the terminal itself: a shrink that has not been taken in yet counts too.
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        return size.ws_row < console::rows || size.ws_col < console::columns;
    return LINES < console::rows || COLS < console::columns;
}

void CursesScreen::onResize() {
    std::array<char, 64> drain{};
    while (::read(resizePipe_[0], drain.data(), drain.size()) > 0) {
    }
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    drawnValid_ = false;
    tooSmall_ = false;
    render();
}

}  // namespace platform
