// The shared control port's sockets on loopback: several clients each served in order, the
// connections past the bound refused, and clients that stop reading, close mid-line or pile up
// output dropped without holding up the others.
#include "platform/socket_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "console/failure.h"
#include "platform/event_loop.h"
#include "serial/unique_fd.h"

namespace {

using platform::eventLoop;
using platform::monotonicNow;
using serial::UniqueFd;

// Client and server run on one thread. The connect returns once the kernel has queued the
// connection on the listening socket, before the server has accepted it, so tests wait for
// `connections` to rise before they use a client's number.
UniqueFd connectTo(int port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval wait{0, 20000};
    setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// The bytes must go out in one call. MSG_NOSIGNAL turns a send to a closed peer into an error
// rather than a SIGPIPE that would end the whole test run. A failed ASSERT here returns from put()
// alone; the calling test goes on.
void put(const UniqueFd& fd, std::string_view bytes) {
    ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// Serves a bounded number of loop passes and reads what has come, until `done` holds.
class SocketServerTest : public ::testing::Test {
  protected:
    // By client number, the text not yet answered: complete lines are cut out, an unfinished one
    // stays. The entry itself remains when its text is empty, so count() still shows that a
    // client's bytes were read.
    std::map<int, std::string> received;
    // Client numbers in the order their disconnections were reported.
    std::vector<int> gone;
    // Counts connections reported so far and never goes down, so a newcomer that takes a freed
    // place among eight brings it to 9.
    int connections = 0;
    // Declared last so that it is destroyed first, while the members its callbacks write to still
    // exist.
    std::unique_ptr<platform::SocketServer> server;

    // Port 0 lets the system pick a free port, which server->port() then gives to the clients; a
    // fixed number could collide with another program.
    void start(platform::ServerLimits limits = {}) {
        platform::SocketServer::Callbacks callbacks;
        callbacks.connected = [this](int) { ++connections; };
        callbacks.received = [this](int client, std::string_view bytes) {
            received[client] += bytes;
            // Every complete line is answered with its client's number and the line.
            std::string& text = received[client];
            // One arrival may hold several lines or part of one. From client 1, "a0\nb0\n" gives
            // "1:a0\n" and "1:b0\n", while "half a li" has no newline and waits in the map.
            for (std::size_t end; (end = text.find('\n')) != std::string::npos;) {
                const std::string line = text.substr(0, end);
                text.erase(0, end + 1);
                if (line == "bye") {
                    server->send(client, "see you\n");
                    server->closeAfterSending(client);
                    // Whatever follows "bye" in the same text is left unanswered, as the
                    // connection is already set to close.
                    return;
                }
                server->send(client, std::to_string(client) + ":" + line + "\n");
            }
        };
        callbacks.disconnected = [this](int client) { gone.push_back(client); };
        server = std::make_unique<platform::SocketServer>("127.0.0.1", 0, callbacks, limits);
        ASSERT_GT(server->port(), 0);
    }

    // The condition is tested before each pass, so one that already holds costs no wait, and once
    // more after the last pass. With 400 passes of at most 10 ms, a condition that never comes
    // true gives up after about 4 s.
    template <class Condition>
    bool serveUntil(Condition done) {
        for (int pass = 0; pass < 400; ++pass) {
            if (done()) return true;
            eventLoop().waitUntil(monotonicNow() + 0.01);
        }
        return done();
    }

    // Reads what the server has sent to `fd` while serving, up to `wanted` bytes or EOF.
    std::string readFrom(const UniqueFd& fd, std::size_t wanted, bool* closed = nullptr) {
        std::string text;
        // Each pass lets the server work for up to 5 ms, then looks without blocking; a blocking
        // read would stop the very loop that has to produce the answer. 200 passes bound the wait
        // to about a second. A chunk is added whole, so the result can be longer than `wanted`.
        for (int pass = 0; pass < 200 && text.size() < wanted; ++pass) {
            eventLoop().waitUntil(monotonicNow() + 0.005);
            char buffer[4096];
            const ssize_t n = recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            // Zero is an orderly close. An error other than "nothing yet", such as a reset, also
            // counts as closed. `closed` is only ever set to true, so the caller must start it at
            // false.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                if (closed) *closed = true;
                break;
            }
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }
};

TEST_F(SocketServerTest, EightClientsAtOnceAreEachAnsweredInOrder) {
    start();
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(connectTo(server->port()));
    ASSERT_TRUE(serveUntil([&] { return connections == 8; }));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const std::string n = std::to_string(i);
        // Both lines leave in one send, so the server has to split them itself and keep their
        // order.
        put(clients[i], std::string("a").append(n).append("\nb").append(n).append("\n"));
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // Clients are numbered from 1 in the order they connected, so index 0 expects
        // "1:a0\n1:b0\n". Answers for the later clients wait in their sockets while the earlier
        // ones are read.
        const std::string id = std::to_string(i + 1);
        const std::string expected =
            id + ":a" + std::to_string(i) + "\n" + id + ":b" + std::to_string(i) + "\n";
        EXPECT_EQ(readFrom(clients[i], expected.size()), expected);
    }
    EXPECT_TRUE(gone.empty());
}

TEST_F(SocketServerTest, ConnectionsPastTheBoundAreClosedAndTheOthersStayServed) {
    start();
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 100; ++i) clients.push_back(connectTo(server->port()));
    ASSERT_TRUE(serveUntil([&] { return connections == 8; }));
    int refused = 0;
    // The first eight hold the places, so indexes 8 to 99 must each see a close and no byte: 100 -
    // 8 = 92.
    for (std::size_t i = 8; i < clients.size(); ++i) {
        bool closed = false;
        EXPECT_EQ(readFrom(clients[i], 1, &closed), "");
        refused += closed ? 1 : 0;
    }
    EXPECT_EQ(refused, 92);
    EXPECT_EQ(server->clientCount(), 8u);
    put(clients[7], "still here\n");
    EXPECT_EQ(readFrom(clients[7], 13), "8:still here\n");
    // A place that comes free is taken by the next connection.
    clients[0].reset();
    ASSERT_TRUE(serveUntil([&] { return gone.size() == 1; }));
    const UniqueFd late = connectTo(server->port());
    // The 92 refused connections were never reported as connected, so the count goes from 8
    // straight to 9, and 9 is also the newcomer's number.
    ASSERT_TRUE(serveUntil([&] { return connections == 9; }));
    put(late, "hi\n");
    EXPECT_EQ(readFrom(late, 5), "9:hi\n");
}

TEST_F(SocketServerTest, AClientThatStopsReadingIsDroppedWhenItsAnswersPileUp) {
    // The limits are given by position, so they depend on the order of the fields in ServerLimits.
    start({8, 64 * 1024, 16 * 1024});
    const UniqueFd stalled = connectTo(server->port());
    const UniqueFd reader = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 2; }));
    int sends = 0;
    // Far more than the socket buffers and the bound hold; nothing here ever blocks.
    while (gone.empty() && sends < 100000) {
        server->send(1, std::string(1024, 'x'));
        ++sends;
    }
    EXPECT_EQ(gone, std::vector<int>{1});
    put(reader, "ok\n");
    EXPECT_EQ(readFrom(reader, 5), "2:ok\n");
}

