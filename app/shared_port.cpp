// The shared port's set-up: the socket server's events go to the sessions, and the sessions'
// bus work is run by the command loop's idle pass.
#include "app/shared_port.h"

#include <stdexcept>

#include "app/free_bus.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/transmit.h"
#include "platform/event_loop.h"

namespace app {
namespace {

platform::SocketServer::Callbacks callbacksFor(share::ControlPort& port) {
    platform::SocketServer::Callbacks c;
    c.connected = [&port](int client) { port.connected(client); };
    c.received = [&port](int client, std::string_view bytes) { port.received(client, bytes); };
    c.disconnected = [&port](int client) { port.disconnected(client); };
    return c;
}

// A client's requests are short: a little from each per wake-up keeps a flood from slowing
// the answers to the others.
platform::ServerLimits sharedPortLimits() {
    platform::ServerLimits limits;
    limits.readBytes = 2048;
    return limits;
}

}  // namespace

SharedPort::SharedPort(const records::ShareAddress& address)
    : server_(address.host, address.port, callbacksFor(port_), sharedPortLimits()) {
    // Without its timer a request held behind a dialogue would never be answered in time.
    if (!server_.hasAlarm()) throw std::runtime_error("the shared port's timer cannot be made");
    freeBusTask_ = addFreeBusTask([this] { return port_.serveFreeBus(); });
    riglink::setKeyingCheck([this] { return port_.refuseLateKeying(); });
    riglink::setTransmitSettled([this] { port_.answerWaiting(); });
}

SharedPort::~SharedPort() {
    riglink::setTransmitSettled(nullptr);
    riglink::setKeyingCheck(nullptr);
    removeFreeBusTask(freeBusTask_);
}

void SharedPort::wakeForRequests(std::optional<double> seconds) {
    requestsDue_.reset();
    if (seconds) requestsDue_ = platform::monotonicNow() + *seconds;
    if (!ringing_) setAlarm();
}

void SharedPort::setAlarm() {
    if (!requestsDue_) return server_.setAlarm(std::nullopt, nullptr);
    server_.setAlarm(*requestsDue_, [this] { ring(); });
}

// The alarm's own function is replaced when it is set again: that is done last, once.
void SharedPort::ring() {
    ringing_ = true;
    if (requestsDue_ && platform::monotonicNow() >= *requestsDue_) {
        requestsDue_.reset();
        port_.requestsOverdue();
    }
    ringing_ = false;
    setAlarm();
}

}  // namespace app
