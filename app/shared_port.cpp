// The shared port's set-up: the socket server's events go to the sessions, and the sessions'
// bus work is run by the command loop's idle pass.
#include "app/shared_port.h"

#include "app/free_bus.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "platform/event_loop.h"
#include "platform/last_words.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"

namespace app {
namespace {

platform::SocketServer::Callbacks callbacksFor(share::ControlPort& port) {
    platform::SocketServer::Callbacks c;
    c.connected = [&port](int client) { port.connected(client); };
    c.received = [&port](int client, std::string_view bytes) { port.received(client, bytes); };
    c.disconnected = [&port](int client) { port.disconnected(client); };
    return c;
}

int controllerPort() {
    return records::portNumberOf(records::settings().controllerPort);
}

}  // namespace

share::Reply KeyingStation::setTransmit(bool on) {
    // Armed before the rig is keyed: a signal between the two still ends transmit.
    if (on && share::keying() == share::Keying::line) {
        const bool rts = records::stationOptions().ptt == records::PttMethod::rts;
        platform::setLastLineDrop(records::stationOptions().pttPort, !rts, rts);
    } else if (on) {
        platform::setLastWords(controllerPort(), riglink::transmitOffFrame());
    }
    return share::RigStation::setTransmit(on);
}

void KeyingStation::dropTransmit() {
    share::RigStation::dropTransmit();
    platform::setLastWords(controllerPort(), {});
    platform::setLastLineDrop(records::stationOptions().pttPort, false, false);
}

SharedPort::SharedPort(const records::ShareAddress& address)
    : server_(address.host, address.port, callbacksFor(port_)) {
    freeBusTask_ = addFreeBusTask([this] { return port_.serveFreeBus(); });
}

SharedPort::~SharedPort() {
    removeFreeBusTask(freeBusTask_);
}

void SharedPort::wakeAfter(std::optional<double> seconds) {
    if (!seconds) return server_.setAlarm(std::nullopt, nullptr);
    server_.setAlarm(platform::monotonicNow() + *seconds, [this] { port_.transmitTimeUp(); });
}

}  // namespace app