TEST_F(SocketServerTest, AClientClosingMidLineIsGoneAndNothingWaitsForIt) {
    start();
    {
        // The inner scope closes the client's descriptor while its line still lacks a newline.
        const UniqueFd client = connectTo(server->port());
        put(client, "half a li");
        ASSERT_TRUE(serveUntil([&] { return received[1] == "half a li"; }));
    }
    ASSERT_TRUE(serveUntil([&] { return gone.size() == 1; }));
    EXPECT_EQ(server->clientCount(), 0u);
}

TEST_F(SocketServerTest, CloseAfterSendingDeliversTheAnswerFirst) {
    start();
    const UniqueFd client = connectTo(server->port());
    put(client, "bye\n");
    bool closed = false;
    // Asking for 100 bytes when the answer has 8 keeps the read going until the close, so the text
    // compared is everything sent before it.
    EXPECT_EQ(readFrom(client, 100, &closed), "see you\n");
    readFrom(client, 1, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(gone, std::vector<int>{1});
}

TEST_F(SocketServerTest, AClientNotBeingReadKeepsItsBytesUntilReadingResumes) {
    start();
    const UniqueFd client = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 1; }));
    server->setReading(1, false);
    put(client, "later\n");
    // This runs the loop for about a second with the line already sent; an answer in that time
    // would mean the server had read it. The bytes wait in the kernel's socket buffer meanwhile.
    EXPECT_EQ(readFrom(client, 1), "");
    server->setReading(1, true);
    EXPECT_EQ(readFrom(client, 8), "1:later\n");
}

