// The real clock: monotonic seconds for pauses and dwells, the local wall clock for the date,
// the time of day and seconds since midnight, and waiting through the event loop.
#pragma once

#include "console/devices.h"

namespace platform {

class PosixClock : public console::Clock {
  public:
    double monotonicSeconds() override;
    console::LocalTime localTime() override;
    void waitUntil(double deadline) override;
};

}  // namespace platform
