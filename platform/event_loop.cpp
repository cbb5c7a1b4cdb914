// poll()-based sleeping on the monotonic clock: every wait of the program ends here, so the
// idle program costs next to no processor time.
#include "platform/event_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>

namespace platform {

double monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int EventLoop::add(int fd, short events, Callback callback) {
    const int id = nextId_++;
    entries_.push_back({id, fd, events, std::make_shared<Callback>(std::move(callback))});
    return id;
}

void EventLoop::setEvents(int id, short events) {
    for (Entry& e : entries_)
        if (e.id == id) e.events = events;
}

void EventLoop::remove(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

namespace {

// To the microsecond, rounded up: a wait never ends just short of its deadline (which would
// spin on zero timeouts), nor a whole millisecond late, as poll()'s timeout would.
std::optional<timespec> timeoutOf(double deadline) {
    if (std::isinf(deadline)) return std::nullopt;
    const double left = std::max(0.0, deadline - monotonicNow());
    constexpr double longest = 24.0 * 3600.0 * 1e6;
    const auto micros = static_cast<long long>(std::ceil(std::min(left * 1e6, longest)));
    return timespec{static_cast<time_t>(micros / 1000000),
                    static_cast<long>(micros % 1000000) * 1000};
}

}  // namespace

void EventLoop::waitUntil(double deadline) {
    std::vector<pollfd> fds;
    fds.reserve(entries_.size());
    for (const Entry& e : entries_) fds.push_back({e.fd, e.events, 0});
    // A copy of the registrations: callbacks may add or remove entries while we dispatch.
    const std::vector<Entry> polled = entries_;

    const std::optional<timespec> timeout = timeoutOf(deadline);
    const int ready = ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr);
    if (ready <= 0) return;  // deadline reached, or EINTR: the caller's next pass decides

    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const int id = polled[i].id;
        const bool stillRegistered = std::any_of(entries_.begin(), entries_.end(),
                                                 [id](const Entry& e) { return e.id == id; });
        if (!stillRegistered) continue;
        // Held by the copy, so a callback that removes itself stays alive until it returns.
        const std::shared_ptr<Callback> callback = polled[i].callback;
        (*callback)(fds[i].revents);
    }
}

EventLoop& eventLoop() {
    static EventLoop loop;
    return loop;
}

}  // namespace platform
