// Stand-in for the real file store while the Linux back-ends are built elsewhere.
#pragma once

#include "console/devices.h"

namespace platform {

class PosixFiles : public console::FileStore {
  public:
    std::vector<std::uint8_t> readFile(const std::string& name) override;
    void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) override;
};

}  // namespace platform
