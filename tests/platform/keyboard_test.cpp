// Terminal input to key texts: escape sequences of the common terminals, Backspace, control
// keys, UTF-8 letters, and reading from a descriptor with split and lone escapes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "platform/curses_keyboard.h"
#include "platform/event_loop.h"

namespace platform {
namespace {

std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}
std::string ext(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

struct KeyCase {
    const char* name;
    std::string input;
    std::string key;
};

TEST(DecodeKey, CompleteSequencesAndOrdinaryKeys) {
    const KeyCase cases[] = {
        {"letter", "a", "a"},
        {"enter", "\r", "\r"},
        {"tab", "\t", "\t"},
        {"ctrl-c", "\x03", "\x03"},
        {"backspace", "\x08", "\x08"},
        {"del as backspace", "\x7f", "\x08"},
        {"F1 ss3", "\x1bOP", ext(59)},
        {"F4 ss3", "\x1bOS", ext(62)},
        {"F1 vt", "\x1b[11~", ext(59)},
        {"F5", "\x1b[15~", ext(63)},
        {"F6", "\x1b[17~", ext(64)},
        {"F10", "\x1b[21~", ext(68)},
        {"F11", "\x1b[23~", ext(133)},
        {"F12", "\x1b[24~", ext(134)},
        {"F1 linux console", "\x1b[[A", ext(59)},
        {"F5 linux console", "\x1b[[E", ext(63)},
        {"F1 with modifier", "\x1b[1;2P", ext(59)},
        {"up", "\x1b[A", ext(72)},
        {"up application mode", "\x1bOA", ext(72)},
        {"down", "\x1b[B", ext(80)},
        {"right", "\x1b[C", ext(77)},
        {"left", "\x1b[D", ext(75)},
        {"ctrl-left", "\x1b[1;5D", ext(75)},
        {"home", "\x1b[H", ext(71)},
        {"home vt", "\x1b[1~", ext(71)},
        {"end", "\x1b[F", ext(79)},
        {"end vt", "\x1b[4~", ext(79)},
        {"insert", "\x1b[2~", ext(82)},
        {"delete", "\x1b[3~", ext(83)},
        {"page up", "\x1b[5~", ext(73)},
        {"page down", "\x1b[6~", ext(81)},
        {"e acute", "\xc3\xa9", "\x82"},
        {"box corner", "\xe2\x95\x94", "\xc9"},
    };
    for (const KeyCase& c : cases) {
        const auto input = bytes(c.input);
        const DecodedKey decoded = decodeKey(input, false);
        EXPECT_EQ(decoded.key, c.key) << c.name;
        EXPECT_EQ(decoded.consumed, input.size()) << c.name;
    }
}

TEST(DecodeKey, OnlyTheFirstKeyIsTaken) {
    const auto input = bytes("\x1b[Ax");
    const DecodedKey decoded = decodeKey(input, false);
    EXPECT_EQ(decoded.key, ext(72));
    EXPECT_EQ(decoded.consumed, 3u);
    const auto escThenLetter = bytes("\x1bx");
    EXPECT_EQ(decodeKey(escThenLetter, false).key, "\x1b");
    EXPECT_EQ(decodeKey(escThenLetter, false).consumed, 1u);
}

TEST(DecodeKey, UnfinishedInputWaitsUnlessSettled) {
    struct Case {
        const char* name;
        std::string input;
        std::string settledKey;
        std::size_t settledConsumed;
    };
    const Case cases[] = {
        {"lone esc", "\x1b", "\x1b", 1}, {"esc bracket", "\x1b[", "\x1b", 1},
        {"esc O", "\x1bO", "\x1b", 1},   {"half F5", "\x1b[15", "", 4},
        {"half utf-8", "\xc3", "", 1},   {"two thirds utf-8", "\xe2\x95", "", 2},
    };
    for (const Case& c : cases) {
        const auto input = bytes(c.input);
        EXPECT_EQ(decodeKey(input, false).consumed, 0u) << c.name;
        const DecodedKey settled = decodeKey(input, true);
        EXPECT_EQ(settled.key, c.settledKey) << c.name;
        EXPECT_EQ(settled.consumed, c.settledConsumed) << c.name;
    }
}

TEST(DecodeKey, UnknownInputIsDropped) {
    const KeyCase cases[] = {
        {"unknown csi", "\x1b[99~", ""},
        {"mouse-like csi", "\x1b[M", ""},
        {"euro sign has no cell", "\xe2\x82\xac", ""},
        {"emoji", "\xf0\x9f\x98\x80", ""},
        {"stray continuation byte", "\x80", ""},
        {"invalid lead byte", "\xff", ""},
    };
    for (const KeyCase& c : cases) {
        const auto input = bytes(c.input);
        const DecodedKey decoded = decodeKey(input, true);
        EXPECT_EQ(decoded.key, "") << c.name;
        EXPECT_EQ(decoded.consumed, input.size()) << c.name;
    }
}

// A pipe stands in for the terminal.
class PipeKeyboard : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::pipe2(fds_.data(), O_CLOEXEC), 0); }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    void send(const std::string& text) {
        ASSERT_EQ(::write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::array<int, 2> fds_{-1, -1};
};

TEST_F(PipeKeyboard, KeysComeOutOneAtATimeAndEmptyWhenNoneWait) {
    CursesKeyboard keyboard(fds_[0]);
    EXPECT_EQ(keyboard.readKey(), "");
    send("e\x1bOP\x1b[A\x7f\r");
    const std::string expected[] = {"e", ext(59), ext(72), "\b", "\r", ""};
    for (const std::string& key : expected) EXPECT_EQ(keyboard.readKey(), key);
}

TEST_F(PipeKeyboard, LoneEscIsAKeyAndUnknownSequencesVanish) {
    CursesKeyboard keyboard(fds_[0]);
    send("\x1b");
    EXPECT_EQ(keyboard.readKey(), "\x1b");
    send("\x1b[99~y");
    EXPECT_EQ(keyboard.readKey(), "y");
    EXPECT_EQ(keyboard.readKey(), "");
}

TEST_F(PipeKeyboard, AKeyThatWakesTheWaitIsTakenInSoTheNextWaitCanSleep) {
    // During a pause nobody reads keys; a key left in the descriptor would make every
    // following poll() return at once and the pause spin.
    CursesKeyboard keyboard(fds_[0]);
    EventLoop& loop = eventLoop();
    keyboard.watch(loop);
    send("q\x1bOP");
    loop.waitUntil(monotonicNow() - 1);
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the key is still waiting in the descriptor";
    EXPECT_EQ(keyboard.readKey(), "q");
    EXPECT_EQ(keyboard.readKey(), ext(59));
    EXPECT_EQ(keyboard.readKey(), "");
}

TEST_F(PipeKeyboard, KeysTypedWhileBlindAreDropped) {
    CursesKeyboard keyboard(fds_[0]);
    bool blind = false;
    keyboard.dropKeysWhile([&blind] { return blind; });
    send("a");
    keyboard.pump();  // taken in while the screen could be seen, read after it could not
    blind = true;
    send("f7100\r");
    EXPECT_EQ(keyboard.readKey(), "");
    send("\x1bOP");
    EventLoop& loop = eventLoop();
    keyboard.watch(loop);
    loop.waitUntil(monotonicNow() + 5);  // taken in by the watch during a wait
    blind = false;
    EXPECT_EQ(keyboard.readKey(), "");
    send("b");
    EXPECT_EQ(keyboard.readKey(), "b");
}

// The one key that counts while blind ends the program: taken in by a wait's watch, it acts at
// the next readKey; seen with the screen in sight, it is an ordinary key 3.
TEST_F(PipeKeyboard, TheQuitKeyWhileBlindEndsAtTheNextRead) {
    CursesKeyboard keyboard(fds_[0]);
    bool blind = true;
    int quits = 0;
    keyboard.dropKeysWhile([&blind] { return blind; }, '\x03', [&quits] { ++quits; });
    send("ab");
    EXPECT_EQ(keyboard.readKey(), "");
    EXPECT_EQ(quits, 0);
    send("x\x03y");
    EventLoop& loop = eventLoop();
    keyboard.watch(loop);
    loop.waitUntil(monotonicNow() + 5);
    EXPECT_EQ(quits, 0) << "acted on inside the wait";
    keyboard.readKey();
    EXPECT_EQ(quits, 1);
    blind = false;
    send("\x03");
    EXPECT_EQ(keyboard.readKey(), "\x03");
    EXPECT_EQ(quits, 1);
}

// Keys typed far ahead: a writer keeps the pipe full while the keys are taken one by one.
TEST_F(PipeKeyboard, KeysTypedFarAheadComeInOrderWithTheBufferBounded) {
    // Keys of one, three and five bytes, so that sequences fall across the buffer's wrap.
    const std::string pattern = "a\x1bOPb\x1b[15~c\xc3\xa9";
    const std::vector<std::string> keys = {"a", ext(59), "b", ext(63), "c", "\x82"};
    // Whole keys per write, each write at most PIPE_BUF and so never split: a key is cut
    // only where the buffer ends, never by a writer that falls behind.
    std::string chunk;
    while (chunk.size() + pattern.size() <= PIPE_BUF) chunk += pattern;
    const std::size_t perChunk = chunk.size() / pattern.size();
    const std::size_t rounds = (std::size_t{1} << 20) / chunk.size() * perChunk;
    std::thread writer([&] {
        for (std::size_t written = 0; written < rounds; written += perChunk)
            if (::write(fds_[1], chunk.data(), chunk.size()) <= 0) break;
    });
    CursesKeyboard keyboard(fds_[0]);
    std::size_t most = 0;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < rounds * keys.size(); ++i) {
        std::string key = keyboard.readKey();
        while (key.empty()) key = keyboard.readKey();  // the writer is behind for a moment
        if (key != keys[i % keys.size()]) ++wrong;
        most = std::max(most, keyboard.buffered());
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(keyboard.readKey(), "");
    EXPECT_LE(most, CursesKeyboard::bufferBytes);
    EXPECT_GT(most, CursesKeyboard::bufferBytes / 2) << "the buffer was never filled";
}

TEST_F(PipeKeyboard, AFullBufferLeavesTheRestInTheDriverAndLetsAWaitSleep) {
    ASSERT_EQ(::fcntl(fds_[1], F_SETFL, O_NONBLOCK), 0);
    const std::string block(1000, 'k');
    std::size_t typed = 0;
    while (::write(fds_[1], block.data(), block.size()) > 0) typed += block.size();
    ASSERT_GT(typed, 2 * CursesKeyboard::bufferBytes);

    CursesKeyboard keyboard(fds_[0]);
    EventLoop& loop = eventLoop();
    keyboard.watch(loop);
    loop.waitUntil(monotonicNow() + 5);
    EXPECT_EQ(keyboard.buffered(), CursesKeyboard::bufferBytes);
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the rest stays in the descriptor";
    // Nothing to take in: the wait sleeps to its deadline instead of waking at once.
    const double deadline = monotonicNow() + 0.05;
    loop.waitUntil(deadline);
    EXPECT_GE(monotonicNow(), deadline);
    // Keys used make room, and the watch takes in more.
    EXPECT_EQ(keyboard.readKey(), "k");
    loop.waitUntil(monotonicNow() + 5);
    EXPECT_EQ(keyboard.buffered(), CursesKeyboard::bufferBytes);
}

}  // namespace
}  // namespace platform
