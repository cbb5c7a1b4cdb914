// The shared control port's sockets: a non-blocking listener on HOST:PORT and its clients,
// all served through the event loop, so an idle connection costs no processor time and no
// client can hold up the screen, the rig or the others.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "serial/unique_fd.h"

namespace platform {

struct ServerLimits {
    std::size_t clients = 8;              // connections past this are accepted and closed
    std::size_t outputBytes = 64 * 1024;  // a client that lets more pile up is dropped
    std::size_t readBytes = 16 * 1024;    // taken from one client per wake-up
    // At the limit, a new connection takes the place of the one silent longest, when that
    // one has sent nothing for this long (never a word: `silentNewSeconds`). Every client
    // that shares a rig asks at least every few seconds; a connection silent far longer holds
    // a place others need.
    double silentSeconds = 30;
    double silentNewSeconds = 5;
    // The RIGDX.INI key a listening failure names.
    std::string key = "share";
};

class SocketServer {
  public:
    struct Callbacks {
        std::function<void(int client)> connected;
        std::function<void(int client, std::string_view bytes)> received;
        // The client is gone (it closed, failed, or was dropped); it is never named again.
        std::function<void(int client)> disconnected;
    };

    // Listens on `host` (a name or a numeric address) and `port` (0: any free port).
    // A host or port that cannot be listened on is condition 68 naming "share HOST:PORT".
    SocketServer(const std::string& host, int port, Callbacks callbacks, ServerLimits limits = {});
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Queues bytes for a client and sends what the socket takes at once.
    void send(int client, std::string_view bytes);
    // Closes the client once its queued answer has gone out.
    void closeAfterSending(int client);
    // Stops or resumes reading from a client (its requests pile up in the kernel meanwhile).
    void setReading(int client, bool reading);

    // False when the alarm's timer could not be made.
    bool hasAlarm() const { return static_cast<bool>(alarmTimer_); }
    // Calls `alarm` once at `deadline` (monotonic seconds) while the program sleeps anywhere;
    // none cancels it. One alarm at a time: a later call replaces it.
    void setAlarm(std::optional<double> deadline, std::function<void()> alarm);

    int port() const { return port_; }
    std::size_t clientCount() const { return clients_.size(); }

  private:
    struct Client {
        int id;
        serial::UniqueFd fd;
        int loopId = -1;
        std::string output;
        std::size_t sent = 0;  // bytes of `output` already gone
        bool reading = true;
        bool closing = false;
        double heardAt = 0;  // connected, or last sent something
        bool spoke = false;
    };

    void acceptWaiting();
    // At the limit: takes in what closed connections left and lets them go, then makes room
    // by closing the connection silent longest where it has been silent too long.
    bool makeRoom();
    void onAlarm();
    void onClientReady(int id, short revents);
    bool flush(Client& client);  // false: the client failed and must go
    void updateEvents(Client& client);
    void drop(int id);
    Client* find(int id);

    Callbacks callbacks_;
    ServerLimits limits_;
    serial::UniqueFd listener_;
    // Kept open so that a full descriptor table still lets one refused connection be closed.
    serial::UniqueFd spare_;
    int listenerLoopId_ = -1;
    serial::UniqueFd alarmTimer_;
    int alarmLoopId_ = -1;
    std::function<void()> alarm_;
    int port_ = 0;
    int nextClientId_ = 1;
    std::list<Client> clients_;
};

}  // namespace platform