TEST_F(SocketServerTest, AQuietConnectionNeverWakesTheLoop) {
    start();
    const UniqueFd client = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 1; }));
    std::size_t passes = 0;
    const double end = monotonicNow() + 0.3;
    // Each wait asks for the full 0.3 s, so a loop woken by the idle connection would come round
    // many times. The accept was served beforehand and is not counted.
    while (monotonicNow() < end) {
        eventLoop().waitUntil(end);
        ++passes;
    }
    EXPECT_LE(passes, 2u);  // the deadline's own wake-up, nothing for the connection
    EXPECT_TRUE(received.empty());
}

TEST_F(SocketServerTest, AClosedConnectionsPlaceIsFreeForTheNextInTheSameWakeUp) {
    start();
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 8; ++i) clients.push_back(connectTo(server->port()));
    ASSERT_TRUE(serveUntil([&] { return connections == 8; }));
    // The closed one's end and the newcomer arrive together: the newcomer is no ninth.
    put(clients[2], "last words\n");
    // No loop pass runs between this close and the connect below, so the server finds both at its
    // next wait. Index 2 is client 3.
    clients[2].reset();
    const UniqueFd late = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 9; }));
    EXPECT_EQ(gone, std::vector<int>{3});
    EXPECT_EQ(received.count(3), 1u);  // what it sent before it closed was still read
    put(late, "hi\n");
    EXPECT_EQ(readFrom(late, 5), "9:hi\n");
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (i == 2) continue;
        put(clients[i], "x\n");
        EXPECT_EQ(readFrom(clients[i], 4), std::to_string(i + 1) + ":x\n") << i;
    }
}

TEST_F(SocketServerTest, SilentConnectionsGiveWayToANewcomerOneAtATime) {
    platform::ServerLimits limits;
    limits.clients = 3;
    // Thirty seconds cannot pass in this test, so the outcome turns on the half second below.
    limits.silentSeconds = 30;
    limits.silentNewSeconds = 0.5;
    start(limits);
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(connectTo(server->port()));
    ASSERT_TRUE(serveUntil([&] { return connections == 3; }));
    // Client 1 keeps talking; 2 and 3 never say a word.
    put(clients[0], "a\n");
    ASSERT_EQ(readFrom(clients[0], 4), "1:a\n");
    // A newcomer while all are recent is refused.
    {
        // All three clients are younger than 0.5 s here, so none has to give way.
        const UniqueFd early = connectTo(server->port());
        bool closed = false;
        EXPECT_EQ(readFrom(early, 1, &closed), "");
        EXPECT_TRUE(closed);
    }
    // Waiting 0.6 s takes clients 2 and 3 past the 0.5 s limit, while client 1 sends on every turn
    // and so stays recent.
    const double wait = monotonicNow() + 0.6;
    while (monotonicNow() < wait) {
        put(clients[0], "a\n");
        eventLoop().waitUntil(monotonicNow() + 0.02);
    }
    const UniqueFd late = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 4; }));
    EXPECT_EQ(gone, std::vector<int>{2});  // the silent one connected first
    put(late, "hi\n");
    EXPECT_EQ(readFrom(late, 5), "4:hi\n");  // a refused connection is never numbered
}

