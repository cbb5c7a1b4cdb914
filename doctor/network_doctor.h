// The doctor's checks of a port that RIGDX.INI puts on the network: the name, the connection,
// what the far end took of RFC 2217's COM port control, and (on request) the probe, each as a
// finding with its next step. It sends only the set-up rigdx itself would send and the question.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "civ/civ.h"
#include "doctor/port_doctor.h"
#include "records/station_options.h"
#include "serial/rfc2217.h"
#include "serial/serial.h"

namespace doctor {

// "rfc2217://host:port" or "tcp://host:port".
std::string networkAddressText(const records::NetworkPort& port);

// What the far end said to the set-up, in plain words: the speed, framing and flow control it
// confirmed, and the lines it did not (ser2net on a pseudo-terminal never confirms them).
Finding negotiationFinding(const serial::rfc2217::Negotiation& negotiation,
                           std::uint32_t askedBaud);

// Everything the doctor says of port `name` at `port`, all on one connection (the server would
// restore the port's settings between two); with `probe`, also the frequency question as the
// profile asks it, heard for up to `windowSeconds`.
struct NetworkProbe {
    bool run = false;
    double windowSeconds = 0.5;
};
struct NetworkReport {
    std::vector<Finding> port;
    std::vector<Finding> probe;  // empty unless asked and connected
};
NetworkReport examineNetworkPort(const std::string& name, const records::NetworkPort& port,
                                 const civ::RigProfile& profile, serial::ModemLines lines,
                                 NetworkProbe probe);

// The scan tries speeds on a local port only: what to do instead for a network port.
Finding scanOverNetworkFinding(int portNumber, const records::NetworkPort& port);

}  // namespace doctor
