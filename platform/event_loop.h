// The one place the program sleeps: poll() on the registered descriptors (keyboard, serial
// ports, the resize pipe) until one is ready or the monotonic deadline passes.
#pragma once

#include <functional>

namespace platform {

double monotonicNow();

class EventLoop {
  public:
    using Callback = std::function<void(short revents)>;
    // Registers a descriptor; `callback` runs whenever poll() reports it ready. Returns an id.
    int add(int fd, short events, Callback callback);
    void setEvents(int id, short events);
    void remove(int id);
    // Sleeps until a registered descriptor is ready (its callback has then run) or `deadline`.
    void waitUntil(double deadline);
};

EventLoop& eventLoop();

}  // namespace platform
