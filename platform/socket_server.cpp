// Sockets of the shared control port. Reads and writes never block; each client's answers
// queue up to a bound, past which the client is dropped rather than the program held up.
#include "platform/socket_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "console/failure.h"
#include "platform/event_loop.h"

namespace platform {
namespace {

struct AddressList {
    addrinfo* list = nullptr;
    ~AddressList() {
        if (list) freeaddrinfo(list);
    }
};

int boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

// The listening socket, or none with the errno of the last address tried (0: the host names
// no address at all).
struct Listening {
    serial::UniqueFd fd;
    int error = 0;
};

Listening listenOn(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    AddressList found;
    Listening result;
    if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &found.list) != 0)
        return result;
    // IPv4 first: "localhost" may name ::1 before 127.0.0.1, and the clients' usual server
    // setting is 127.0.0.1:4532.
    for (const bool ipv4 : {true, false}) {
        for (const addrinfo* a = found.list; a; a = a->ai_next) {
            if ((a->ai_family == AF_INET) != ipv4) continue;
            serial::UniqueFd fd(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                       a->ai_protocol));
            if (!fd) {
                result.error = errno;
                continue;
            }
            const int on = 1;
            setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (bind(fd.get(), a->ai_addr, a->ai_addrlen) == 0 &&
                listen(fd.get(), SOMAXCONN) == 0) {
                result.fd = std::move(fd);
                return result;
            }
            result.error = errno;
        }
    }
    return result;
}

// The words of the failure line where the system's are plainer than "device unavailable": a
// port another program (often rigctld itself) listens on says so.
std::string listenFailure(int error) {
    return error == EADDRINUSE ? "address already in use" : std::string();
}

}  // namespace

SocketServer::SocketServer(const std::string& host, int port, Callbacks callbacks,
                           ServerLimits limits)
    : callbacks_(std::move(callbacks)), limits_(limits) {
    Listening listening;
    if (port >= 0 && port <= 65535) listening = listenOn(host, port);
    if (!listening.fd)
        console::raise(console::Condition::deviceUnavailable,
                       limits_.key + " " + host + ":" + std::to_string(port),
                       listenFailure(listening.error));
    listener_ = std::move(listening.fd);
    port_ = boundPort(listener_.get());
    spare_ = serial::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    listenerLoopId_ = eventLoop().add(listener_.get(), POLLIN, [this](short) { acceptWaiting(); });
    alarmTimer_ = serial::UniqueFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (alarmTimer_)
        alarmLoopId_ = eventLoop().add(alarmTimer_.get(), POLLIN, [this](short) { onAlarm(); });
}

SocketServer::~SocketServer() {
    if (listenerLoopId_ >= 0) eventLoop().remove(listenerLoopId_);
    if (alarmLoopId_ >= 0) eventLoop().remove(alarmLoopId_);
    for (Client& c : clients_)
        if (c.loopId >= 0) eventLoop().remove(c.loopId);
}

SocketServer::Client* SocketServer::find(int id) {
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                    [id](const Client& c) { return c.id == id; });
    return found == clients_.end() ? nullptr : &*found;
}

void SocketServer::acceptWaiting() {
    // A burst of connections is taken in one wake-up, a bounded number at a time.
    for (int i = 0; i < 64; ++i) {
        serial::UniqueFd fd(
            accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: let the spare one take the connection, and refuse it.
                spare_.reset();
                serial::UniqueFd refused(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                refused.reset();
                spare_ = serial::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                continue;
            }
            return;  // EAGAIN: none left; anything else: the next wake-up tries again
        }
        if (clients_.size() >= limits_.clients && !makeRoom()) continue;  // refused: closed
        const int on = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int id = nextClientId_++;
        Client& c = clients_.emplace_back();
        c.id = id;
        c.fd = std::move(fd);
        c.heardAt = monotonicNow();
        c.loopId = eventLoop().add(c.fd.get(), POLLIN,
                                   [this, id](short revents) { onClientReady(id, revents); });
        if (callbacks_.connected) callbacks_.connected(id);
    }
}

