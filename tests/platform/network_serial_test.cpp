// Network lines against a loopback listener served from the event loop itself (as the program's
// own waits serve it): raw and RFC 2217 bytes both ways, the line set-up on the wire, refusals,
// drops with no SIGPIPE, and the connection kept between opens.
#include "platform/network_serial.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "platform/event_loop.h"
#include "platform/posix_serial.h"
#include "serial/rfc2217.h"
#include "serial/unique_fd.h"
#include "tests/platform/failure_condition.h"
#include "tests/support/hex.h"

namespace {

using console::Condition;
using platform::eventLoop;
using platform::monotonicNow;
using platform::NetworkAddress;
using serial::UniqueFd;
using test_support::hex;
using test_support::unhex;
using Bytes = std::vector<std::uint8_t>;

// ser2net 4's greeting on a telnet(rfc2217) port.
const Bytes ser2netGreeting =
    unhex("FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C");

// A far end on 127.0.0.1: accepts from inside the event loop and says `greeting` at once.
class FarServer {
  public:
    explicit FarServer(Bytes greeting = {}) : greeting_(std::move(greeting)) {
        listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address),
                  0);
        EXPECT_EQ(::listen(listener_.get(), 4), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        watch_ = eventLoop().add(listener_.get(), POLLIN, [this](short) { accept(); });
    }
    ~FarServer() { eventLoop().remove(watch_); }
    FarServer(const FarServer&) = delete;
    FarServer& operator=(const FarServer&) = delete;

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    // Says its greeting to each new client and closes at once, as ser2net does to a second
    // client of a port in use.
    bool busy = false;
    // Everything received since the last call, waiting up to a few seconds for `least` bytes.
    Bytes received(std::size_t least = 0) {
        const double end = monotonicNow() + 5;
        while (connection_ && got_.size() < least && monotonicNow() < end) {
            eventLoop().waitUntil(monotonicNow() + 0.01);
            readSome();
        }
        readSome();
        return std::exchange(got_, {});
    }
    void send(const Bytes& bytes) {
        ASSERT_EQ(::send(connection_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The far end goes away at once (a reset, as a killed server's kernel gives).
    void drop() {
        linger hard{1, 0};
        ::setsockopt(connection_.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        connection_.reset();
    }

  private:
    void accept() {
        connection_ = UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK));
        ++accepted_;
        if (!greeting_.empty()) send(greeting_);
        if (busy) connection_.reset();
    }
    void readSome() {
        std::uint8_t chunk[4096];
        ssize_t n;
        while (connection_ && (n = ::recv(connection_.get(), chunk, sizeof chunk, 0)) > 0)
            got_.insert(got_.end(), chunk, chunk + n);
    }

    Bytes greeting_;
    UniqueFd listener_;
    UniqueFd connection_;
    std::uint16_t port_ = 0;
    int watch_ = -1;
    int accepted_ = 0;
    Bytes got_;
};

using platform_test::conditionOf;

bool serveUntil(const std::function<bool()>& done) {
    const double end = monotonicNow() + 5;
    while (!done() && monotonicNow() < end) eventLoop().waitUntil(monotonicNow() + 0.01);
    return done();
}

class NetworkSerialTest : public ::testing::Test {
  protected:
    // The program never dies of a write to a closed connection, whatever SIGPIPE is set to.
    NetworkSerialTest() { previous_ = std::signal(SIGPIPE, SIG_DFL); }
    ~NetworkSerialTest() override { std::signal(SIGPIPE, previous_); }

    // Ports 1 and 2 at the server, the way the options file says.
    void route(const FarServer& server, bool rfc2217) {
        ports.setNetworkPorts([&server, rfc2217](int) {
            return NetworkAddress{rfc2217, "127.0.0.1", server.port()};
        });
    }

    platform::PosixSerialPorts ports;

  private:
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(NetworkSerialTest, RawBytesPassUnchangedAndControlLinesAreNotCarried) {
    FarServer far;
    route(far, false);
    auto line = ports.open(1, {19200, true, false});
    const Bytes awkward = unhex("FE FE 94 E0 03 FD FF FF 00 0D 0A FF FB 2C");
    line->send(awkward);
    EXPECT_EQ(hex(far.received(awkward.size())), hex(awkward));
    far.send(awkward);
    ASSERT_TRUE(serveUntil([&] { return line->waiting() == awkward.size(); }));
    EXPECT_EQ(line->take(100), awkward);
    // Raw TCP has no speed and no lines: nothing but the data ever goes on the wire.
    line->setControlLines(false, true);
    line.reset();
    EXPECT_EQ(hex(far.received()), "");
}

TEST_F(NetworkSerialTest, Rfc2217SetsThePortUpAndEscapesTheData) {
    FarServer far(ser2netGreeting);
    route(far, true);
    auto line = ports.open(1, {19200, false, true});
    // The offers, the replies to the greeting, then the set-up: 19200 8N1, no flow control,
    // DTR off before RTS on. Nothing waited on the answers.
    EXPECT_EQ(
        hex(far.received(70)),
        "FF FB 00 FF FD 00 FF FB 2C FF FD 03 FF FB 03 FF FE 01 "
        "FF FA 2C 01 00 00 4B 00 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
        "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0 FF FA 2C 05 09 FF F0 FF FA 2C 05 0B FF F0");
    line->send(unhex("FE FF FD"));
    EXPECT_EQ(hex(far.received(4)), "FE FF FF FD");
    // The server's answers and notices are no data; its doubled FF is one.
    far.send(unhex("FF FA 2C 65 00 00 4B 00 FF F0 FE FE FF FF FD FF FA 2C 6B 00 FF F0"));
    ASSERT_TRUE(serveUntil([&] { return line->waiting() == 4; }));
    EXPECT_EQ(hex(line->take(10)), "FE FE FF FD");
    // Keying and unkeying on RTS, in order with the data.
    line->setControlLines(false, false);
    EXPECT_EQ(hex(far.received(14)), "FF FA 2C 05 09 FF F0 FF FA 2C 05 0C FF F0");
}

TEST_F(NetworkSerialTest, TheConnectionIsKeptBetweenOpensAndSetUpAgainOnlyWhenItChanges) {
    FarServer far(ser2netGreeting);
    route(far, true);
    {
        auto line = ports.open(1, {1200, true, true});
        line->setControlLines(true, false);  // keyed on RTS, then closed while keyed
    }
    far.received(70);
    far.send(unhex("41 42"));  // arrives while closed: a reopened port starts empty
    {
        auto line = ports.open(1, {1200, true, true});
        EXPECT_EQ(line->waiting(), 0u);
        line->send(unhex("FE FD"));
        // Only the data: the port is as it was set up, and the closed line unkeyed itself.
        EXPECT_EQ(hex(far.received(2)), "FE FD");
    }
    auto changed = ports.open(1, {9600, true, true});
    EXPECT_EQ(hex(far.received(10)).substr(0, 29), "FF FA 2C 01 00 00 25 80 FF F0");
    EXPECT_EQ(far.accepted(), 1);
}

TEST_F(NetworkSerialTest, AClosedLineKeyedOnALineLowersItBeforeItIsParked) {
    FarServer far(ser2netGreeting);
    route(far, true);
    {
        auto line = ports.open(1, {1200, true, false});
        far.received(70);
        line->setControlLines(true, true);
        EXPECT_EQ(hex(far.received(14)), "FF FA 2C 05 08 FF F0 FF FA 2C 05 0B FF F0");
    }
    EXPECT_EQ(hex(far.received(14)), "FF FA 2C 05 0C FF F0 FF FA 2C 05 08 FF F0");
}

// The condition a line operation raises now, or none.
std::optional<Condition> raisedBy(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const console::Failure& failure) {
        return failure.condition();
    }
    return std::nullopt;
}

TEST_F(NetworkSerialTest, ADropIsADeviceErrorOnceAndTheLineReconnectsByItself) {
    FarServer far;
    route(far, false);
    auto line = ports.open(1);
    EXPECT_FALSE(line->status().reconnecting);
    far.drop();
    std::string subject;
    EXPECT_TRUE(serveUntil([&] {
        try {
            if (subject.empty()) line->update();
        } catch (const console::Failure& failure) {
            if (failure.condition() == Condition::deviceIoError) subject = failure.subject();
        }
        return !subject.empty();
    }));
    EXPECT_EQ(subject, "COM1");
    // Told once; then the line waits for its connection with no error and no open.
    EXPECT_EQ(raisedBy([&] { line->update(); }), std::nullopt);
    ASSERT_TRUE(serveUntil([&] { return !line->status().reconnecting; }));
    EXPECT_EQ(far.accepted(), 2);
    EXPECT_EQ(line->status().reconnects, 1u);
    line->send(Bytes{0x41});
    EXPECT_EQ(hex(far.received(1)), "41");
}

TEST_F(NetworkSerialTest, WhileTheServerIsAwayOpensReturnAtOnceAndSendsGoNowhere) {
    auto far = std::make_unique<FarServer>();
    const NetworkAddress address{false, "127.0.0.1", far->port()};
    ports.setNetworkPorts([address](int) { return address; });
    ports.open(1).reset();
    far->drop();
    far.reset();  // nothing listens there any more: every attempt is refused
    auto line = ports.open(1);
    EXPECT_TRUE(line->status().reconnecting);
    EXPECT_TRUE(line->status().network);
    EXPECT_EQ(raisedBy([&] { line->send(Bytes{0x41}); }), std::nullopt);
    EXPECT_EQ(line->waiting(), 0u);
    EXPECT_EQ(raisedBy([&] { ports.open(1); }), std::nullopt);
}

TEST_F(NetworkSerialTest, AConnectionThatDroppedWhileClosedIsMadeAgainInTheBackground) {
    FarServer far;
    route(far, false);
    ports.open(1)->send(Bytes{0x41});
    EXPECT_EQ(hex(far.received(1)), "41");
    far.drop();
    ASSERT_TRUE(serveUntil([&] { return far.accepted() == 2; }));
    auto line = ports.open(1);
    // Dropped before this line opened: no error of its own.
    ASSERT_TRUE(serveUntil([&] { return !line->status().reconnecting; }));
    EXPECT_EQ(raisedBy([&] { line->update(); }), std::nullopt);
    line->send(Bytes{0x42});
    EXPECT_EQ(hex(far.received(1)), "42");
}

TEST_F(NetworkSerialTest, AConnectionThatCannotBeMadeIsUnavailable) {
    std::uint16_t closedPort = 0;
    {
        FarServer gone;
        closedPort = gone.port();
    }
    const std::string refused = std::to_string(closedPort) + ": connection refused)";
    // Each address beside the start of the failure's subject; pushed one by one, as GCC 12 at
    // -O3 misreads an array of them as used before it is made.
    std::vector<std::pair<NetworkAddress, std::string>> cases;
    cases.emplace_back(NetworkAddress{false, "127.0.0.1", closedPort},
                       "COM2 (tcp://127.0.0.1:" + refused);
    cases.emplace_back(NetworkAddress{true, "127.0.0.1", closedPort},
                       "COM2 (rfc2217://127.0.0.1:" + refused);
    cases.emplace_back(
        NetworkAddress{false, "no-such-host.invalid", 3001},
        "COM2 (tcp://no-such-host.invalid:3001: cannot look up no-such-host.invalid: ");
    for (const auto& [address, expected] : cases) {
        ports.setNetworkPorts([&address](int) { return address; });
        std::string subject;
        EXPECT_EQ(conditionOf([&] { ports.open(2); }, &subject), Condition::deviceUnavailable);
        EXPECT_EQ(subject.substr(0, expected.size()), expected);
    }
}

TEST_F(NetworkSerialTest, AConnectionThatNeverCompletesEndsInTimeWhileTheLoopServesTheRest) {
    // A listener whose queue is full drops every further SYN: the connect never completes.
    const UniqueFd full(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(full.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(full.get(), 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(full.get(), reinterpret_cast<sockaddr*>(&address), &length);
    const UniqueFd queued(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(queued.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    ports.setNetworkPorts([port](int) { return NetworkAddress{false, "127.0.0.1", port}; });

    // Another descriptor of the program (a key, a client of the shared port) wants service.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd near(pair[0]);
    const UniqueFd far(pair[1]);
    bool served = false;
    const int watch = eventLoop().add(near.get(), POLLIN, [&](short) {
        std::uint8_t byte;
        served = ::read(near.get(), &byte, 1) == 1;
    });
    ASSERT_EQ(::write(far.get(), "k", 1), 1);

    std::string subject;
    EXPECT_EQ(conditionOf([&] { ports.open(1); }, &subject), Condition::deviceUnavailable);
    eventLoop().remove(watch);
    EXPECT_EQ(subject,
              "COM1 (tcp://127.0.0.1:" + std::to_string(port) + ": no connection within 3 s)");
    EXPECT_TRUE(served);
}

TEST_F(NetworkSerialTest, AFarEndThatClosesAtOnceIsTriedAgainUntilAConnectionStays) {
    FarServer far(unhex("50 6F 72 74 20 61 6C 72 65 61 64 79 20 69 6E 20 75 73 65 0D 0A"));
    far.busy = true;
    route(far, false);
    // The first connection looks made, and is closed again at once.
    auto line = ports.open(1);
    // Closed again at once each time: the line stays reconnecting, trying about once a second.
    ASSERT_TRUE(serveUntil([&] { return far.accepted() >= 3; }));
    EXPECT_TRUE(line->status().reconnecting);
    far.busy = false;
    ASSERT_TRUE(serveUntil([&] { return !line->status().reconnecting; }));
    line->send(Bytes{0x41});
    EXPECT_EQ(hex(far.received(1)).substr(0, 2), "41");
}

TEST_F(NetworkSerialTest, AServerThatRefusesComPortControlIsUnavailable) {
    // A plain telnet server: no to COM port control.
    FarServer far(unhex("FF FE 2C"));
    route(far, true);
    std::string subject;
    EXPECT_EQ(conditionOf([&] { ports.open(1); }, &subject), Condition::deviceUnavailable);
    EXPECT_EQ(subject, "COM1 (rfc2217://127.0.0.1:" + std::to_string(far.port()) +
                           ": refuses RFC 2217 COM port control)");
}

TEST_F(NetworkSerialTest, AHostNameIsLookedUpWithoutHoldingTheLoop) {
    FarServer far;
    ports.setNetworkPorts([&far](int) { return NetworkAddress{false, "localhost", far.port()}; });
    // localhost may lead to ::1 first, where nothing listens; the next address is tried.
    auto line = ports.open(1);
    line->send(Bytes{0x41});
    EXPECT_EQ(hex(far.received(1)), "41");
}

TEST(RoundTrip, TheLongestOfTheLastFewAnswersAndNoWaitForARigThatSaidNothing) {
    platform::RoundTrip trip;
    EXPECT_EQ(trip.seconds(), platform::RoundTrip::unknownSeconds);
    // The oldest unanswered write is timed; an answer with nothing written counts nothing.
    trip.sent(10.0);
    trip.sent(10.05);
    trip.heard(10.1);
    trip.heard(10.2);
    EXPECT_NEAR(trip.seconds(), 0.1, 1e-9);
    // A quick answer does not shrink it until the slow one has left the last four.
    for (double at : {20.0, 21.0, 22.0}) {
        trip.sent(at);
        trip.heard(at + 0.02);
    }
    EXPECT_NEAR(trip.seconds(), 0.1, 1e-9);
    trip.sent(23.0);
    trip.heard(23.02);
    EXPECT_NEAR(trip.seconds(), 0.02, 1e-9);
    // A write never answered is no round trip: the next write is timed afresh.
    trip.sent(30.0);
    trip.sent(35.0);
    trip.heard(35.3);
    EXPECT_NEAR(trip.seconds(), 0.3, 1e-9);
    trip.sent(40.0);
    trip.heard(42.0);
    EXPECT_NEAR(trip.seconds(), 0.3, 1e-9);
}

TEST(NetworkAddressText, AsTheOptionsFileWritesIt) {
    EXPECT_EQ(platform::addressText({true, "shack.local", 3001}), "rfc2217://shack.local:3001");
    EXPECT_EQ(platform::addressText({false, "::1", 3002}), "tcp://[::1]:3002");
}

}  // namespace
