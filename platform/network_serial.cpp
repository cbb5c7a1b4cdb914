// The network line: a stream line on a socket, with RFC 2217's telnet stream taken apart on the
// way in and its data escaped on the way out. Every socket write carries MSG_NOSIGNAL: a
// dropped connection is a failed write (condition 57), never a SIGPIPE.
#include "platform/network_serial.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "platform/event_loop.h"
#include "platform/last_words.h"
#include "platform/stream_line.h"
#include "serial/serial.h"
#include "serial/tcp_connect.h"

namespace platform {

namespace rfc = serial::rfc2217;
using console::Condition;
using serial::UniqueFd;

namespace {

// A connection the far end closes sooner than this after it was made was refused, in effect.
constexpr double closedAtOnceSeconds = 2.0;
// How long a port whose last connection was closed at once is watched after connecting.
constexpr double settleSeconds = 0.5;
// The most a parked connection's owed telnet answers may wait to go out. With the connect's own
// limit and the settling, no open waits more than 4 s.
constexpr double parkedAnswerSeconds = 0.5;

// Waits for one descriptor in the event loop, which serves the others (keys, the shared
// port's clients) meanwhile. False at the deadline.
bool waitReady(int fd, short events, double deadline) {
    bool ready = false;
    EventLoop& loop = eventLoop();
    const int id = loop.add(fd, events, [&ready](short) { ready = true; });
    while (!ready && monotonicNow() < deadline) loop.waitUntil(deadline);
    loop.remove(id);
    return ready;
}

// The few bytes of a negotiation, before the line and its queue exist.
bool sendAll(int fd, std::span<const std::uint8_t> bytes, double deadline) {
    while (!bytes.empty()) {
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

enum class Drained { open, closed };

// Reads what the socket holds now: telnet answers are sent, data is dropped, as a freshly
// opened port drops what came before it.
Drained drain(NetworkConnection& c, double deadline) {
    std::uint8_t raw[512];
    rfc::Bytes data;
    rfc::Bytes replies;
    for (;;) {
        const ssize_t got = ::recv(c.socket.get(), raw, sizeof raw, MSG_DONTWAIT);
        if (got > 0) {
            if (c.telnet)
                c.telnet->decode(std::span(raw, static_cast<std::size_t>(got)), data, replies);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return sendAll(c.socket.get(), replies, deadline) ? Drained::open : Drained::closed;
        return Drained::closed;
    }
}

class NetworkSerialLine : public StreamLine {
  public:
    NetworkSerialLine(NetworkConnection connection, int portNumber, std::size_t capacity,
                      std::weak_ptr<NetworkPortsState> state)
        : StreamLine(std::move(connection.socket), serial::portName(portNumber), capacity),
          portNumber_(portNumber),
          address_(std::move(connection.address)),
          setup_(connection.setup),
          telnet_(std::move(connection.telnet)),
          madeAt_(connection.madeAt),
          state_(std::move(state)),
          lines_{setup_.dtr, setup_.rts} {
        // The signal path's last words reach a network port too.
        noteLineOpen(portNumber_, fd().get());
    }
    ~NetworkSerialLine() override {
        noteLineClosed(fd().get());
        // A closed line is never left keyed: a line raised since the open goes back down.
        const serial::ModemLines lowered{lines_.dtr && setup_.dtr, lines_.rts && setup_.rts};
        if (!vanished() && (lines_.dtr != lowered.dtr || lines_.rts != lowered.rts))
            setControlLines(lowered.dtr, lowered.rts);
        close();
        const auto state = state_.lock();
        if (!state) return;
        // Kept connected: the server would restore the port's settings if it closed.
        if (!vanished())
            state->parked[portNumber_] =
                NetworkConnection{releaseFd(), address_, setup_, std::move(telnet_), madeAt_};
        else if (monotonicNow() - madeAt_ < closedAtOnceSeconds)
            state->closedAtOnce.insert(portNumber_);
    }

    // The speed, 8N1 and the lines, where the protocol carries them; raw TCP carries none.
    void configure(const console::LineSetup& setup) {
        setup_ = setup;
        lines_ = {setup.dtr, setup.rts};
        if (telnet_)
            queue(rfc::lineSetup(static_cast<std::uint32_t>(setup.baud), setup.dtr, setup.rts));
    }

    // RFC 2217's SET-CONTROL, never waiting for its answer: ser2net on a pseudo-terminal
    // never gives one. Raw TCP has no control lines: nothing to do.
    void setControlLines(bool dtr, bool rts) override {
        if (vanished()) console::raise(Condition::deviceIoError, name());
        if (telnet_) queue(rfc::setControlLines(dtr, rts));
        lines_ = {dtr, rts};
    }

  protected:
    void decode(std::span<const std::uint8_t> raw) override {
        if (!telnet_) {
            for (std::uint8_t b : raw) push(b, false);
            return;
        }
        data_.clear();
        replies_.clear();
        telnet_->decode(raw, data_, replies_);
        for (std::uint8_t b : data_) push(b, false);
        if (!replies_.empty()) queue(replies_);
    }
    ssize_t writeSome(std::span<const std::uint8_t> bytes) override {
        return ::send(fd().get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void queueEncoded(std::span<const std::uint8_t> bytes) override {
        if (telnet_)
            queue(rfc::escaped(bytes));
        else
            queue(bytes);
    }

  private:
    int portNumber_;
    NetworkAddress address_;
    console::LineSetup setup_;
    std::unique_ptr<rfc::Decoder> telnet_;
    double madeAt_;
    std::weak_ptr<NetworkPortsState> state_;
    serial::ModemLines lines_;
    rfc::Bytes data_;
    rfc::Bytes replies_;
};

[[noreturn]] void unavailable(const std::string& name, const NetworkAddress& address,
                              const std::string& why) {
    console::raise(Condition::deviceUnavailable,
                   name + " (" + addressText(address) + ": " + why + ")");
}

UniqueFd connectWithin(const std::string& name, const NetworkAddress& address, double deadline) {
    serial::TcpConnector connector(address.host, address.port);
    using Stage = serial::TcpConnector::Stage;
    while (connector.stage() == Stage::resolving || connector.stage() == Stage::connecting) {
        if (!waitReady(connector.waitFd(), connector.waitEvents(), deadline))
            unavailable(name, address,
                        "no connection within " +
                            std::to_string(static_cast<int>(serial::connectSeconds)) + " s");
        connector.advance();
    }
    if (connector.stage() == Stage::failed) unavailable(name, address, connector.failure());
    return connector.take();
}

// Offers COM port control and waits for the server's yes; what the port is set to follows.
void negotiate(const std::string& name, NetworkConnection& c, double deadline) {
    const int fd = c.socket.get();
    if (!sendAll(fd, rfc::offers(), deadline)) unavailable(name, c.address, "connection lost");
    while (c.telnet->negotiation().comPort == rfc::Answer::none) {
        if (!waitReady(fd, POLLIN, deadline))
            unavailable(name, c.address, "no RFC 2217 answer (is it telnet(rfc2217) in ser2net?)");
        if (drain(c, deadline) == Drained::closed)
            unavailable(name, c.address, "connection closed by the far end");
    }
    if (c.telnet->negotiation().comPort == rfc::Answer::refused)
        unavailable(name, c.address, "refuses RFC 2217 COM port control");
}

// Watches a new connection for a moment: one the far end closes again at once is refused.
void settle(const std::string& name, NetworkConnection& c) {
    const double deadline = monotonicNow() + settleSeconds;
    while (waitReady(c.socket.get(), POLLIN, deadline)) {
        if (drain(c, deadline) == Drained::closed)
            unavailable(name, c.address,
                        "closed by the far end at once (is the port in use, or the server behind "
                        "an ssh tunnel down?)");
    }
}

}  // namespace

std::string addressText(const NetworkAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return std::string(address.rfc2217 ? "rfc2217://" : "tcp://") + (v6 ? "[" : "") + address.host +
           (v6 ? "]" : "") + ":" + std::to_string(address.port);
}

std::optional<NetworkConnection> NetworkPorts::takeParked(int portNumber,
                                                          const NetworkAddress& address) {
    const auto found = state_->parked.find(portNumber);
    if (found == state_->parked.end()) return std::nullopt;
    NetworkConnection c = std::move(found->second);
    state_->parked.erase(found);
    // A connection that dropped while parked, or to where the port no longer leads, goes.
    if (c.address != address || drain(c, monotonicNow() + parkedAnswerSeconds) == Drained::closed)
        return std::nullopt;
    return c;
}

NetworkConnection NetworkPorts::connect(int portNumber, const NetworkAddress& address,
                                        const console::LineSetup& setup) {
    const std::string name = serial::portName(portNumber);
    const double deadline = monotonicNow() + serial::connectSeconds;
    NetworkConnection c{connectWithin(name, address, deadline), address, setup,
                        address.rfc2217 ? std::make_unique<rfc::Decoder>() : nullptr,
                        monotonicNow()};
    if (c.telnet) negotiate(name, c, deadline);
    if (state_->closedAtOnce.contains(portNumber)) settle(name, c);
    state_->closedAtOnce.erase(portNumber);
    return c;
}

std::unique_ptr<console::SerialLine> NetworkPorts::open(int portNumber,
                                                        const NetworkAddress& address,
                                                        const console::LineSetup& setup,
                                                        std::size_t receiveCapacity) {
    std::optional<NetworkConnection> kept = takeParked(portNumber, address);
    const bool setUp = kept && kept->setup == setup;
    if (!kept) kept = connect(portNumber, address, setup);
    auto line =
        std::make_unique<NetworkSerialLine>(std::move(*kept), portNumber, receiveCapacity, state_);
    if (!setUp) line->configure(setup);
    return line;
}

}  // namespace platform
