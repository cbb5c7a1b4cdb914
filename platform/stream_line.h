// What every open serial line does with its descriptor, a terminal device or a socket: pumps
// received bytes into the bounded buffer as the event loop reports them, queues what the
// descriptor cannot take at once, and stops for good once the far end has gone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/devices.h"
#include "console/receive_buffer.h"
#include "serial/unique_fd.h"

namespace platform {

class StreamLine : public console::SerialLine {
  public:
    StreamLine(serial::UniqueFd fd, std::string name, std::size_t capacity);
    StreamLine(const StreamLine&) = delete;
    StreamLine& operator=(const StreamLine&) = delete;
    ~StreamLine() override;

    // Raises deviceIoError once the far end has gone.
    void update() override;
    std::size_t waiting() const override { return buffer_.size(); }
    std::uint64_t arrivals() const override { return buffer_.arrivals(); }
    std::vector<std::uint8_t> take(std::size_t n) override;
    void send(std::span<const std::uint8_t> bytes) override;
    // Forgets what was received, the overflow mark included, as a freshly opened port has it.
    void discardInput() { buffer_.clear(); }

  protected:
    // What a read gave, as the line's own encoding has it; decoded bytes go to push().
    virtual void decode(std::span<const std::uint8_t> raw) = 0;
    // One write of the descriptor's kind; -1 with errno as write(2) sets it.
    virtual ssize_t writeSome(std::span<const std::uint8_t> bytes);
    // The payload bytes as they go on the wire.
    virtual void queueEncoded(std::span<const std::uint8_t> bytes) { queue(bytes); }
    // Told once, when the far end has gone; it must not destroy the line from here.
    virtual void onVanished() {}

    void push(std::uint8_t value, bool lineError) { buffer_.push({value, lineError}); }
    // Queues bytes as they are and writes what the descriptor takes now.
    void queue(std::span<const std::uint8_t> wire);
    void flush();
    // Leaves the event loop, with a last try to write what is queued; the descriptor stays.
    void close();
    bool vanished() const { return vanished_; }
    const serial::UniqueFd& fd() const { return fd_; }
    serial::UniqueFd releaseFd() { return std::move(fd_); }
    const std::string& name() const { return name_; }

  private:
    void onReady(short revents);
    void pump();
    void vanish();
    void unregister();

    serial::UniqueFd fd_;
    std::string name_;
    console::ReceiveBuffer buffer_;
    std::vector<std::uint8_t> outgoing_;
    std::size_t sent_ = 0;
    int loopId_ = -1;
    bool pollingOut_ = false;
    bool vanished_ = false;
};

}  // namespace platform
