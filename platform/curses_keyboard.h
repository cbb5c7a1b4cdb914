// The keyboard of the terminal: raw bytes from standard input decoded into key texts, one
// character for ordinary keys and character 0 plus the PC scan code for extended keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

class CursesKeyboard : public console::Keyboard {
  public:
    explicit CursesKeyboard(int fd);
    std::string readKey() override;
    int fd() const { return fd_; }
    // Takes in what the terminal holds now without blocking; false once input has hung up.
    bool pump();
    // For the event loop's watch on fd(): takes the keys in, so that the descriptor is quiet
    // again and a wait that reads no keys (a pause) can sleep; a hang-up raises SIGHUP.
    void onReady(short revents);

  private:
    bool waitForMore(int timeoutMs);
    int fd_;
    std::vector<std::uint8_t> pending_;
};

}  // namespace platform
