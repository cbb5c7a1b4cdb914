// Plain data only, read by a signal handler: the descriptor of each port and the bytes for one.
#include "platform/last_words.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace platform {
namespace {

constexpr int ports = 10;
constexpr std::size_t mostBytes = 32;

volatile sig_atomic_t openFds[ports] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
volatile sig_atomic_t heldFds[ports] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
volatile sig_atomic_t wordsPort = 0;  // 0: nothing to say
volatile sig_atomic_t wordsLength = 0;
std::array<std::uint8_t, mostBytes> words{};
volatile sig_atomic_t dropPort = 0;
volatile sig_atomic_t dropBits = 0;

}  // namespace

void setLastWords(int portNumber, std::span<const std::uint8_t> bytes) {
    wordsPort = 0;  // never half-written bytes under a signal
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (portNumber <= 0 || portNumber >= ports || bytes.empty() || bytes.size() > mostBytes) return;
    std::copy(bytes.begin(), bytes.end(), words.begin());
    wordsLength = static_cast<sig_atomic_t>(bytes.size());
    // The bytes are whole before the handler can see the port that says they are there.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    wordsPort = portNumber;
}

void setLastLineDrop(int portNumber, bool dtr, bool rts) {
    dropPort = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (portNumber <= 0 || portNumber >= ports || (!dtr && !rts)) return;
    dropBits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    dropPort = portNumber;
}

void noteLineOpen(int portNumber, int fd) {
    if (portNumber > 0 && portNumber < ports) openFds[portNumber] = fd;
}

void noteLineClosed(int fd) {
    for (int i = 0; i < ports; ++i) {
        if (openFds[i] == fd) openFds[i] = -1;
        if (heldFds[i] == fd) heldFds[i] = -1;
    }
}

void noteLineHeld(int portNumber, int fd) {
    if (portNumber > 0 && portNumber < ports) heldFds[portNumber] = fd;
}

void writeLastWords() {
    // One try each: a dying program waits for nothing.
    const auto fdOf = [](int port) -> int {
        return openFds[port] >= 0 ? openFds[port] : heldFds[port];
    };
    if (const int port = dropPort; port > 0 && port < ports && fdOf(port) >= 0) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int bits = dropBits;
        ::ioctl(fdOf(port), TIOCMBIC, &bits);
    }
    const int port = wordsPort;
    if (port <= 0 || port >= ports || fdOf(port) < 0) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const ssize_t written =
        ::write(fdOf(port), words.data(), static_cast<std::size_t>(wordsLength));
    static_cast<void>(written);
}

}  // namespace platform
