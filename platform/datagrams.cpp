// The datagram socket and the interval timer.
#include "platform/datagrams.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "console/failure.h"
#include "platform/event_loop.h"

namespace platform {
namespace {

// Reads the address through the structure its family calls for; a family other than IPv4 or IPv6
// counts as unicast.
bool isMulticast(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 28) == 0xE;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return in6->sin6_addr.s6_addr[0] == 0xFF;
    }
    return false;
}

}  // namespace

// Tries the resolved addresses in order and keeps the first socket that connects; only when none
// does is the destination unavailable.
DatagramSender::DatagramSender(const std::string& key, const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const std::string subject = key + " " + host + ":" + service;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        console::raise(console::Condition::deviceUnavailable, subject, "no such address");
    for (addrinfo* a = found; a; a = a->ai_next) {
        serial::UniqueFd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (!fd) continue;
        if (isMulticast(a->ai_addr)) {
            // The group on this machine's own network only, and heard here too.
            const int hops = 1;
            const int loop = 1;
            if (a->ai_family == AF_INET) {
                setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops);
                setsockopt(fd.get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
            } else {
                setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
                setsockopt(fd.get(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof loop);
            }
        }
        // Connecting a datagram socket sends nothing: it fixes the peer, so send() needs no
        // address, and gives the socket the local port that localPort() reports.
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) continue;
        fd_ = std::move(fd);
        break;
    }
    // Freed before the raise below, which would leave the constructor without reaching it.
    freeaddrinfo(found);
    if (!fd_) console::raise(console::Condition::deviceUnavailable, subject, "cannot send there");
}

void DatagramSender::send(std::string_view bytes) {
    // Refused (nobody listening on a unicast port) or full: that datagram is lost.
    [[maybe_unused]] const auto sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// The port in host order, or 0 when the socket cannot be asked.
int DatagramSender::localPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

// Without a timer descriptor the ticker stays silent and loopId_ keeps its -1.
Ticker::Ticker(double intervalSeconds, std::function<void()> tick) : tick_(std::move(tick)) {
    timer_ = serial::UniqueFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!timer_) return;
    itimerspec every{};
    every.it_interval.tv_sec = static_cast<time_t>(intervalSeconds);
    // The fraction in nanoseconds: 2.5 seconds gives tv_sec 2 and tv_nsec 500000000.
    every.it_interval.tv_nsec =
        static_cast<long>((intervalSeconds - static_cast<double>(every.it_interval.tv_sec)) * 1e9);
    // The first tick comes one full interval from now; a zero it_value would leave the timer
    // disarmed.
    every.it_value = every.it_interval;
    timerfd_settime(timer_.get(), 0, &every, nullptr);
    loopId_ = eventLoop().add(timer_.get(), POLLIN, [this](short) {
        std::uint64_t expirations = 0;
        // Reading resets the expiration count, without which poll() would report the timer ready
        // again at once. Several expirations missed during a long callback make one tick.
        if (::read(timer_.get(), &expirations, sizeof expirations) != sizeof expirations) return;
        if (tick_) tick_();
    });
}

// The callback holds this object's address, so it leaves the loop here, before the members, timer_
// among them, are destroyed.
Ticker::~Ticker() {
    if (loopId_ >= 0) eventLoop().remove(loopId_);
}

}  // namespace platform
