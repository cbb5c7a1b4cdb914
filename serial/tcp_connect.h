// A TCP connection to a serial port server, made without ever blocking the caller: the name is
// looked up on a helper thread and the connect runs non-blocking, both as descriptors the caller
// waits on in its own poll loop with its own deadline.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serial/unique_fd.h"

namespace serial {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// "127.0.0.1:3001" or "[::1]:3001".
std::string addressText(const SocketAddress& address);

class TcpConnector {
  public:
    enum class Stage { resolving, connecting, connected, failed };

    // Starts at once; a numeric address needs no lookup and goes straight to connecting.
    TcpConnector(const std::string& host, std::uint16_t port);
    TcpConnector(const TcpConnector&) = delete;
    TcpConnector& operator=(const TcpConnector&) = delete;
    ~TcpConnector();

    Stage stage() const { return stage_; }
    // What to wait on now (readable while resolving, writable while connecting); -1 when done.
    int waitFd() const;
    short waitEvents() const;
    // Moves on after the wait: takes the lookup's result or the connect's outcome.
    void advance();

    // The addresses the name led to, once looked up (the doctor shows them).
    const std::vector<SocketAddress>& addresses() const { return addresses_; }
    // Why it failed, in a few words ("connection refused", "cannot look up shack.local: ...").
    const std::string& failure() const { return failure_; }
    // The address of the connection made.
    const SocketAddress& connectedTo() const;
    // The connected socket (non-blocking, close-on-exec, no delay, a silent far end noticed
    // within about 20 s), handed over once.
    UniqueFd take();

  private:
    struct Lookup;
    void startLookup(const std::string& host, std::uint16_t port);
    void takeLookup();
    void tryNext();
    void fail(std::string why);

    Stage stage_ = Stage::resolving;
    std::shared_ptr<Lookup> lookup_;
    std::vector<SocketAddress> addresses_;
    std::size_t next_ = 0;
    UniqueFd socket_;
    std::string failure_;
};

// Ends the wait of a TCP connection after this long: what the operator waits at most when the
// far end is unreachable.
inline constexpr double connectSeconds = 3.0;

}  // namespace serial
