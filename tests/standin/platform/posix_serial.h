// Stand-in for the real serial ports while the Linux back-ends are built elsewhere: COMn in
// the current directory or /dev/ttyS<n-1>, raw 1200 8N1, terminals only.
#pragma once

#include "console/devices.h"

namespace platform {

class PosixSerialPorts : public console::SerialPorts {
  public:
    std::unique_ptr<console::SerialLine> open(int portNumber) override;
};

}  // namespace platform
