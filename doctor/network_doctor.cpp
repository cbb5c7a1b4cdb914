// The network port's checks, one step after another on a single connection: look the name up,
// connect, negotiate RFC 2217 (or look for a telnet server behind a raw address), probe. Each
// wait is a poll with its own short deadline; nothing here waits longer than five seconds.
#include "doctor/network_doctor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>
#include <optional>

#include "serial/tcp_connect.h"
#include "serial/unique_fd.h"

namespace doctor {

namespace rfc = serial::rfc2217;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One budget for the name lookup and the connection attempt together. The findings in connect()
// spell out "5 s" in their text, so change both at once.
constexpr double connectLimitSeconds = 5.0;
// The wait for an answer to the COM port offer; negotiate() names the 2 s in its finding as well.
constexpr double negotiationSeconds = 2.0;
// Serves twice: as the wait for the far end to confirm the line set-up, and as the time limit of
// each sendWire() call.
constexpr double setupAnswerSeconds = 1.0;
// How long a raw connection is listened to for an opening telnet sequence. A quiet far end costs
// the full time, because nothing ends that wait early.
constexpr double greetingSeconds = 0.3;

// The monotonic clock does not jump when the system time is set, so deadlines hold. The value is
// good only for comparing with other calls.
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int millisecondsUntil(double deadline) {
    // The added 1 rounds a part of a millisecond up: with 0.4 ms left, poll waits 1 ms instead of
    // spinning with 0. The lower bound matters because poll takes a negative timeout as "wait for
    // ever": 500 ms past the deadline gives -499, which becomes 0.
    return std::max(0, static_cast<int>((deadline - now()) * 1000) + 1);
}

// The connection, with the telnet stream taken apart when it is RFC 2217.
class Session {
  public:
    Session(serial::UniqueFd fd, bool telnet) : fd_(std::move(fd)) {
        // Whether telnet_ holds a decoder is the mode switch of the whole class: sending,
        // receiving and negotiation() all go by it.
        if (telnet) telnet_.emplace();
    }
    // Null on a raw connection. negotiate() dereferences it unchecked and so may be called on a
    // telnet session only. The pointer leads to the decoder's live state, so reading it again
    // after listen() shows what has come in since.
    const rfc::Negotiation* negotiation() const {
        return telnet_ ? &telnet_->negotiation() : nullptr;
    }
    // data() is the payload with the telnet commands taken out, raw() every byte as it arrived; on
    // a raw connection the two are equal. Both grow for the whole session and are never cleared.
    const Bytes& data() const { return data_; }
    const Bytes& raw() const { return raw_; }

    // Sends the bytes as they stand, going on after partial writes, with one deadline for the
    // whole buffer. False means a socket error or that the time ran out, and part of the buffer
    // may already have gone out.
    bool sendWire(const Bytes& bytes) {
        const double deadline = now() + setupAnswerSeconds;
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise
            // SIGPIPE would end the program.
            const ssize_t n =
                ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            // A full send buffer or an interrupted call is no failure: it falls through to the
            // poll, which waits for room before the next try.
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd wait{fd_.get(), POLLOUT, 0};
            if (::poll(&wait, 1, millisecondsUntil(deadline)) <= 0) return false;
        }
        return true;
    }
    // On telnet an IAC byte inside the data would be taken for the start of a command, so payload
    // is escaped first. Telnet commands themselves must go through sendWire(), or they would be
    // escaped too.
    bool sendData(const Bytes& bytes) { return sendWire(telnet_ ? rfc::escaped(bytes) : bytes); }

    // Reads for up to `seconds`, or until `done` holds. False when the far end closed.
    bool listen(double seconds, const std::function<bool()>& done) {
        const double deadline = now() + seconds;
        // The condition is tested before the first wait and after each chunk. True comes back both
        // when it holds and when the time ran out, so callers that need to know which must look at
        // the state themselves.
        while (!done()) {
            pollfd wait{fd_.get(), POLLIN, 0};
            const int ready = ::poll(&wait, 1, millisecondsUntil(deadline));
            // An interrupted poll is simply repeated; the timeout is worked out again from the
            // fixed deadline, so interruptions do not lengthen the wait.
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return true;
            std::uint8_t chunk[512];
            const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
            // Zero bytes is the far end's orderly close. What arrived before it stays in raw_,
            // where closedAtOnce() finds it.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
            if (n > 0) take(std::span(chunk, static_cast<std::size_t>(n)));
        }
        return true;
    }

