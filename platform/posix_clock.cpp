// PosixClock: CLOCK_MONOTONIC for measuring, CLOCK_REALTIME in local time for showing.
#include "platform/posix_clock.h"

#include <time.h>

#include "platform/event_loop.h"

namespace platform {

double PosixClock::monotonicSeconds() {
    return monotonicNow();
}

console::LocalTime PosixClock::localTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    console::LocalTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second shows as the 59th; the status line has two digits for seconds.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return t;
}

void PosixClock::waitUntil(double deadline) {
    eventLoop().waitUntil(deadline);
}

}  // namespace platform
