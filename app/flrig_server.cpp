// flrig's port set-up: the socket server's events go to the port, its bus work to the free bus.
#include "app/flrig_server.h"

#include <array>
#include <cstdint>

#include "app/free_bus.h"
#include "civ/civ.h"
#include "link/exchange.h"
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

int bcdDigit(std::uint8_t nibble) {
    return nibble <= 9 ? nibble : -1000;
}

// 15h's meters on a rig that has them: two bytes of BCD, 0000 to 0255.
std::optional<int> readMeter(std::uint8_t meter) {
    if (!records::rigProfile().commands.sMeter) return std::nullopt;
    const std::array<std::uint8_t, 1> head{meter};
    const riglink::Reply reply = riglink::ask(civ::code(civ::Command::meter), head);
    if (reply.outcome != riglink::Outcome::done || reply.data.size() != 2) return std::nullopt;
    const int value = bcdDigit(reply.data[0] / 16) * 1000 + bcdDigit(reply.data[0] % 16) * 100 +
                      bcdDigit(reply.data[1] / 16) * 10 + bcdDigit(reply.data[1] % 16);
    if (value < 0 || value > 255) return std::nullopt;
    return value;
}

}  // namespace

FlrigServer::FlrigServer(const records::ShareAddress& address)
    : port_(station_, *this, records::rigProfile().name, readMeter),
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
