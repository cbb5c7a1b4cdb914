// The one place the program sleeps: poll() on the registered descriptors (keyboard, serial
// ports, the resize pipe) until one is ready or the monotonic deadline passes.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

double monotonicNow();

class EventLoop {
  public:
    using Callback = std::function<void(short revents)>;
    // Registers a descriptor; `callback` runs whenever poll() reports it ready. Returns an id.
    int add(int fd, short events, Callback callback);
    void setEvents(int id, short events);
    // Safe from inside a callback, its own included.
    void remove(int id);
    // Sleeps until a registered descriptor is ready (its callback has then run) or `deadline`.
    // A signal ends the sleep early too, so the caller sees its effect at once.
    void waitUntil(double deadline);

  private:
    struct Entry {
        int id;
        int fd;
        short events;
        std::shared_ptr<Callback> callback;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

EventLoop& eventLoop();

}  // namespace platform