  private:
    void take(std::span<const std::uint8_t> bytes) {
        raw_.insert(raw_.end(), bytes.begin(), bytes.end());
        if (!telnet_) {
            data_.insert(data_.end(), bytes.begin(), bytes.end());
            return;
        }
        Bytes replies;
        // The decoder splits the chunk into payload, appended to data_, and answers owed to the
        // far end. Those are sent at once, so the telnet negotiation moves on only while listen()
        // is running.
        telnet_->decode(bytes, data_, replies);
        if (!replies.empty()) sendWire(replies);
    }

    serial::UniqueFd fd_;
    std::optional<rfc::Decoder> telnet_;
    Bytes data_;
    Bytes raw_;
};

bool isNumericHost(const std::string& host) {
    // in6_addr has room for either family, so one buffer serves both tries; only the return value
    // matters.
    in6_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

std::string listText(const std::vector<serial::SocketAddress>& addresses) {
    std::string out;
    for (const serial::SocketAddress& a : addresses) {
        std::string text = serial::addressText(a);
        // Cuts at the last colon, so only the port goes and an IPv6 address keeps its own colons.
        text = text.substr(0, text.rfind(':'));
        if (out.find(text) != std::string::npos) continue;
        out += (out.empty() ? "" : ", ") + text;
    }
    return out;
}

// The connection, or the findings that say why there is none.
std::optional<serial::UniqueFd> connect(const records::NetworkPort& port,
                                        std::vector<Finding>& out) {
    const std::string where = networkAddressText(port);
    serial::TcpConnector connector(port.host, port.port);
    using Stage = serial::TcpConnector::Stage;
    const double deadline = now() + connectLimitSeconds;
    while (connector.stage() == Stage::resolving || connector.stage() == Stage::connecting) {
        // Built anew in each round, since the connector is asked each time which descriptor and
        // events it waits for.
        pollfd wait{connector.waitFd(), connector.waitEvents(), 0};
        // Gives up only when the poll timed out and the deadline has really passed. The stage the
        // connector is left in then tells which step ran out of time.
        if (::poll(&wait, 1, millisecondsUntil(deadline)) == 0 && now() >= deadline) break;
        connector.advance();
    }
    const std::string checkName =
        "check the name in RIGDX.INI, or write the shack computer's address instead";
    if (connector.stage() == Stage::resolving) {
        out.push_back({true, where + ": " + port.host + " was not found within 5 s", checkName});
        return std::nullopt;
    }
    // No addresses means that the lookup itself failed. This has to come before the connection
    // findings, which would otherwise blame ser2net for a wrong name.
    if (connector.addresses().empty()) {
        out.push_back({true, where + ": " + connector.failure(), checkName});
        return std::nullopt;
    }
    // Only for names, as a numeric host has nothing to look up. It comes before the connection
    // result, so the reader sees the addresses even when connecting fails.
    if (!isNumericHost(port.host))
        out.push_back({false, where + ": " + port.host + " is " + listText(connector.addresses()),
                       "nothing to do"});
    if (connector.stage() == Stage::connected) {
        out.push_back({false,
                       where + ": connected to " + serial::addressText(connector.connectedTo()),
                       "nothing to do"});
        // Ownership of the socket passes to the caller; the connector ends with this function.
        return connector.take();
    }
    const std::string port_ = std::to_string(port.port);
    // Still connecting at the deadline means silence, which points to the address or a firewall.
    // Any other stage here is an attempt that failed with a reason, which points to the server.
    if (connector.stage() == Stage::connecting)
        out.push_back({true, where + ": no connection within 5 s",
                       "check the address and port, and that no firewall is between"});
    else
        out.push_back({true, where + ": cannot connect: " + connector.failure(),
                       "start ser2net on the shack computer and check that its ser2net.yaml "
                       "has a connection on port " +
                           port_});
    return std::nullopt;
}

std::string keyOf(const std::string& name) {
    // The port name turned into the key that the RIGDX.INI advice shows: "COM1" becomes "com1".
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

Finding telnetOnRawPort(const Session& session, const std::string& name,
                        const records::NetworkPort& port, int baud) {
    const std::string where = networkAddressText(port);
    // Only the first byte is tested, so the session must have been listened to before. A far end
    // that opened with IAC is a problem, since its telnet bytes would mix with the rig's data.
    if (!session.raw().empty() && session.raw().front() == rfc::iac)
        return {true,
                where + ": the far end speaks telnet (it opened with " + hexText(session.raw(), 9) +
                    ")",
                "write " + keyOf(name) + " = rfc2217://" + port.host + ":" +
                    std::to_string(port.port) +
                    " in RIGDX.INI, or make the accepter plain tcp in ser2net.yaml"};
    const std::string speed = std::to_string(baud);
    // Not a problem, only a reminder: the speed cannot be checked from here, so the profile's is
    // put into the line to write. A baud of 19200 gives "serialdev,DEVICE,19200n81,local".
    return {false, where + ": raw TCP carries no speed and no DTR or RTS line",
            "make the connector line of ser2net.yaml serialdev,DEVICE," + speed +
                "n81,local for the rig's " + speed + " baud, and set the lines at the interface"};
}

// The far end closed the connection at once: what it said first, as text where it is text.
Finding closedAtOnce(const Session& session, const records::NetworkPort& port) {
    std::string said;
    // Only printable ASCII is kept, so telnet commands and line ends cannot garble the report
    // line; at most 60 characters of it are quoted.
    for (std::uint8_t b : session.raw())
        if (b >= ' ' && b <= '~') said += static_cast<char>(b);
    return {true,
            networkAddressText(port) + ": the far end closed the connection at once" +
                (said.empty() ? "" : " (saying \"" + said.substr(0, 60) + "\")"),
            "another program holds the port there (ser2net serves one at a time; rigdx "
            "holds it while it runs), or ser2net is down behind an ssh tunnel: close the other "
            "program, or start ser2net, then run the doctor again"};
}

// Offers COM port control and sets the port up as rigdx would; what the far end took.
Finding negotiate(Session& session, const std::string& name, const records::NetworkPort& port,
                  std::uint32_t baud, serial::ModemLines lines) {
    const std::string where = networkAddressText(port);
    const std::string accepter = "write the accepter as telnet(rfc2217),tcp," +
                                 std::to_string(port.port) + " in ser2net.yaml, or " + keyOf(name) +
                                 " = tcp://... in RIGDX.INI for a raw port";
    session.sendWire(rfc::offers());
    // Holds for acceptance and refusal alike, so a refusal does not use up the full wait.
    const auto answered = [&session] {
        return session.negotiation()->comPort != rfc::Answer::none;
    };
    if (!session.listen(negotiationSeconds, answered)) return closedAtOnce(session, port);
    // listen() also returns true on a timeout, so no answer has to be told apart from an answer
    // here.
    if (session.negotiation()->comPort == rfc::Answer::none)
        return {true, where + ": no answer to RFC 2217's COM port offer within 2 s", accepter};
    if (session.negotiation()->comPort == rfc::Answer::refused)
        return {true, where + ": the far end refuses RFC 2217 COM port control", accepter};
    // Sent only once COM port control is accepted; until then the far end has not agreed to take
    // such commands.
    session.sendWire(rfc::lineSetup(baud, lines.dtr, lines.rts));
    const auto confirmed = [&session] {
        const rfc::Negotiation& n = *session.negotiation();
        return n.baud && n.stopSize && !n.controls.empty();
    };
    // The result is not used: negotiationFinding() judges whatever was confirmed by now, and a
    // speed without confirmation becomes a problem there.
    session.listen(setupAnswerSeconds, confirmed);
    Finding finding = negotiationFinding(*session.negotiation(), baud);
    finding.text = where + ": " + finding.text;
    return finding;
}

std::vector<Finding> probe(Session& session, const std::string& name,
                           const records::NetworkPort& port, const civ::RigProfile& profile,
                           double windowSeconds) {
    const Bytes question = civ::frame(profile, civ::Command::readFrequency);
    // Marks where the answer can begin, so payload that came in during the set-up is not taken for
    // a reply.
    const std::size_t before = session.data().size();
    Heard heard;
    // The outcome if sending fails or the far end closes while the answer is awaited; replaced
    // below once the listening ends normally.
    heard.what = Heard::What::vanished;
    const auto replyKind = [&] {
        const Bytes received(session.data().begin() + static_cast<long>(before),
                             session.data().end());
        return classifyReply(profile, question, received, 0).kind;
    };
    // Only a frequency or a refusal ends the wait early. An echo of the question alone does not,
    // as the rig's answer may still follow it.
    const auto answered = [&] {
        const ReplyKind kind = replyKind();
        return kind == ReplyKind::frequency || kind == ReplyKind::refused;
    };
    // A window that passes in silence gets in here too: it counts as a reply, and classifyReply()
    // then says that nothing came.
    if (session.sendData(question) && session.listen(windowSeconds, answered)) {
        heard.what = Heard::What::reply;
        heard.received.assign(session.data().begin() + static_cast<long>(before),
                              session.data().end());
        heard.reply = classifyReply(profile, question, heard.received, 0);
    }
    const ProbeSubject subject{name, networkAddressText(port), "the controller port in RIGDX.PIF"};
    return {probeFinding(heard, subject, profile)};
}

std::string yesNo(bool confirmed, const std::string& what) {
    return what + (confirmed ? "" : " (not confirmed)");
}

}  // namespace

std::string networkAddressText(const records::NetworkPort& port) {
    const bool v6 = port.host.find(':') != std::string::npos;
    return std::string(port.protocol == records::NetworkProtocol::rfc2217 ? "rfc2217://"
                                                                          : "tcp://") +
           (v6 ? "[" : "") + port.host + (v6 ? "]" : "") + ":" + std::to_string(port.port);
}

Finding negotiationFinding(const rfc::Negotiation& n, std::uint32_t askedBaud) {
    const std::string asked = std::to_string(askedBaud);
    // Must come first, because the comparison below reads the value of n.baud.
    if (!n.baud)
        return {true, "the far end took COM port control but did not confirm the speed " + asked,
                "check ser2net's log on the shack computer; rigdx sets the speed at every "
                "connection"};
    // The far end answers with the speed it really set: asked for 19200 and told 9600, the rig
    // would not be understood, so this is a problem.
    if (*n.baud != askedBaud)
        return {true,
                "the far end runs the port at " + std::to_string(*n.baud) + " baud, not " + asked,
                "the serial adapter there cannot take " + asked +
                    ": set speed in RIGDX.INI to one the rig and the adapter both take"};
    // RFC 2217's codes for eight data bits, no parity and one stop bit.
    const bool framing = n.dataSize == 8 && n.parity == 1 && n.stopSize == 1;
    const auto has = [&n](std::uint8_t value) {
        return std::find(n.controls.begin(), n.controls.end(), value) != n.controls.end();
    };
    // Either state of a line counts, but DTR (8 on, 9 off) and RTS (11 on, 12 off) must both have
    // been answered: controls 1, 8, 11 read as confirmed, 1 and 8 alone do not.
    const bool lines = (has(8) || has(9)) && (has(11) || has(12));
    // Once the speed is right, anything left unconfirmed is only noted in the text. The finding
    // stays free of a problem, so the probe may follow.
    return {false,
            "COM port control taken: " + asked + " baud, " + yesNo(framing, "8N1") + ", " +
                yesNo(has(1), "no flow control") + ", DTR and RTS " +
                (lines ? "confirmed"
                       : "not confirmed (ser2net on a pseudo-terminal never confirms them; rigdx "
                         "does not wait for it)"),
            "nothing to do"};
}

Finding scanOverNetworkFinding(int portNumber, const records::NetworkPort& port) {
    // Not marked as a problem, so asking for a scan on a network port does not by itself change
    // the exit status.
    return {false,
            "the scan tries speeds on a local port only, and COM" + std::to_string(portNumber) +
                " is " + networkAddressText(port),
            "run rigdx-doctor --probe --scan on the shack computer, in a folder whose COM" +
                std::to_string(portNumber) + " leads to the rig's serial device"};
}

NetworkReport examineNetworkPort(const std::string& name, const records::NetworkPort& port,
                                 const civ::RigProfile& profile, serial::ModemLines lines,
                                 NetworkProbe probeAsked) {
    NetworkReport report;
    std::optional<serial::UniqueFd> fd = connect(port, report.port);
    // connect() has already put its reasons into report.port, so the report is complete as it
    // stands.
    if (!fd) return report;
    const bool telnet = port.protocol == records::NetworkProtocol::rfc2217;
    // Takes over the socket and keeps it until the function returns, so the probe runs on the
    // connection that was just set up.
    Session session(std::move(*fd), telnet);
    Finding setUp;
    if (telnet) {
        setUp = negotiate(session, name, port, static_cast<std::uint32_t>(profile.baud), lines);
    } else {
        // The condition never holds, so this listens for the whole greeting time and returns false
        // only if the far end closes.
        const bool open = session.listen(greetingSeconds, [] { return false; });
        setUp =
            open ? telnetOnRawPort(session, name, port, profile.baud) : closedAtOnce(session, port);
    }
    report.port.push_back(setUp);
    // After a failed set-up the question is not sent, since a missing answer would say nothing
    // about the rig. The raw port's reminder is no problem, so a raw port is probed.
    if (probeAsked.run && !setUp.problem)
        report.probe = probe(session, name, port, profile, probeAsked.windowSeconds);
    return report;
}

}  // namespace doctor
