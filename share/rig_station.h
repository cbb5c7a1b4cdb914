// The shared control port's view of the station: the rig's state as the link keeps it,
// and the operations a client asks for, carried out through the link as the keys do them.
#pragma once

#include <cstdint>
#include <optional>

#include "link/transmit.h"
#include "share/control_port.h"

namespace share {

// How long the rig's word on its frequency or mode counts as fresh, and a value a client set
// too. Digital-mode programs ask every half second or so and a poll of the first rig takes
// about 0.6 s: a second keeps their view within a second of the rig without keeping the bus
// busy polling.
inline constexpr double freshSeconds = 1.0;

// How a client's T keys the transmitter: the transmit machine's.
using riglink::Keying;
using riglink::keying;
// The station's time-out (tx_timeout).
double transmitTimeout();

// Hamlib's STRENGTH (dB relative to S9) of the rig's S-meter reading 0 to 255, on ICOM's scale:
// 0 is S0, 120 is S9, 241 is S9 + 60 dB; between them in a straight line.
int strengthDecibels(int reading);

class RigStation : public Station {
  public:
    RigView view() const override;
    RigFacts facts() const override;
    // Each as its key would: the status line shows what was sent; `confirm` then polls
    // without the banner while status checking is enabled.
    Reply tune(std::int64_t hertz) override;
    Reply setMode(std::uint8_t modeCode) override;
    Reply selectVfo(Vfo vfo) override;
    void poll() override;
    void confirm() override;
    // A stale get asks only what it needs.
    void refreshFrequency() override;
    void refreshMode() override;

    Abilities abilities() const override;
    Reply setProtocolMode(ProtocolMode mode) override;
    Reply setTransmit(bool on) override;
    void dropTransmit() override;
    Reply setSplit(bool on) override;
    Reply setSplitFrequency(std::int64_t hertz) override;
    Reply setSplitMode(ProtocolMode mode) override;
    std::optional<std::int64_t> splitFrequency() override;
    std::optional<ProtocolMode> splitMode() override;
    std::optional<int> strength() override;
    double transmitTimeoutSeconds() const override { return transmitTimeout(); }
    double now() const override;

  private:
    // The last value a client set, and when: fresh until the rig says otherwise.
    struct Set {
        double at = -1e9;
        std::int64_t hertz = 0;
        std::uint8_t modeCode = 0;
    };
    Set frequencySet_;
    Set modeSet_;
};

}  // namespace share
