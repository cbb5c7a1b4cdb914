// The event loop and the real clock: wake-ups on ready descriptors, deadlines that never end
// early, callbacks that unregister themselves, and local time from the wall clock.
#include "platform/event_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/posix_clock.h"

namespace {

using platform::eventLoop;
using platform::monotonicNow;

// Runs the shared loop behind eventLoop() on real pipes and checks the clock against real time. A
// test registers a descriptor with add, makes it ready by writing a byte, and lets one waitUntil
// run the callbacks, which leave their results in locals captured by reference. The loop outlives
// the tests, so every registration is removed before its pipe and locals go out of scope.
struct Pipe {
    std::array<int, 2> fd{-1, -1};
    Pipe() { EXPECT_EQ(pipe(fd.data()), 0); }
    ~Pipe() {
        close(fd[0]);
        close(fd[1]);
    }
    void put(char c) const { ASSERT_EQ(write(fd[1], &c, 1), 1); }
    // ASSERT_EQ leaves the function with a bare return, so it fits put; a method that returns a
    // value has to use EXPECT_EQ.
    char get() const {
        char c = 0;
        EXPECT_EQ(read(fd[0], &c, 1), 1);
        return c;
    }
};

TEST(EventLoop, WakesForAReadyDescriptorAndRunsOnlyItsCallback) {
    Pipe ready, quiet;
    int readyRuns = 0, quietRuns = 0;
    char seen = 0;
    const int a = eventLoop().add(ready.fd[0], POLLIN, [&](short revents) {
        EXPECT_TRUE(revents & POLLIN);
        ++readyRuns;
        seen = ready.get();
    });
    const int b = eventLoop().add(quiet.fd[0], POLLIN, [&](short) { ++quietRuns; });
    ready.put('x');
    // No deadline at all: only the pipe can end this wait.
    eventLoop().waitUntil(std::numeric_limits<double>::infinity());
    EXPECT_EQ(readyRuns, 1);
    EXPECT_EQ(quietRuns, 0);
    EXPECT_EQ(seen, 'x');
    eventLoop().remove(a);
    eventLoop().remove(b);
}

TEST(EventLoop, APastDeadlineStillServesWhatIsReady) {
    Pipe p;
    int runs = 0;
    const int id = eventLoop().add(p.fd[0], POLLIN, [&](short) {
        ++runs;
        p.get();
    });
    eventLoop().waitUntil(monotonicNow() - 10);  // nothing ready: returns at once
    EXPECT_EQ(runs, 0);
    p.put('y');
    eventLoop().waitUntil(0);
    EXPECT_EQ(runs, 1);
    eventLoop().remove(id);
}

TEST(EventLoop, ATimedOutWaitNeverEndsBeforeItsDeadline) {
    // poll() counts whole milliseconds: 0.4 ms rounded down becomes 0 and would end the wait
    // early.
    for (double span : {0.0004, 0.003}) {
        const double deadline = monotonicNow() + span;
        eventLoop().waitUntil(deadline);
        EXPECT_GE(monotonicNow(), deadline) << span;
    }
}

TEST(EventLoop, CallbacksMayRemoveThemselvesAndOthers) {
    Pipe first, second;
    int secondRuns = 0;
    int secondId = 0;
    int firstId = 0;
    // The callback holds firstId by reference, so it sees the number assigned here once add has
    // returned.
    firstId = eventLoop().add(first.fd[0], POLLIN, [&](short) {
        first.get();
        eventLoop().remove(firstId);
        eventLoop().remove(secondId);
    });
    secondId = eventLoop().add(second.fd[0], POLLIN, [&](short) { ++secondRuns; });
    first.put('a');
    second.put('b');
    eventLoop().waitUntil(monotonicNow() + 5);
    EXPECT_EQ(secondRuns, 0);  // removed before its turn in the same pass
    // The 'b' was never read, so this pipe is readable anyway; only the removal keeps the callback
    // silent.
    second.put('c');
    eventLoop().waitUntil(monotonicNow() - 1);
    EXPECT_EQ(secondRuns, 0);
}

TEST(EventLoop, SetEventsChoosesWhatWakesTheWait) {
    Pipe p;
    short seen = 0;
    // The write end of an empty pipe is always writable, so only the empty event mask keeps this
    // callback from running.
    const int id = eventLoop().add(p.fd[1], 0, [&](short revents) { seen = revents; });
    eventLoop().waitUntil(monotonicNow() - 1);
    EXPECT_EQ(seen, 0);
    eventLoop().setEvents(id, POLLOUT);
    eventLoop().waitUntil(monotonicNow() + 5);
    EXPECT_TRUE(seen & POLLOUT);
    eventLoop().remove(id);
}

class LocalTimeTest : public ::testing::Test {
  protected:
    // TZ belongs to the whole process, and later tests would inherit the last zone set here.
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    static int minuteOfDay(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        const console::LocalTime t = platform::PosixClock().localTime();
        EXPECT_GE(t.hundredths, 0);
        EXPECT_LE(t.hundredths, 99);
        return t.hour * 60 + t.minute;
    }
};

TEST_F(LocalTimeTest, FollowsTheLocalZone) {
    // Five and a half hours east of UTC; a minute may turn between the two readings.
    const int utc = minuteOfDay("UTC0");
    // POSIX zone strings count hours west of UTC, so -5:30 means 5:30 ahead.
    const int east = minuteOfDay("IST-5:30");
    // Brings the difference into 0..1439 across midnight: 20:00 UTC is 1200 and 01:30 is 90, so
    // -1110 becomes 330.
    const int shift = ((east - utc) % 1440 + 1440) % 1440;
    EXPECT_TRUE(shift == 330 || shift == 331) << shift;
}

TEST(PosixClock, MonotonicSecondsNeverGoBack) {
    platform::PosixClock clock;
    double last = clock.monotonicSeconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = clock.monotonicSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