void SocketServer::onClientReady(int id, short revents) {
    Client* c = find(id);
    if (!c) return;
    if (revents & POLLOUT) {
        if (!flush(*c)) return drop(id);
        if (c->closing && c->sent == c->output.size()) return drop(id);
        updateEvents(*c);
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && c->reading && !c->closing) {
        std::array<char, 4096> buffer;
        std::size_t taken = 0;
        while (taken < limits_.readBytes) {
            const ssize_t n = recv(c->fd.get(), buffer.data(), buffer.size(), 0);
            if (n == 0) return drop(id);  // the client closed
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                if (errno == EINTR) continue;
                return drop(id);
            }
            taken += static_cast<std::size_t>(n);
            c->heardAt = monotonicNow();
            c->spoke = true;
            if (callbacks_.received)
                callbacks_.received(id,
                                    std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            c = find(id);  // the callback may have closed or dropped it
            if (!c || !c->reading || c->closing) return;
        }
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        drop(id);  // not being read just now, but the connection is gone
    }
}

bool SocketServer::makeRoom() {
    // A connection closed by its client may not have been read to its end yet: its place is
    // free now, not at the next wake-up.
    std::vector<int> ended;
    for (const Client& c : clients_) {
        pollfd p{c.fd.get(), static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)))
            ended.push_back(c.id);
    }
    for (int id : ended) {
        Client* c = find(id);
        if (!c) continue;
        // Its last requests are taken in and answered as far as they can be; then it goes.
        if (c->reading && !c->closing) onClientReady(id, POLLIN);
        if (find(id)) drop(id);
    }
    if (clients_.size() < limits_.clients) return true;
    const double now = monotonicNow();
    const auto silentFor = [now](const Client& c) { return now - c.heardAt; };
    const auto longest = std::max_element(
        clients_.begin(), clients_.end(),
        [&](const Client& a, const Client& b) { return silentFor(a) < silentFor(b); });
    if (longest == clients_.end()) return false;
    const double limit = longest->spoke ? limits_.silentSeconds : limits_.silentNewSeconds;
    if (silentFor(*longest) < limit) return false;
    drop(longest->id);
    return true;
}

void SocketServer::setAlarm(std::optional<double> deadline, std::function<void()> alarm) {
    alarm_ = std::move(alarm);
    if (!alarmTimer_) return;
    itimerspec when{};
    if (deadline) {
        // An absolute time on the monotonic clock the program measures with; all zero would
        // disarm the timer, so a moment already past becomes the next one.
        const double at = std::max(*deadline, monotonicNow() + 1e-9);
        when.it_value.tv_sec = static_cast<time_t>(at);
        when.it_value.tv_nsec =
            static_cast<long>((at - static_cast<double>(when.it_value.tv_sec)) * 1e9);
    }
    timerfd_settime(alarmTimer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
}

void SocketServer::onAlarm() {
    std::uint64_t expirations = 0;
    if (::read(alarmTimer_.get(), &expirations, sizeof expirations) != sizeof expirations) return;
    if (alarm_) alarm_();
}

bool SocketServer::flush(Client& c) {
    while (c.sent < c.output.size()) {
        const ssize_t n =
            ::send(c.fd.get(), c.output.data() + c.sent, c.output.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            return false;
        }
        c.sent += static_cast<std::size_t>(n);
    }
    if (c.sent == c.output.size()) {
        c.output.clear();
        c.sent = 0;
    } else if (c.sent > 4096) {
        c.output.erase(0, c.sent);
        c.sent = 0;
    }
    return true;
}

void SocketServer::updateEvents(Client& c) {
    short events = 0;
    if (c.reading && !c.closing) events |= POLLIN;
    if (c.sent < c.output.size()) events |= POLLOUT;
    eventLoop().setEvents(c.loopId, events);
}

void SocketServer::send(int client, std::string_view bytes) {
    Client* c = find(client);
    if (!c || c->closing) return;
    // A client that does not read its answers is not waited for.
    if (c->output.size() - c->sent + bytes.size() > limits_.outputBytes) return drop(client);
    c->output.append(bytes);
    if (!flush(*c)) return drop(client);
    updateEvents(*c);
}

void SocketServer::closeAfterSending(int client) {
    Client* c = find(client);
    if (!c) return;
    c->closing = true;
    if (c->sent == c->output.size()) return drop(client);
    updateEvents(*c);
}

void SocketServer::setReading(int client, bool reading) {
    Client* c = find(client);
    if (!c || c->reading == reading) return;
    c->reading = reading;
    updateEvents(*c);
}

void SocketServer::drop(int id) {
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                    [id](const Client& c) { return c.id == id; });
    if (found == clients_.end()) return;
    eventLoop().remove(found->loopId);
    clients_.erase(found);  // closes the socket
    if (callbacks_.disconnected) callbacks_.disconnected(id);
}

}  // namespace platform
