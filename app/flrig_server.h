// flrig's XML-RPC port as the program runs it: the socket server, the port's calls and the
// station behind them. It exists only when RIGDX.INI has a `flrig` line.
#pragma once

#include <optional>
#include <string_view>

#include "app/shared_port.h"
#include "platform/socket_server.h"
#include "records/station_options.h"
#include "share/flrig_port.h"

namespace app {

class FlrigServer : public share::Clients {
  public:
    explicit FlrigServer(const records::ShareAddress& address);
    ~FlrigServer() override;
    FlrigServer(const FlrigServer&) = delete;
    FlrigServer& operator=(const FlrigServer&) = delete;

    void send(int client, std::string_view bytes) override { server_.send(client, bytes); }
    void closeAfterSending(int client) override { server_.closeAfterSending(client); }
    void setReading(int client, bool reading) override { server_.setReading(client, reading); }
    void forgetTransmit() { port_.forgetTransmit(); }
    int port() const { return server_.port(); }

  private:
    share::RigStation station_;  // the transmit machine arms the last words
    share::FlrigPort port_;
    platform::SocketServer server_;
    int freeBusTask_ = 0;
};

}  // namespace app
