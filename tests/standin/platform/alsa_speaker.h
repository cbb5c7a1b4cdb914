// Stand-in for the real speaker while the Linux back-ends are built elsewhere: silent.
#pragma once

#include "console/devices.h"

namespace platform {

class AlsaSpeaker : public console::Speaker {
  public:
    void play(int, double, double) override {}
};

}  // namespace platform
