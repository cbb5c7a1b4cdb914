// Drawing page 0 with ncursesw: a shadow copy of what the terminal shows, so each present()
// sends only changed cells and ends in one doupdate(); resizes arrive through a self-pipe.
#include "platform/curses_screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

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

// The line-drawing piece of the terminal's alternate character set (its VT100 letter) that
// stands for a box, block or symbol byte of code page 437; 0 for a byte without one. Double
// lines have no pieces of their own there and take the single ones.
constexpr std::array<char, 256> alternatePieces = [] {
    std::array<char, 256> pieces{};
    const auto set = [&pieces](std::string_view bytes, char piece) {
        for (char b : bytes) pieces[static_cast<unsigned char>(b)] = piece;
    };
    set("\xB3\xBA", 'x');                  // vertical line
    set("\xC4\xCD", 'q');                  // horizontal line
    set("\xDA\xC9\xD5\xD6", 'l');          // upper left corner
    set("\xBF\xBB\xB7\xB8", 'k');          // upper right
    set("\xC0\xC8\xD3\xD4", 'm');          // lower left
    set("\xD9\xBC\xBD\xBE", 'j');          // lower right
    set("\xC3\xC6\xC7\xCC", 't');          // tee pointing right
    set("\xB4\xB5\xB6\xB9", 'u');          // tee pointing left
    set("\xC1\xCA\xCF\xD0", 'v');          // tee pointing up
    set("\xC2\xCB\xD1\xD2", 'w');          // tee pointing down
    set("\xC5\xCE\xD7\xD8", 'n');          // cross
    set("\xDB\xDC\xDD\xDE\xDF\xFE", '0');  // blocks
    set("\xB0", 'h');                      // light shade
    set("\xB1\xB2", 'a');                  // shades
    set("\xF8", 'f');                      // degree
    set("\xF1", 'g');                      // plus or minus
    set("\xF3", 'y');                      // less or equal
    set("\xF2", 'z');                      // greater or equal
    set("\xE3", '{');                      // pi
    set("\x9C", '}');                      // pound sterling
    set("\x07\xF9\xFA", '~');              // bullet
    set("\x04", '`');                      // diamond
    set("\x18\x1E", '-');                  // arrow up
    set("\x19\x1F", '.');                  // arrow down
    set("\x1A\x10", '+');                  // arrow right
    set("\x1B\x11", ',');                  // arrow left
    return pieces;
}();

// A terminal whose locale is not UTF-8 takes no wide characters: every cell is one byte.
bool terminalIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::string_view(codeset) == "UTF-8";
}

constexpr std::array<int, 8> pcToCurses{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

int cursesColor(int pcColor) {
    return pcToCurses[static_cast<std::size_t>(pcColor & 7)];
}

CursesScreen::CursesScreen() : utf8_(terminalIsUtf8()) {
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
    if (!utf8_) {
        const char piece = alternatePieces[ch];
        const chtype glyph =
            piece != 0 ? NCURSES_ACS(piece) : static_cast<unsigned char>(console::asciiStandIn(ch));
        mvaddch(row - 1, column - 1, glyph | attrs | COLOR_PAIR(pair));
        return;
    }
    const std::array<wchar_t, 2> text{static_cast<wchar_t>(console::cp437Glyph(ch)), L'\0'};
    cchar_t cell{};
    setcchar(&cell, text.data(), attrs, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &cell);
}

void CursesScreen::showNotice() {
    // Word by word within the width, so that the way out shows in any window.
    erase();
    const std::string_view notice = tooSmallNotice;
    int y = 0;
    int x = 0;
    for (std::size_t at = 0; at < notice.size() && y < LINES;) {
        const std::size_t end = std::min(notice.find(' ', at), notice.size());
        const int length = static_cast<int>(end - at);
        if (x > 0 && x + 1 + length > COLS) {
            ++y;
            x = 0;
        } else if (x > 0) {
            ++x;
        }
        if (y < LINES) mvaddnstr(y, x, notice.data() + at, std::min(length, COLS - x));
        x += length;
        at = end + 1;
    }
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
            showNotice();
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
