// The state datagrams as the program sends them: RadioInfo and the JSON packet, each to its
// RIGDX.INI destination, checked four times a second for a change and sent at least every 10 s.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/datagrams.h"
#include "records/station_options.h"
#include "share/state_report.h"

namespace app {

class StateReports {
  public:
    explicit StateReports(const records::StationOptions& options);

  private:
    void check();

    struct Destination {
        platform::DatagramSender sender;
        share::ReportSchedule schedule;
    };
    std::optional<Destination> radioInfo_;
    std::optional<Destination> json_;
    std::uint32_t sequence_ = 0;
    std::string stationName_;
    platform::Ticker ticker_;
};

}  // namespace app
