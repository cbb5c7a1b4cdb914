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

}  // namespace

SharedPort::SharedPort(const records::ShareAddress& address)
    : server_(address.host, address.port, callbacksFor(port_)) {
    // A transmitter no time-out could end is never offered to a client.
    if (!server_.hasAlarm())
        throw std::runtime_error("the transmit time-out's timer cannot be made (tx_timeout)");
    freeBusTask_ = addFreeBusTask([this] { return port_.serveFreeBus(); });
    riglink::setKeyingCheck([this] { return port_.refuseLateKeying(); });
    riglink::setTransmitSettled([this] { port_.answerWaiting(); });
}

SharedPort::~SharedPort() {
    riglink::setTransmitSettled(nullptr);
    riglink::setKeyingCheck(nullptr);
    removeFreeBusTask(freeBusTask_);
}

void SharedPort::wakeAfter(std::optional<double> seconds) {
    if (!seconds) return server_.setAlarm(std::nullopt, nullptr);
    server_.setAlarm(platform::monotonicNow() + *seconds, [this] { port_.transmitTimeUp(); });
}

}  // namespace app
