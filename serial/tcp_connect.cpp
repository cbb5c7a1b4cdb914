// The TCP connector: getaddrinfo on a detached helper thread that signals an eventfd (a
// lookup that outlives its connector finishes alone and frees its state), then a non-blocking
// connect to each address in turn.
#include "serial/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace serial {

struct TcpConnector::Lookup {
    std::mutex mutex;
    bool done = false;
    std::vector<SocketAddress> addresses;
    std::string failure;
    UniqueFd signal{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

namespace {

std::vector<SocketAddress> copied(const addrinfo* list) {
    std::vector<SocketAddress> out;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out.push_back(address);
    }
    return out;
}

struct AddrInfoList {
    addrinfo* list = nullptr;
    AddrInfoList() = default;
    AddrInfoList(const AddrInfoList&) = delete;
    AddrInfoList& operator=(const AddrInfoList&) = delete;
    ~AddrInfoList() {
        if (list) ::freeaddrinfo(list);
    }
};

// getaddrinfo's answer: the addresses, or why there are none.
std::pair<std::vector<SocketAddress>, std::string> lookUp(const std::string& host,
                                                          std::uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    AddrInfoList found;
    const std::string service = std::to_string(port);
    const int error = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found.list);
    if (error != 0)
        return {{},
                "cannot look up " + host + ": " +
                    (error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error))};
    return {copied(found.list), {}};
}

// A frame goes out as soon as it is written, and a far end gone without a word (the shack's
// network down) is noticed within seconds instead of the quarter of an hour TCP retransmits
// for: unacknowledged bytes, or keepalives unanswered while the line is quiet, end the
// connection, and the line reports the drop.
void setLineOptions(int fd) {
    const auto set = [fd](int level, int name, int value) {
        ::setsockopt(fd, level, name, &value, sizeof value);
    };
    set(IPPROTO_TCP, TCP_NODELAY, 1);
    set(IPPROTO_TCP, TCP_USER_TIMEOUT, 10000);
    set(SOL_SOCKET, SO_KEEPALIVE, 1);
    set(IPPROTO_TCP, TCP_KEEPIDLE, 10);
    set(IPPROTO_TCP, TCP_KEEPINTVL, 5);
    set(IPPROTO_TCP, TCP_KEEPCNT, 2);
}

std::string errorWords(int error) {
    std::string words = std::strerror(error);
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(words[0]));
    return words;
}

}  // namespace

std::string addressText(const SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = "?";
    const auto* any = reinterpret_cast<const sockaddr*>(&address.storage);
    if (any->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address.storage);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        // Built by appending: GCC 12 at -O3 misreads a joined temporary as overlap.
        std::string shown("[");
        shown += text;
        shown += "]:";
        shown += std::to_string(ntohs(v6->sin6_port));
        return shown;
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address.storage);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
}

TcpConnector::TcpConnector(const std::string& host, std::uint16_t port) {
    auto [numeric, failure] = lookUp(host, port, AI_NUMERICHOST);
    if (!numeric.empty()) {
        addresses_ = std::move(numeric);
        stage_ = Stage::connecting;
        tryNext();
        return;
    }
    startLookup(host, port);
}

TcpConnector::~TcpConnector() = default;

void TcpConnector::startLookup(const std::string& host, std::uint16_t port) {
    lookup_ = std::make_shared<Lookup>();
    if (!lookup_->signal) return fail("cannot look up " + host + ": " + errorWords(errno));
    // The thread owns its share of the state: a connector that gives up leaves it behind.
    std::thread([state = lookup_, host, port] {
        auto [addresses, failure] = lookUp(host, port, AI_ADDRCONFIG);
        const std::lock_guard lock(state->mutex);
        state->addresses = std::move(addresses);
        state->failure = std::move(failure);
        state->done = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(state->signal.get(), &one, sizeof one);
    }).detach();
}

int TcpConnector::waitFd() const {
    if (stage_ == Stage::resolving && lookup_) return lookup_->signal.get();
    if (stage_ == Stage::connecting) return socket_.get();
    return -1;
}

short TcpConnector::waitEvents() const {
    return stage_ == Stage::connecting ? POLLOUT : POLLIN;
}

void TcpConnector::advance() {
    if (stage_ == Stage::resolving) return takeLookup();
    if (stage_ != Stage::connecting) return;
    pollfd ready{socket_.get(), POLLOUT, 0};
    if (::poll(&ready, 1, 0) <= 0) return;  // still under way
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) {
        stage_ = Stage::connected;
        return;
    }
    failure_ = errorWords(error);
    tryNext();
}

void TcpConnector::takeLookup() {
    const std::lock_guard lock(lookup_->mutex);
    if (!lookup_->done) return;
    addresses_ = std::move(lookup_->addresses);
    if (addresses_.empty()) return fail(lookup_->failure);
    stage_ = Stage::connecting;
    tryNext();
}

// The next address, or the last failure when none is left.
void TcpConnector::tryNext() {
    socket_.reset();
    while (next_ < addresses_.size()) {
        const SocketAddress& address = addresses_[next_++];
        const auto* any = reinterpret_cast<const sockaddr*>(&address.storage);
        UniqueFd fd(::socket(any->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd) {
            failure_ = errorWords(errno);
            continue;
        }
        setLineOptions(fd.get());
        if (::connect(fd.get(), any, address.length) == 0 || errno == EINPROGRESS) {
            socket_ = std::move(fd);
            return;
        }
        failure_ = errorWords(errno);
    }
    fail(failure_.empty() ? "no address to connect to" : failure_);
}

void TcpConnector::fail(std::string why) {
    stage_ = Stage::failed;
    socket_.reset();
    failure_ = std::move(why);
}

const SocketAddress& TcpConnector::connectedTo() const {
    return addresses_[next_ - 1];
}

UniqueFd TcpConnector::take() {
    return stage_ == Stage::connected ? std::move(socket_) : UniqueFd{};
}

}  // namespace serial
