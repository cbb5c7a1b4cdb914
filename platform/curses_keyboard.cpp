// Decoding terminal input (xterm, VT and Linux console sequences, UTF-8) into the PC key texts
// the system reads, and reading it from standard input without ever blocking for long.
#include "platform/curses_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "console/cp437.h"
#include "platform/event_loop.h"

namespace platform {
namespace {

constexpr char esc = 0x1b;

// Bytes handed to the decoder at once: more than the longest sequence it reads (a runaway
// CSI is cut after 35 bytes).
constexpr std::size_t decodeWindow = 64;

std::string extended(int scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
}

struct FinalKey {
    char final;
    int scanCode;
};

// CSI or SS3 sequences named by their final byte.
constexpr std::array<FinalKey, 11> finalKeys{{
    {'A', 72},
    {'B', 80},
    {'C', 77},
    {'D', 75},
    {'H', 71},
    {'F', 79},
    {'P', 59},
    {'Q', 60},
    {'R', 61},
    {'S', 62},
    {'E', 76},  // E: keypad 5, as the PC's centre key
}};

struct TildeKey {
    int number;
    int scanCode;
};

// CSI n ~ sequences.
constexpr std::array<TildeKey, 20> tildeKeys{{
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
}};

// The Linux console's F1-F5: ESC [ [ A to E.
constexpr std::array<int, 5> linuxFunctionKeys{59, 60, 61, 62, 63};

std::string keyForFinal(char final) {
    for (const FinalKey& k : finalKeys)
        if (k.final == final) return extended(k.scanCode);
    return {};
}

std::string keyForTilde(int number) {
    for (const TildeKey& k : tildeKeys)
        if (k.number == number) return extended(k.scanCode);
    return {};
}

// ESC [ ... : parameters and intermediates, then one final byte 0x40-0x7E.
DecodedKey decodeCsi(std::span<const std::uint8_t> bytes, bool settled) {
    if (bytes.size() < 3) return settled ? DecodedKey{1, std::string(1, esc)} : DecodedKey{};
    if (bytes[2] == '[') {
        if (bytes.size() < 4) return settled ? DecodedKey{1, std::string(1, esc)} : DecodedKey{};
        const int index = bytes[3] - 'A';
        if (index >= 0 && index < static_cast<int>(linuxFunctionKeys.size()))
            return {4, extended(linuxFunctionKeys[static_cast<std::size_t>(index)])};
        return {4, {}};
    }
    int firstNumber = -1;
    bool inFirstParameter = true;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x40 && b <= 0x7E) {
            // Modifier parameters after ';' (shift, control) do not change the key.
            if (b == '~') return {i + 1, keyForTilde(firstNumber)};
            return {i + 1, keyForFinal(static_cast<char>(b))};
        }
        if (b < 0x20 || b > 0x7E) return {i, {}};  // not a sequence: drop what came before
        if (i > 34) return {i + 1, {}};            // runaway parameters
        if (b == ';') {
            inFirstParameter = false;
        } else if (inFirstParameter && b >= '0' && b <= '9') {
            firstNumber = (firstNumber < 0 ? 0 : firstNumber) * 10 + (b - '0');
        }
    }
    return settled ? DecodedKey{bytes.size(), {}} : DecodedKey{};
}

DecodedKey decodeEscape(std::span<const std::uint8_t> bytes, bool settled) {
    if (bytes.size() == 1) return settled ? DecodedKey{1, std::string(1, esc)} : DecodedKey{};
    if (bytes[1] == '[') return decodeCsi(bytes, settled);
    if (bytes[1] == 'O') {
        if (bytes.size() < 3) return settled ? DecodedKey{1, std::string(1, esc)} : DecodedKey{};
        if (bytes[2] == 'M') return {3, "\r"};  // keypad Enter in application mode
        return {3, keyForFinal(static_cast<char>(bytes[2]))};
    }
    // Esc followed by anything else (Alt+key, a second Esc) is Esc on its own.
    return {1, std::string(1, esc)};
}

DecodedKey decodeUtf8(std::span<const std::uint8_t> bytes, bool settled) {
    const std::uint8_t lead = bytes[0];
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return {1, {}};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return settled ? DecodedKey{i, {}} : DecodedKey{};
        if ((bytes[i] & 0xC0) != 0x80) return {i, {}};
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    const std::optional<std::uint8_t> cell = console::cp437ByteFor(codePoint);
    if (!cell) return {length, {}};
    return {length, std::string(1, static_cast<char>(*cell))};
}

}  // namespace

