// flrig's port set-up: the socket server's events go to the port, its bus work to the free bus.
#include "app/flrig_server.h"

#include "app/free_bus.h"
#include "link/rig_controls.h"
#include "platform/event_loop.h"
#include "records/records.h"

namespace app {
namespace {

// The callbacks keep a reference to the port, so it must outlive the server that holds them;
// FlrigServer declares port_ before server_ for this.
platform::SocketServer::Callbacks callbacksFor(share::FlrigPort& port) {
    platform::SocketServer::Callbacks c;
    c.connected = [&port](int client) { port.connected(client); };
    c.received = [&port](int client, std::string_view bytes) { port.received(client, bytes); };
    c.disconnected = [&port](int client) { port.disconnected(client); };
    return c;
}

share::Reply replyOf(riglink::Outcome outcome) {
    switch (outcome) {
        case riglink::Outcome::done:
            return share::Reply::ok;
        case riglink::Outcome::refused:
            return share::Reply::rejected;
        case riglink::Outcome::lacking:
            return share::Reply::notAvailable;
        // Leaves the switch for the final return, so a rig that gave no answer is reported as
        // timedOut.
        case riglink::Outcome::noAnswer:
            break;
    }
    return share::Reply::timedOut;
}

// Only the setter needs a wrapper, to turn the link's Outcome into the port's Reply.
share::FilterWidthControl filterWidths() {
    return {riglink::filterWidthsOf, riglink::readFilterWidth, [](std::uint8_t mode, int hertz) {
                return replyOf(riglink::setFilterWidth(mode, hertz));
            }};
}

platform::ServerLimits flrigLimits() {
    platform::ServerLimits limits;
    limits.key = "flrig";
    return limits;
}

}  // namespace

FlrigServer::FlrigServer(const records::ShareAddress& address)
    : port_(station_, *this, records::rigProfile().name, riglink::readMeter, filterWidths()),
      server_(address.host, address.port, callbacksFor(port_), flrigLimits()) {
    // The task's result tells the rotation whether this port used the bus and so had its turn.
    freeBusTask_ = addFreeBusTask([this] { return port_.serveFreeBus(); });
}

FlrigServer::~FlrigServer() {
    // Runs before the members are destroyed, so the rotation can't call serveFreeBus on a port
    // that is gone.
    removeFreeBusTask(freeBusTask_);
}

}  // namespace app
