// The shared control port as the program runs it: the socket server, the clients' sessions and
// the station behind them, joined here where the back-ends meet the system. It exists only
// when RIGDX.INI has a `share` line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/socket_server.h"
#include "records/station_options.h"
#include "share/control_port.h"
#include "share/rig_station.h"

namespace app {

class SharedPort : public share::Clients {
  public:
    explicit SharedPort(const records::ShareAddress& address);
    ~SharedPort() override;
    SharedPort(const SharedPort&) = delete;
    SharedPort& operator=(const SharedPort&) = delete;

    void send(int client, std::string_view bytes) override { server_.send(client, bytes); }
    void closeAfterSending(int client) override { server_.closeAfterSending(client); }
    void setReading(int client, bool reading) override { server_.setReading(client, reading); }
    void wakeForRequests(std::optional<double> seconds) override;
    // The emergency key: transmit off now, whoever keyed it.
    void dropTransmit() { port_.dropTransmit(); }

  private:
    // The server's alarm: the requests falling due.
    void setAlarm();
    void ring();
    bool ringing_ = false;
    std::optional<double> requestsDue_;
    share::RigStation station_;
    share::ControlPort port_{station_, *this};
    platform::SocketServer server_;
    int freeBusTask_ = 0;
};

}  // namespace app
