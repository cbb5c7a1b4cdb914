// The virtual CI-V ports as the program runs them: a pseudo-terminal linked in the station
// folder for each `civ_port` line, their frames on the free bus, the rig's broadcasts to all.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/shared_port.h"
#include "platform/pseudo_terminal.h"
#include "share/civ_port.h"

namespace app {

class CivPortsService : public share::CivPorts::Output {
  public:
    explicit CivPortsService(const std::vector<std::string>& names);
    ~CivPortsService() override;
    CivPortsService(const CivPortsService&) = delete;
    CivPortsService& operator=(const CivPortsService&) = delete;

    void write(int port, std::span<const std::uint8_t> bytes) override;

  private:
    share::RigStation station_;
    share::CivPorts ports_;
    std::vector<std::unique_ptr<platform::PseudoTerminal>> terminals_;
    int freeBusTask_ = 0;
};

}  // namespace app
