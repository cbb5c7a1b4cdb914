// Terminal input to key texts: escape sequences of the common terminals, Backspace, control
// keys, UTF-8 letters, and reading from a descriptor with split and lone escapes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <string>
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
    const int watch = loop.add(fds_[0], POLLIN, [&](short revents) { keyboard.onReady(revents); });
    send("q\x1bOP");
    loop.waitUntil(monotonicNow() - 1);
    pollfd p{fds_[0], POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the key is still waiting in the descriptor";
    loop.remove(watch);
    EXPECT_EQ(keyboard.readKey(), "q");
    EXPECT_EQ(keyboard.readKey(), ext(59));
    EXPECT_EQ(keyboard.readKey(), "");
}

}  // namespace
}  // namespace platform