DecodedKey decodeKey(std::span<const std::uint8_t> bytes, bool settled) {
    if (bytes.empty()) return {};
    const std::uint8_t first = bytes[0];
    if (first == esc) return decodeEscape(bytes, settled);
    if (first == 0x7F) return {1, "\b"};  // most terminals send DEL for Backspace
    if (first < 0x80) return {1, std::string(1, static_cast<char>(first))};
    return decodeUtf8(bytes, settled);
}

CursesKeyboard::CursesKeyboard(int fd) : fd_(fd) {}

CursesKeyboard::~CursesKeyboard() {
    if (loop_ != nullptr) loop_->remove(watch_);
}

void CursesKeyboard::watch(EventLoop& loop) {
    if (loop_ != nullptr) loop_->remove(watch_);
    loop_ = &loop;
    watching_ = true;
    watch_ = loop.add(fd_, POLLIN, [this](short revents) { onReady(revents); });
    updateWatch();
}

void CursesKeyboard::updateWatch() {
    const bool wanted = count_ < ring_.size();
    if (loop_ == nullptr || wanted == watching_) return;
    watching_ = wanted;
    // With no events asked, poll() still reports a hang-up.
    loop_->setEvents(watch_, wanted ? POLLIN : 0);
}

bool CursesKeyboard::pump() {
    bool alive = true;
    while (count_ < ring_.size()) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if ((p.revents & POLLIN) == 0) {
            alive = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
            break;
        }
        // Into the free stretch after the newest byte, up to the end of the array.
        const std::size_t tail = (head_ + count_) % ring_.size();
        const std::size_t room = std::min(ring_.size() - count_, ring_.size() - tail);
        const ssize_t got = ::read(fd_, ring_.data() + tail, room);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            alive = false;
            break;
        }
        count_ += static_cast<std::size_t>(got);
        if (blind_ && blind_()) {
            dropBlind();
            break;  // one buffer at a time, so a flood cannot hold the program here
        }
        if (static_cast<std::size_t>(got) < room) break;
    }
    updateWatch();
    return alive;
}

void CursesKeyboard::onReady(short revents) {
    if (!pump() || (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) ::raise(SIGHUP);
}

bool CursesKeyboard::waitForMore(int timeoutMs) {
    if (count_ == ring_.size()) return false;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0 || (p.revents & POLLIN) == 0) return false;
    const std::size_t before = count_;
    pump();
    return count_ > before;
}

void CursesKeyboard::drop(std::size_t n) {
    head_ = (head_ + n) % ring_.size();
    count_ -= n;
    if (count_ == 0) head_ = 0;
    updateWatch();
}

void CursesKeyboard::dropBlind() {
    for (std::size_t i = 0; i < count_ && quitKey_ != 0; ++i)
        quitAsked_ =
            quitAsked_ || ring_[(head_ + i) % ring_.size()] == static_cast<std::uint8_t>(quitKey_);
    drop(count_);
}

std::string CursesKeyboard::readKey() {
    // A terminal that has gone away ends the program as a hang-up would.
    if (!pump()) ::raise(SIGHUP);
    if (blind_ && blind_()) dropBlind();  // taken in before the window became too small
    if (quitAsked_ && quit_) {
        quitAsked_ = false;
        quit_();
    }
    bool settled = false;
    while (count_ > 0) {
        // The longest key sequence is far shorter than the window, so copying the oldest
        // bytes out keeps a key's cost the same however many wait behind it.
        std::array<std::uint8_t, decodeWindow> window{};
        const std::size_t n = std::min(count_, window.size());
        for (std::size_t i = 0; i < n; ++i) window[i] = ring_[(head_ + i) % ring_.size()];
        const DecodedKey decoded = decodeKey(std::span(window.data(), n), settled);
        if (decoded.consumed == 0) {
            // The rest of a sequence normally comes in the same write; give it a moment.
            settled = !waitForMore(escapeWaitMs);
            continue;
        }
        settled = false;
        drop(decoded.consumed);
        if (!decoded.key.empty()) return decoded.key;
    }
    return {};
}

}  // namespace platform
