// The doctor's words for a network port: what the far end's answers to the set-up mean, and the
// findings for a port nothing listens on and for a telnet server behind a raw address.
#include "doctor/network_doctor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "serial/unique_fd.h"

namespace {

namespace rfc = serial::rfc2217;
using records::NetworkPort;
using records::NetworkProtocol;

// Builds an accepted negotiation with 8N1 framing already in place, so the cases in the table
// differ only in the confirmed speed and the list of confirmed controls. A baud of nullopt stands
// for a far end that took the option but never confirmed a speed.
rfc::Negotiation answered(std::optional<std::uint32_t> baud, std::vector<std::uint8_t> controls) {
    rfc::Negotiation n;
    n.comPort = rfc::Answer::accepted;
    n.baud = baud;
    n.dataSize = 8;
    n.parity = 1;
    n.stopSize = 1;
    n.controls = std::move(controls);
    return n;
}

TEST(NetworkDoctor, WhatTheAnswersToTheSetUpMean) {
    const struct {
        rfc::Negotiation negotiation;
        bool problem;
        std::string text;
    } cases[] = {
        // ser2net on a pseudo-terminal: speed, framing and flow control, never the lines.
        {answered(19200, {1}), false,
         "COM port control taken: 19200 baud, 8N1, no flow control, DTR and RTS not confirmed "
         "(ser2net on a pseudo-terminal never confirms them; rigdx does not wait for it)"},
        {answered(19200, {1, 9, 11}), false,
         "COM port control taken: 19200 baud, 8N1, no flow control, DTR and RTS confirmed"},
        {answered(19200, {}), false,
         "COM port control taken: 19200 baud, 8N1, no flow control (not confirmed), DTR and RTS "
         "not confirmed (ser2net on a pseudo-terminal never confirms them; rigdx does not wait "
         "for it)"},
        {answered(9600, {1}), true, "the far end runs the port at 9600 baud, not 19200"},
        {answered(std::nullopt, {1}), true,
         "the far end took COM port control but did not confirm the speed 19200"},
    };
    for (const auto& c : cases) {
        // 19200 is the speed asked for in each case, so answered(9600, {1}) is a mismatch and a
        // problem, while a missing line confirmation alone is not.
        const doctor::Finding f = doctor::negotiationFinding(c.negotiation, 19200);
        EXPECT_EQ(f.problem, c.problem) << c.text;
        EXPECT_EQ(f.text, c.text);
    }
    // Only the data size departs from the good answer. The text still names the framing asked for,
    // 8N1, and marks it as not confirmed instead of printing the 7 that came back.
    rfc::Negotiation sevenBits = answered(19200, {1});
    sevenBits.dataSize = 7;
    EXPECT_NE(doctor::negotiationFinding(sevenBits, 19200).text.find("8N1 (not confirmed)"),
              std::string::npos);
}

TEST(NetworkDoctor, AddressTextsAsRigdxIniWritesThem) {
    EXPECT_EQ(doctor::networkAddressText({NetworkProtocol::rfc2217, "shack.local", 3001}),
              "rfc2217://shack.local:3001");
    // An IPv6 host goes in brackets, otherwise its own colons would run into the one before the
    // port.
    EXPECT_EQ(doctor::networkAddressText({NetworkProtocol::raw, "::1", 3002}), "tcp://[::1]:3002");
}

// A loopback listener; `greeting` is sent to the first client from a thread of its own, which
// then closes the connection when `hangUp` says so.
class Listener {
  public:
    // The socket is already listening before the thread starts, so a client can connect as soon as
    // the constructor returns, even if accept has not run yet.
    explicit Listener(std::vector<std::uint8_t> greeting = {}, bool hangUp = false) {
        // Zeroing leaves the port at 0, which lets the kernel pick a free one; getsockname then
        // reads back the choice for port().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_.get(), 1);
        socklen_t length = sizeof address;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The greeting and the flag are captured by copy because the thread can outlive the
        // constructor's parameters. Capturing this ties the thread to the object's address, hence
        // the deleted copies.
        server_ = std::thread([this, greeting, hangUp] {
            client_ = serial::UniqueFd(::accept(fd_.get(), nullptr, nullptr));
            ::send(client_.get(), greeting.data(), greeting.size(), MSG_NOSIGNAL);
            // Without hangUp the connection stays open until the Listener is destroyed, so the
            // client sees a greeting followed by silence, not an end of stream.
            if (hangUp) client_.reset();
        });
    }
    // Joining comes before the sockets the thread uses are destroyed. It blocks until accept
    // returns, so a test that creates a Listener must also connect to it.
    ~Listener() { server_.join(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::uint16_t port() const { return port_; }

  private:
    serial::UniqueFd fd_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    serial::UniqueFd client_;
    std::uint16_t port_ = 0;
    std::thread server_;
};

TEST(NetworkDoctor, NothingListeningSaysWhereToLook) {
    std::uint16_t closed = 0;
    {
        // Binding without listening yields a real port number, and the socket closes at the end of
        // this scope, so a connection to that port is refused.
        serial::UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &length);
        closed = ntohs(address.sin_port);
    }
    const NetworkPort port{NetworkProtocol::rfc2217, "127.0.0.1", closed};
    const auto report = doctor::examineNetworkPort("COM1", port, civ::firstRig, {}, {true, 0.1});
    // A fatal assertion, because the lines below index the first finding.
    ASSERT_EQ(report.port.size(), 1u);
    EXPECT_TRUE(report.port[0].problem);
    EXPECT_EQ(doctor::reportLine("COM1", report.port[0]),
              "COM1: rfc2217://127.0.0.1:" + std::to_string(closed) +
                  ": cannot connect: connection refused. Next: start ser2net on the shack "
                  "computer and check that its ser2net.yaml has a connection on port " +
                  std::to_string(closed) + ".");
    // With no connection there is nothing to ask a rig through, so no probe findings may appear.
    EXPECT_TRUE(report.probe.empty());
}

TEST(NetworkDoctor, ATelnetServerBehindARawAddressIsNamed) {
    // Both three-byte groups open with 0xFF, the telnet command byte, which gives the server away
    // on an address configured as raw.
    Listener telnet({0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x2C});
    const NetworkPort port{NetworkProtocol::raw, "127.0.0.1", telnet.port()};
    const auto report = doctor::examineNetworkPort("COM2", port, civ::firstRig, {}, {});
    ASSERT_EQ(report.port.size(), 2u);
    EXPECT_FALSE(report.port[0].problem);  // connected
    EXPECT_TRUE(report.port[1].problem);
    // The advice keeps the host and port and changes only the protocol, with the port name COM2
    // written in lower case as the key.
    EXPECT_EQ(report.port[1].next,
              "write com2 = rfc2217://127.0.0.1:" + std::to_string(telnet.port()) +
                  " in RIGDX.INI, or make the accepter plain tcp in "
                  "ser2net.yaml");
}

TEST(NetworkDoctor, AFarEndThatClosesAtOnceIsAPortInUse) {
    const std::string busy = "Port already in use\r\n";
    // Both protocols must give the same finding, since the refusal arrives as plain text before
    // any set-up answer.
    for (const auto protocol : {NetworkProtocol::raw, NetworkProtocol::rfc2217}) {
        // A Listener serves one client, so each pass needs its own; it is joined at the end of the
        // pass.
        Listener ser2net(std::vector<std::uint8_t>(busy.begin(), busy.end()), true);
        const NetworkPort port{protocol, "127.0.0.1", ser2net.port()};
        const auto report =
            doctor::examineNetworkPort("COM1", port, civ::firstRig, {}, {true, 0.1});
        ASSERT_EQ(report.port.size(), 2u);
        EXPECT_TRUE(report.port[1].problem);
        // The quoted message lacks the line ending that was sent with it.
        EXPECT_EQ(report.port[1].text, doctor::networkAddressText(port) +
                                           ": the far end closed the connection at once (saying "
                                           "\"Port already in use\")");
        EXPECT_TRUE(report.probe.empty());
    }
}

}  // namespace
