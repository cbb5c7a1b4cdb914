// Stand-in for the real clock while the Linux back-ends are built elsewhere; lets the
// end-to-end tests run the real program now.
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
