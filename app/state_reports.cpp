// The datagrams' senders and their check.
#include "app/state_reports.h"

#include <unistd.h>

#include <array>
#include <ctime>

#include "platform/event_loop.h"
#include "records/records.h"
#include "records/rig_state.h"

namespace app {
namespace {

std::string hostName() {
    std::array<char, 256> name{};
    // The size passed leaves out the last zero byte, so even a name cut short ends in a
    // terminator.
    if (gethostname(name.data(), name.size() - 1) != 0) return "rigdx";
    return name.data();
}

std::string utcNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    std::array<char, 64> text{};
    const std::size_t n = strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &parts);
    std::array<char, 32> fraction{};
    // Nanoseconds are cut to microseconds and padded to six digits: 5,000,000 ns becomes 5000 and
    // prints as ".005000-0000".
    std::snprintf(fraction.data(), fraction.size(), ".%06ld-0000", now.tv_nsec / 1000);
    return std::string(text.data(), n) + fraction.data();
}

}  // namespace

// The ticker is the last member, so it is destroyed first and can't call check() on destinations
// already gone.
StateReports::StateReports(const records::StationOptions& options)
    : stationName_(hostName()), ticker_(0.25, [this] { check(); }) {
    if (options.radioinfo)
        radioInfo_.emplace(Destination{
            platform::DatagramSender("radioinfo", options.radioinfo->host, options.radioinfo->port),
            {}});
    if (options.stateJson)
        json_.emplace(Destination{platform::DatagramSender("state_json", options.stateJson->host,
                                                           options.stateJson->port),
                                  {}});
    // The first check runs at once instead of a quarter of a second later.
    check();
}

void StateReports::check() {
    // One snapshot and one time serve both reports, so they agree on the rig's state, while each
    // destination's own schedule decides whether it is due.
    const share::Snapshot now = share::snapshotOf(records::rigState());
    const double at = platform::monotonicNow();
    const std::string rigName = records::rigProfile().name;
    if (radioInfo_ && radioInfo_->schedule.due(now, at))
        radioInfo_->sender.send(share::radioInfoXml(now, rigName, stationName_));
    // The sequence advances only when a packet is due, so skipped checks leave no gaps in the
    // numbers.
    if (json_ && json_->schedule.due(now, at)) {
        // Hamlib's sequence runs from 1 and wraps past 2^32-1 back to 1.
        if (++sequence_ == 0) sequence_ = 1;
        json_->sender.send(share::stateJson(now, rigName, sequence_, utcNow()));
    }
}

}  // namespace app
