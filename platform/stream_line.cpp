// The pumped line: reads until the descriptor has no more, writes what it takes, and asks the
// event loop for POLLOUT only while anything waits.
#include "platform/stream_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/failure.h"
#include "platform/event_loop.h"

namespace platform {

StreamLine::StreamLine(serial::UniqueFd fd, std::string name, std::size_t capacity)
    : fd_(std::move(fd)), name_(std::move(name)), buffer_(capacity) {
    loopId_ = eventLoop().add(fd_.get(), POLLIN, [this](short revents) { onReady(revents); });
}

StreamLine::~StreamLine() {
    unregister();
}

void StreamLine::update() {
    pump();
    flush();
    if (vanished_) console::raise(console::Condition::deviceIoError, name_);
}

std::vector<std::uint8_t> StreamLine::take(std::size_t n) {
    return buffer_.take(n, name_.c_str());
}

void StreamLine::send(std::span<const std::uint8_t> bytes) {
    if (vanished_) console::raise(console::Condition::deviceIoError, name_);
    queueEncoded(bytes);
    if (vanished_) console::raise(console::Condition::deviceIoError, name_);
}

ssize_t StreamLine::writeSome(std::span<const std::uint8_t> bytes) {
    return ::write(fd_.get(), bytes.data(), bytes.size());
}

void StreamLine::queue(std::span<const std::uint8_t> wire) {
    if (vanished_) return;
    outgoing_.insert(outgoing_.end(), wire.begin(), wire.end());
    flush();
}

void StreamLine::close() {
    unregister();
    flush();  // one last try without waiting; the driver drains what it holds on close
}

void StreamLine::onReady(short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) pump();
    if (revents & POLLOUT) flush();
    // A hung-up or vanished device stays "ready" for ever; it must leave the poll set.
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) vanish();
}

void StreamLine::pump() {
    if (vanished_) return;
    std::uint8_t raw[512];
    for (;;) {
        const ssize_t got = ::read(fd_.get(), raw, sizeof raw);
        if (got > 0) {
            decode(std::span(raw, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of file (a terminal in raw mode, a closed connection), EIO, ENXIO, ECONNRESET:
        // the far end is gone.
        vanish();
        return;
    }
}

void StreamLine::flush() {
    while (!vanished_ && sent_ < outgoing_.size()) {
        const ssize_t put = writeSome(std::span(outgoing_).subspan(sent_));
        if (put > 0) {
            sent_ += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            vanish();
        }
    }
    const bool queued = sent_ < outgoing_.size();
    if (!queued) {
        outgoing_.clear();
        sent_ = 0;
    }
    if (loopId_ >= 0 && queued != pollingOut_) {
        pollingOut_ = queued;
        eventLoop().setEvents(loopId_, queued ? POLLIN | POLLOUT : POLLIN);
    }
}

void StreamLine::vanish() {
    const bool first = !vanished_;
    vanished_ = true;
    outgoing_.clear();
    sent_ = 0;
    unregister();
    if (first) onVanished();
}

void StreamLine::unregister() {
    if (loopId_ >= 0) eventLoop().remove(loopId_);
    loopId_ = -1;
}

}  // namespace platform
