// The shared control port's view of the station: the rig's state as the link keeps it,
// and the operations a client asks for, carried out through the link as the keys do them.
#pragma once

#include "share/control_port.h"

namespace share {

// How long the rig's word on its frequency or mode counts as fresh. Digital-mode programs ask
// every half second or so and a poll of the first rig takes about 0.6 s: a second keeps their
// view within a second of the rig without keeping the bus busy polling.
inline constexpr double freshSeconds = 1.0;

class RigStation : public Station {
  public:
    RigView view() const override;
    RigFacts facts() const override;
    // Each as its key would: the status line shows what was sent, and the poll follows while
    // status checking is enabled.
    Reply tune(std::int64_t hertz) override;
    Reply setMode(std::uint8_t modeCode) override;
    Reply selectVfo(Vfo vfo) override;
    void poll() override;
};

}  // namespace share
