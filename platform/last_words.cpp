// Plain data only, read by a signal handler: the descriptor of each port and the bytes for one.
#include "platform/last_words.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr int ports = 10;
constexpr std::size_t mostBytes = 32;

volatile sig_atomic_t openFds[ports] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
volatile sig_atomic_t wordsPort = 0;  // 0: nothing to say
volatile sig_atomic_t wordsLength = 0;
std::array<std::uint8_t, mostBytes> words{};
volatile sig_atomic_t dropPort = 0;
volatile sig_atomic_t dropBits = 0;

}  // namespace

void setLastWords(int portNumber, std::span<const std::uint8_t> bytes) {
    wordsPort = 0;  // never half-written bytes under a signal
    if (portNumber <= 0 || portNumber >= ports || bytes.empty() || bytes.size() > mostBytes) return;
    std::copy(bytes.begin(), bytes.end(), words.begin());
    wordsLength = static_cast<sig_atomic_t>(bytes.size());
    wordsPort = portNumber;
}

void setLastLineDrop(int portNumber, bool dtr, bool rts) {
    dropPort = 0;
    if (portNumber <= 0 || portNumber >= ports || (!dtr && !rts)) return;
    dropBits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    dropPort = portNumber;
}

void noteLineOpen(int portNumber, int fd) {
    if (portNumber > 0 && portNumber < ports) openFds[portNumber] = fd;
}

void noteLineClosed(int fd) {
    for (int i = 0; i < ports; ++i)
        if (openFds[i] == fd) openFds[i] = -1;
}

void writeLastWords() {
    // One try each: a dying program waits for nothing.
    if (const int port = dropPort; port > 0 && port < ports && openFds[port] >= 0) {
        int bits = dropBits;
        ::ioctl(openFds[port], TIOCMBIC, &bits);
    }
    const int port = wordsPort;
    if (port <= 0 || port >= ports || openFds[port] < 0) return;
    const ssize_t written =
        ::write(openFds[port], words.data(), static_cast<std::size_t>(wordsLength));
    static_cast<void>(written);
}

}  // namespace platform
