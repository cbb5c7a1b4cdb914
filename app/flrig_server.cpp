// flrig's port set-up: the socket server's events go to the port, its bus work to the free bus.
#include "app/flrig_server.h"

#include "app/free_bus.h"
#include "link/rig_controls.h"
#include "platform/event_loop.h"
#include "records/records.h"

namespace app {
namespace {

platform::SocketServer::Callbacks callbacksFor(share::FlrigPort& port) {
    platform::SocketServer::Callbacks c;
    c.connected = [&port](int client) { port.connected(client); };
    c.received = [&port](int client, std::string_view bytes) { port.received(client, bytes); };
    c.disconnected = [&port](int client) { port.disconnected(client); };
    return c;
}

platform::ServerLimits flrigLimits() {
    platform::ServerLimits limits;
    limits.key = "flrig";
    return limits;
}

}  // namespace

FlrigServer::FlrigServer(const records::ShareAddress& address)
    : port_(station_, *this, records::rigProfile().name, riglink::readMeter),
      server_(address.host, address.port, callbacksFor(port_), flrigLimits()) {
    freeBusTask_ = addFreeBusTask([this] { return port_.serveFreeBus(); });
}

FlrigServer::~FlrigServer() {
    removeFreeBusTask(freeBusTask_);
}

void FlrigServer::wakeAfter(std::optional<double> seconds) {
    if (!seconds) return server_.setAlarm(std::nullopt, nullptr);
    server_.setAlarm(platform::monotonicNow() + *seconds, [this] { port_.transmitTimeUp(); });
}

}  // namespace app