// Hostile local clients that flood the port never lock a program out: at the limit the one
// that sends far more than any sharing program gives way, the quiet ones keep their places.
TEST_F(SocketServerTest, AtTheLimitAFloodingClientGivesWayToANewcomer) {
    platform::ServerLimits limits;
    limits.clients = 2;
    start(limits);
    const UniqueFd quiet = connectTo(server->port());
    const UniqueFd flooding = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 2; }));
    put(quiet, "q\n");
    ASSERT_EQ(readFrom(quiet, 4), "1:q\n");
    std::string flood;
    for (int i = 0; i < 1500; ++i) flood += "f\n";
    put(flooding, flood);
    // 1500 lines of 2 bytes come back as "2:f\n", 4 bytes each, 6000 in all. Having every answer
    // proves the server has read the whole flood before the newcomer arrives.
    ASSERT_EQ(readFrom(flooding, 1500 * 4).size(), 1500u * 4);  // all of it taken in
    const UniqueFd newcomer = connectTo(server->port());
    ASSERT_TRUE(serveUntil([&] { return connections == 3; }));
    // Client 1 connected first but sent only one line, so the choice here follows the amount sent,
    // not the order of connecting.
    EXPECT_EQ(gone, std::vector<int>{2});
    put(newcomer, "hi\n");
    EXPECT_EQ(readFrom(newcomer, 5), "3:hi\n");
}

TEST_F(SocketServerTest, TheAlarmRingsOnceAtItsMomentAndNotWhenCancelled) {
    start();
    int rang = 0;
    const double at = monotonicNow() + 0.05;
    double rangAt = 0;
    // The callback writes to this test's locals, so it must have rung or been cancelled before
    // they go out of scope.
    server->setAlarm(at, [&] {
        ++rang;
        rangAt = monotonicNow();
    });
    ASSERT_TRUE(serveUntil([&] { return rang == 1; }));
    EXPECT_GE(rangAt, at);
    server->setAlarm(monotonicNow() + 0.02, [&] { ++rang; });
    // An empty time cancels the alarm. The loop has not run since it was set, so it cannot have
    // rung yet.
    server->setAlarm(std::nullopt, nullptr);
    // Runs all 400 passes, far beyond the 20 ms of the cancelled alarm. It would also catch the
    // first alarm ringing a second time.
    EXPECT_FALSE(serveUntil([&] { return rang > 1; }));
}

TEST(SocketServer, LocalhostIsReachedAt127001) {
    int connected = 0;
    platform::SocketServer::Callbacks callbacks;
    callbacks.connected = [&](int) { ++connected; };
    platform::SocketServer server("localhost", 0, callbacks);
    // connectTo() uses the IPv4 loopback address, so this succeeds only if the name led the server
    // to listen there.
    const UniqueFd client = connectTo(server.port());
    for (int pass = 0; pass < 100 && connected == 0; ++pass)
        eventLoop().waitUntil(monotonicNow() + 0.01);
    EXPECT_EQ(connected, 1);
}

TEST(SocketServer, AnAddressThatCannotBeListenedOnIsCondition68) {
    for (const char* host : {"192.0.2.1", "no such host.invalid", ""}) {
        try {
            // The constructor itself must throw; reaching the next line means that it listened.
            platform::SocketServer server(host, 4532, {});
            ADD_FAILURE() << host;
        } catch (const console::Failure& failure) {
            EXPECT_EQ(failure.condition(), console::Condition::deviceUnavailable);
            EXPECT_EQ(failure.subject(), std::string("share ") + host + ":4532");
        }
    }
}

// A port another program listens on (rigctld's own default, often) is still condition 68, but its
// line says why, unlike an address this machine does not have.
TEST(SocketServer, APortAlreadyListenedOnSaysSo) {
    // Keeps its port taken until the test ends. The second case uses the same port number on an
    // address this machine lacks, so the address alone decides the words there. The third port is
    // above 65535; cut to 16 bits it would become 4464, a valid port, rather than be refused.
    platform::SocketServer holder("127.0.0.1", 0, {});
    const struct {
        const char* host;
        int port;
        const char* words;
    } cases[] = {
        {"127.0.0.1", holder.port(), "address already in use"},
        {"192.0.2.1", holder.port(), "device unavailable"},
        {"127.0.0.1", 70000, "device unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        try {
            platform::SocketServer server(c.host, c.port, {});
            ADD_FAILURE() << "listened";
        } catch (const console::Failure& failure) {
            EXPECT_EQ(failure.condition(), console::Condition::deviceUnavailable);
            // The condition is the same in all three cases, so the text alone tells a taken port
            // from the others.
            EXPECT_STREQ(failure.what(), c.words);
        }
    }
}

}  // namespace
