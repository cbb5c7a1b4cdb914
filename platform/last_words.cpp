// Plain data only, read by a signal handler: the descriptor of each port and the bytes for one.
#include "platform/last_words.h"

#include <signal.h>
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

}  // namespace

void setLastWords(int portNumber, std::span<const std::uint8_t> bytes) {
    wordsPort = 0;  // never half-written bytes under a signal
    if (portNumber <= 0 || portNumber >= ports || bytes.empty() || bytes.size() > mostBytes) return;
    std::copy(bytes.begin(), bytes.end(), words.begin());
    wordsLength = static_cast<sig_atomic_t>(bytes.size());
    wordsPort = portNumber;
}

void noteLineOpen(int portNumber, int fd) {
    if (portNumber > 0 && portNumber < ports) openFds[portNumber] = fd;
}

void noteLineClosed(int fd) {
    for (int i = 0; i < ports; ++i)
        if (openFds[i] == fd) openFds[i] = -1;
}

void writeLastWords() {
    const int port = wordsPort;
    if (port <= 0 || port >= ports) return;
    const int fd = openFds[port];
    if (fd < 0) return;
    // One try: a dying program waits for nothing.
    const ssize_t written = ::write(fd, words.data(), static_cast<std::size_t>(wordsLength));
    static_cast<void>(written);
}

}  // namespace platform
