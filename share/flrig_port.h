// flrig's XML-RPC control port: each connection's HTTP requests answered in order with flrig's
// method names and value types (a frequency read is a string of hertz, a set takes a double,
// a transmit read an int). What needs no bus is answered at once; the rest waits for
// `serveFreeBus`, like the requests of the shared control port, through the same station.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "share/control_port.h"
#include "share/session_queue.h"
#include "share/xmlrpc.h"

namespace share {

// A meter of the rig (15h's sub-command) read 0 to 255; none where it gave no answer.
using MeterReader = std::function<std::optional<int>(std::uint8_t meter)>;

// The width of the rig's filter in use, where the rig sets it (1A 03): the widths it can set
// for a mode, narrowest first (none: it sets none), the one in use, and a set of one of them.
struct FilterWidthControl {
    std::function<std::vector<int>(std::uint8_t mode)> widths;
    std::function<std::optional<int>(std::uint8_t mode)> read;
    std::function<Reply(std::uint8_t mode, int hertz)> set;
};

// flrig's names of the modes: data modes as LSB-D, USB-D, AM-D, FM-D.
std::string flrigModeName(std::uint8_t modeCode, bool data);
std::optional<ProtocolMode> flrigMode(std::string_view name);

// flrig's S-meter, 0 to 100 with S9 at 50, of Hamlib's STRENGTH (dB over S9).
int flrigSMeter(int decibels);

class FlrigPort {
  public:
    // `transceiver` is the rig's name (rig.get_xcvr); `meter` reads the power and SWR meters.
    FlrigPort(Station& station, Clients& clients, std::string transceiver,
              MeterReader meter = nullptr, FilterWidthControl filter = {});

    void connected(int client);
    void received(int client, std::string_view bytes);
    void disconnected(int client);

    bool wantsBus() const;
    // Answers what needs no bus, carries out one call that needs it (connections take
    // turns), and confirms a set after its answer is out. True when it used the bus.
    bool serveFreeBus();

    // Transmit off now; the keying is forgotten once the station no longer transmits. The
    // time-out is the transmit machine's own.
    void dropTransmit();
    // Transmit was ended elsewhere (the emergency key): this port keyed nothing any more.
    void forgetTransmit();
    // Whether this port keyed the transmitter and the station still transmits.
    bool keyed() const { return keyed_ && station_.view().transmitting; }

    // Calls a connection may have waiting before it is no longer read from.
    static constexpr std::size_t queueLimit = 16;

  private:
    struct Call {
        std::variant<xmlrpc::MethodCall, std::string, int> what;  // call, parse fault, HTTP error
        bool keepAlive = true;
        double arrivedAt = 0;
    };
    struct Session : SessionQueue<Call, queueLimit> {
        xmlrpc::HttpAssembler http;
        bool closed = false;
        bool serving = false;  // its front call is being carried out on the bus
    };
    // The body of a call's answer; none while it needs the bus and `busFree` is false.
    std::optional<std::string> answer(const Call& call, bool busFree);
    std::optional<std::string> dispatch(const xmlrpc::MethodCall& call, double arrivedAt,
                                        bool busFree);
    void answerWithoutBus(int client);
    void reply(int client, const Call& call, const std::string& body);
    std::vector<int> widthsFor(std::uint8_t mode) const;
    std::optional<std::string> setWidth(const xmlrpc::MethodCall& call, bool busFree);

    Station& station_;
    Clients& clients_;
    std::string transceiver_;
    MeterReader meter_;
    FilterWidthControl filter_;
    std::map<int, Session> sessions_;
    int lastServed_ = 0;
    bool confirmPending_ = false;
    bool keyed_ = false;
};

}  // namespace share
