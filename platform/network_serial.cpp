// The network port: a connection (a stream line on a socket, with RFC 2217's telnet stream
// taken apart on the way in and its data escaped on the way out) kept by the port for the whole
// run, the lines opened on it as views, and the reconnection after a drop, run by the event
// loop's callbacks (the connector's descriptors, the socket, a timer) whatever the program is
// waiting in. Every socket write carries MSG_NOSIGNAL: a dropped connection is a failed write
// (condition 57), never a SIGPIPE.
#include "platform/network_serial.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>
#include <vector>

#include "console/failure.h"
#include "platform/event_loop.h"
#include "platform/last_words.h"
#include "platform/stream_line.h"
#include "serial/rfc2217.h"
#include "serial/serial.h"
#include "serial/tcp_connect.h"
#include "serial/unique_fd.h"

namespace platform {

namespace rfc = serial::rfc2217;
using console::Condition;
using serial::UniqueFd;

void RoundTrip::sent(double now) {
    // The oldest write still unanswered is the one timed; one too old answers nothing now.
    if (!sentAt_ || now - *sentAt_ > longestSeconds) sentAt_ = now;
}

void RoundTrip::heard(double now) {
    if (!sentAt_) return;
    add(now - *sentAt_);
    sentAt_.reset();
}

void RoundTrip::add(double seconds) {
    if (seconds < 0 || seconds > longestSeconds) return;
    samples_[count_++ % kept] = seconds;
}

double RoundTrip::seconds() const {
    if (count_ == 0) return unknownSeconds;
    const std::size_t n = std::min(count_, kept);
    return *std::max_element(samples_, samples_ + n);
}

namespace {

// A connection the far end closes within this after it was made was refused, in effect
// (ser2net's "Port already in use", an ssh tunnel whose far side is down).
constexpr double settleSeconds = 0.5;
// Between two attempts to connect again.
constexpr double retrySeconds = 1.0;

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

// The same without any wait, for the background: a fresh socket takes a few bytes at once.
bool sendNow(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0)
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        else if (put < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

enum class Drained { open, closed };

// Reads what the socket holds now: telnet answers are sent, data is dropped, as a freshly
// opened port drops what came before it.
Drained drain(int fd, rfc::Decoder* telnet) {
    std::uint8_t raw[512];
    rfc::Bytes data;
    rfc::Bytes replies;
    for (;;) {
        const ssize_t got = ::recv(fd, raw, sizeof raw, MSG_DONTWAIT);
        if (got > 0) {
            if (telnet)
                telnet->decode(std::span(raw, static_cast<std::size_t>(got)), data, replies);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return sendNow(fd, replies) ? Drained::open : Drained::closed;
        return Drained::closed;
    }
}

// The live connection: pumped by the event loop while the port keeps it, a line opened on the
// port or not.
class Connection : public StreamLine {
  public:
    Connection(UniqueFd socket, const std::string& name, std::size_t capacity,
               std::unique_ptr<rfc::Decoder> telnet, RoundTrip& roundTrip,
               std::function<void()> onGone)
        : StreamLine(std::move(socket), name, capacity),
          telnet_(std::move(telnet)),
          roundTrip_(roundTrip),
          onGone_(std::move(onGone)) {}
    ~Connection() override {
        noteLineClosed(fd().get());
        close();
    }
    int socket() const { return fd().get(); }

    // The speed, 8N1 and the lines, where the protocol carries them; raw TCP carries none.
    void configure(const console::LineSetup& setup) {
        if (telnet_)
            queue(rfc::lineSetup(static_cast<std::uint32_t>(setup.baud), setup.dtr, setup.rts));
    }

    // RFC 2217's SET-CONTROL, never waiting for its answer: ser2net on a pseudo-terminal
    // never gives one. Raw TCP has no control lines: nothing to do.
    void setControlLines(bool dtr, bool rts) override {
        if (vanished()) console::raise(Condition::deviceIoError, name());
        if (telnet_) queue(rfc::setControlLines(dtr, rts));
    }

    void send(std::span<const std::uint8_t> bytes) override {
        roundTrip_.sent(monotonicNow());
        StreamLine::send(bytes);
    }

    bool gone() const { return vanished(); }

  protected:
    void decode(std::span<const std::uint8_t> raw) override {
        acknowledgeAtOnce();
        if (!telnet_) {
            for (std::uint8_t b : raw) push(b, false);
            if (!raw.empty()) roundTrip_.heard(monotonicNow());
            return;
        }
        data_.clear();
        replies_.clear();
        telnet_->decode(raw, data_, replies_);
        for (std::uint8_t b : data_) push(b, false);
        if (!data_.empty()) roundTrip_.heard(monotonicNow());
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
    void onVanished() override {
        if (onGone_) onGone_();
    }

  private:
    // The server's next small write goes out only once its last is acknowledged (Nagle, in
    // ser2net and in most relays), and Linux holds an acknowledgement up to 40 ms: every
    // answer in pieces, the echo then the rig's answer, would wait that long. The kernel
    // forgets the setting as it goes, so it is set again after every read.
    void acknowledgeAtOnce() {
        const int on = 1;
        ::setsockopt(fd().get(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    std::unique_ptr<rfc::Decoder> telnet_;
    RoundTrip& roundTrip_;
    std::function<void()> onGone_;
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
// (No round trip is taken from it: ser2net greets before the offers arrive.)
void negotiate(const std::string& name, const NetworkAddress& address, int fd, rfc::Decoder& telnet,
               double deadline) {
    if (!sendAll(fd, rfc::offers(), deadline)) unavailable(name, address, "connection lost");
    while (telnet.negotiation().comPort == rfc::Answer::none) {
        if (!waitReady(fd, POLLIN, deadline))
            unavailable(name, address, "no RFC 2217 answer (is it telnet(rfc2217) in ser2net?)");
        if (drain(fd, &telnet) == Drained::closed)
            unavailable(name, address, "connection closed by the far end");
    }
    if (telnet.negotiation().comPort == rfc::Answer::refused)
        unavailable(name, address, "refuses RFC 2217 COM port control");
}

}  // namespace

// One port on the network for the whole run: its connection, or the way back to one.
class NetworkPort {
  public:
    NetworkPort(int portNumber, NetworkAddress address, const console::LineSetup& setup,
                std::size_t capacity)
        : portNumber_(portNumber),
          name_(serial::portName(portNumber)),
          address_(std::move(address)),
          setup_(setup),
          capacity_(capacity),
          timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (timer_) timerId_ = eventLoop().add(timer_.get(), POLLIN, [this](short) { onTimer(); });
    }
    ~NetworkPort() {
        stopWatching();
        if (timerId_ >= 0) eventLoop().remove(timerId_);
    }
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    // The first connection, waited for in the event loop; deviceUnavailable when it fails.
    void connectNow() {
        const double deadline = monotonicNow() + serial::connectSeconds;
        UniqueFd socket = connectWithin(name_, address_, deadline);
        std::unique_ptr<rfc::Decoder> telnet;
        if (address_.rfc2217) {
            telnet = std::make_unique<rfc::Decoder>();
            negotiate(name_, address_, socket.get(), *telnet, deadline);
        }
        becomeUp(std::move(socket), std::move(telnet));
    }

    const NetworkAddress& address() const { return address_; }
    const std::string& name() const { return name_; }

    // The connection when it is up; one found gone is let go here, and the way back begun.
    Connection* live() {
        if (connection_ && connection_->gone()) retire();
        return connection_.get();
    }
    const Connection* current() const {
        return connection_ && !connection_->gone() ? connection_.get() : nullptr;
    }

    // The set-up of the port as the next open asks it: sent only when it changed.
    void setUp(const console::LineSetup& setup) {
        if (setup == setup_) return;
        setup_ = setup;
        if (Connection* c = live()) c->configure(setup_);
    }
    const console::LineSetup& setup() const { return setup_; }

    std::uint64_t drops() const { return drops_; }
    std::uint64_t reconnects() const { return reconnects_; }
    std::uint64_t arrivals() const {
        return arrivalsBefore_ + (connection_ ? connection_->arrivals() : 0);
    }
    double roundTripSeconds() const { return roundTrip_.seconds(); }

  private:
    enum class Step { up, waiting, connecting, negotiating, settling };

    void becomeUp(UniqueFd socket, std::unique_ptr<rfc::Decoder> telnet) {
        stopWatching();
        connection_ = std::make_unique<Connection>(std::move(socket), name_, capacity_,
                                                   std::move(telnet), roundTrip_, [this] {
                                                       // Let go of it outside its own callback.
                                                       armTimer(monotonicNow());
                                                   });
        connection_->configure(setup_);
        // The signal path's last words reach the rig over this connection too.
        noteLineHeld(portNumber_, connection_->socket());
        if (made_) ++reconnects_;
        made_ = true;
        step_ = Step::up;
    }

    void retire() {
        arrivalsBefore_ += connection_->arrivals();
        connection_.reset();
        ++drops_;
        attempt();
    }

    void attempt() {
        stopWatching();
        connector_ = std::make_unique<serial::TcpConnector>(address_.host, address_.port);
        step_ = Step::connecting;
        armTimer(monotonicNow() + serial::connectSeconds);
        advanceConnector();
    }

    void retryLater() {
        stopWatching();
        step_ = Step::waiting;
        armTimer(monotonicNow() + retrySeconds);
    }

    void advanceConnector() {
        using Stage = serial::TcpConnector::Stage;
        unwatch();
        if (connector_->stage() == Stage::failed) return retryLater();
        if (connector_->stage() == Stage::connected) {
            socket_ = connector_->take();
            connector_.reset();
            telnet_ = address_.rfc2217 ? std::make_unique<rfc::Decoder>() : nullptr;
            if (telnet_) {
                if (!sendNow(socket_.get(), rfc::offers())) return retryLater();
                step_ = Step::negotiating;
            } else {
                step_ = Step::settling;
                armTimer(monotonicNow() + settleSeconds);
            }
            watchId_ = eventLoop().add(socket_.get(), POLLIN, [this](short) { onSocket(); });
            return;
        }
        watchId_ = eventLoop().add(connector_->waitFd(), connector_->waitEvents(), [this](short) {
            connector_->advance();
            advanceConnector();
        });
    }

    void onSocket() {
        if (drain(socket_.get(), telnet_.get()) == Drained::closed) return retryLater();
        if (step_ != Step::negotiating) return;
        const rfc::Answer answer = telnet_->negotiation().comPort;
        if (answer == rfc::Answer::none) return;
        if (answer == rfc::Answer::refused) return retryLater();
        step_ = Step::settling;
        armTimer(monotonicNow() + settleSeconds);
    }

    void onTimer() {
        std::uint64_t expirations = 0;
        if (::read(timer_.get(), &expirations, sizeof expirations) != sizeof expirations) return;
        switch (step_) {
            case Step::up:
                live();  // the connection went: let go of it
                return;
            case Step::waiting:
                return attempt();
            case Step::connecting:
            case Step::negotiating:
                return retryLater();  // no connection in time
            case Step::settling:
                becomeUp(std::move(socket_), std::move(telnet_));
                return;
        }
    }

    void armTimer(double at) {
        if (!timer_) return;
        itimerspec when{};
        const double whole = std::floor(at);
        when.it_value.tv_sec = static_cast<time_t>(whole);
        when.it_value.tv_nsec = std::max(1L, static_cast<long>((at - whole) * 1e9));
        ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    }

    void unwatch() {
        if (watchId_ >= 0) eventLoop().remove(watchId_);
        watchId_ = -1;
    }
    // Ends an attempt under way: its descriptors leave the loop and close.
    void stopWatching() {
        unwatch();
        connector_.reset();
        socket_.reset();
        telnet_.reset();
    }

    int portNumber_;
    std::string name_;
    NetworkAddress address_;
    console::LineSetup setup_;
    std::size_t capacity_;
    std::unique_ptr<Connection> connection_;
    RoundTrip roundTrip_;
    Step step_ = Step::waiting;
    bool made_ = false;
    std::uint64_t drops_ = 0;
    std::uint64_t reconnects_ = 0;
    std::uint64_t arrivalsBefore_ = 0;
    // The attempt under way.
    std::unique_ptr<serial::TcpConnector> connector_;
    UniqueFd socket_;
    std::unique_ptr<rfc::Decoder> telnet_;
    int watchId_ = -1;
    UniqueFd timer_;
    int timerId_ = -1;
};

namespace {

// A line opened on a network port: the port's connection while it is up; while the port
// reconnects, nothing arrives and what is sent goes nowhere, as with a rig switched off.
class NetworkLine : public console::SerialLine {
  public:
    NetworkLine(std::shared_ptr<NetworkPort> port, const console::LineSetup& setup)
        : port_(std::move(port)), setup_(setup), lines_{setup.dtr, setup.rts} {
        // A freshly opened port starts empty, and a drop before it opened is none of its own.
        if (Connection* c = port_->live()) {
            try {
                c->update();
            } catch (const console::Failure&) {
            }
        }
        Connection* c = port_->live();
        dropsSeen_ = port_->drops();
        if (c) c->discardInput();
        base_ = port_->arrivals();
    }
    ~NetworkLine() override {
        // A closed line is never left keyed: a line raised since the open goes back down, and
        // none is raised by a close (a port reopened keyed, and unkeyed since).
        const serial::ModemLines closing{lines_.dtr && setup_.dtr, lines_.rts && setup_.rts};
        if (lines_.dtr == closing.dtr && lines_.rts == closing.rts) return;
        try {
            if (Connection* c = port_->live()) c->setControlLines(closing.dtr, closing.rts);
        } catch (const console::Failure&) {
        }
    }
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    void update() override {
        reportDrop();
        if (Connection* c = port_->live()) {
            try {
                c->update();
            } catch (const console::Failure&) {
                reportDrop();
                throw;
            }
        }
    }
    std::size_t waiting() const override {
        const Connection* c = port_->current();
        return c ? c->waiting() : 0;
    }
    std::uint64_t arrivals() const override { return port_->arrivals() - base_; }
    std::vector<std::uint8_t> take(std::size_t n) override {
        Connection* c = port_->live();
        return c ? c->take(n) : std::vector<std::uint8_t>{};
    }
    void send(std::span<const std::uint8_t> bytes) override {
        reportDrop();
        if (Connection* c = port_->live()) {
            try {
                c->send(bytes);
            } catch (const console::Failure&) {
                reportDrop();
                throw;
            }
        }
    }
    void setControlLines(bool dtr, bool rts) override {
        reportDrop();
        lines_ = {dtr, rts};
        if (Connection* c = port_->live()) c->setControlLines(dtr, rts);
    }
    console::LineStatus status() const override {
        return {true, port_->current() == nullptr, port_->reconnects(), port_->roundTripSeconds()};
    }

  private:
    // A drop since this line last looked is condition 57, once; then the port reconnects.
    void reportDrop() {
        port_->live();
        if (port_->drops() == dropsSeen_) return;
        dropsSeen_ = port_->drops();
        console::raise(Condition::deviceIoError, port_->name());
    }

    std::shared_ptr<NetworkPort> port_;
    console::LineSetup setup_;
    serial::ModemLines lines_;
    std::uint64_t dropsSeen_ = 0;
    std::uint64_t base_ = 0;
};

}  // namespace

std::string addressText(const NetworkAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return std::string(address.rfc2217 ? "rfc2217://" : "tcp://") + (v6 ? "[" : "") + address.host +
           (v6 ? "]" : "") + ":" + std::to_string(address.port);
}

NetworkPorts::NetworkPorts() = default;
NetworkPorts::~NetworkPorts() = default;

std::unique_ptr<console::SerialLine> NetworkPorts::open(int portNumber,
                                                        const NetworkAddress& address,
                                                        const console::LineSetup& setup,
                                                        std::size_t receiveCapacity) {
    std::shared_ptr<NetworkPort>& slot = ports_[portNumber];
    if (slot && slot->address() != address) slot.reset();
    if (!slot) {
        auto port = std::make_shared<NetworkPort>(portNumber, address, setup, receiveCapacity);
        port->connectNow();
        slot = std::move(port);
    } else {
        slot->setUp(setup);
    }
    return std::make_unique<NetworkLine>(slot, setup);
}

}  // namespace platform
