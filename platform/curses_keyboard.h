// The keyboard of the terminal: raw bytes from standard input decoded into key texts, one
// character for ordinary keys and character 0 plus the PC scan code for extended keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "console/devices.h"

namespace platform {

// How long an Esc may wait for the rest of an escape sequence before it counts alone.
constexpr int escapeWaitMs = 50;

struct DecodedKey {
    std::size_t consumed = 0;  // 0: an unfinished sequence, more bytes are needed
    std::string key;           // empty with consumed > 0: the bytes were dropped
};

// Decodes the oldest key in `bytes`. With `settled` (no more bytes are coming), an unfinished
// escape sequence is a lone Esc and an unfinished UTF-8 character is dropped.
DecodedKey decodeKey(std::span<const std::uint8_t> bytes, bool settled);

class EventLoop;

// Keys typed ahead wait in a buffer of fixed size; what is beyond it stays in the terminal
// driver until keys are used, so a flood of input costs neither memory nor time per key.
class CursesKeyboard : public console::Keyboard {
  public:
    static constexpr std::size_t bufferBytes = 4096;

    explicit CursesKeyboard(int fd);
    ~CursesKeyboard() override;
    CursesKeyboard(const CursesKeyboard&) = delete;
    CursesKeyboard& operator=(const CursesKeyboard&) = delete;

    std::string readKey() override;
    int fd() const { return fd_; }
    // Takes in what the terminal holds now, as far as the buffer has room, without blocking;
    // false once input has hung up.
    bool pump();
    // Registers the watch on fd() that wakes a wait and takes keys in, so that the descriptor
    // is quiet again and a wait that reads no keys (a pause) can sleep. While the buffer is
    // full the watch is off; a hang-up still raises SIGHUP. Removed again by the destructor.
    void watch(EventLoop& loop);
    void onReady(short revents);
    // While `blind` holds (the screen shows its too-small notice), keys are taken in and
    // dropped: the operator cannot see what they would do.
    // Only `quitKey` counts then: the next readKey calls `quit`, which ends the program.
    void dropKeysWhile(std::function<bool()> blind, char quitKey = 0,
                       std::function<void()> quit = {}) {
        blind_ = std::move(blind);
        quitKey_ = quitKey;
        quit_ = std::move(quit);
    }
    std::size_t buffered() const { return count_; }

  private:
    bool waitForMore(int timeoutMs);
    void drop(std::size_t n);
    void updateWatch();

    int fd_;
    std::array<std::uint8_t, bufferBytes> ring_{};
    std::size_t head_ = 0;  // the oldest byte
    std::size_t count_ = 0;
    EventLoop* loop_ = nullptr;
    int watch_ = 0;
    bool watching_ = false;
    void dropBlind();  // drops what is buffered, noting a quit key among it

    std::function<bool()> blind_;
    char quitKey_ = 0;
    std::function<void()> quit_;
    bool quitAsked_ = false;
};

}  // namespace platform
