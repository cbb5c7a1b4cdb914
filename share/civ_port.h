// Virtual CI-V ports: programs that speak CI-V on a serial port (Hamlib's ICOM drivers, wfview,
// flrig, CHIRP, loggers) reach the rig through a pseudo-terminal each. A port's frames are
// echoed as the one-wire bus echoes them, wait for the free bus like the shared port's requests,
// go out with the controller's address and come back with the program's own; the rig's
// broadcasts reach every port. Transmit goes through the station, so its safeguards hold, and a
// frame that changed the rig is followed by the station's confirming poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "share/control_port.h"

namespace share {

using Bytes = std::vector<std::uint8_t>;

// The frames in a port's bytes: FE FE ... FD, at most `longestFrame` bytes; anything between
// frames, a frame cut by a new preamble and an overlong one are dropped.
class FrameAssembler {
  public:
    std::vector<Bytes> take(std::span<const std::uint8_t> bytes);
    static constexpr std::size_t longestFrame = 64;

  private:
    Bytes partial_;
    bool overlong_ = false;
};

// What the rig said to a frame passed through.
struct PassedReply {
    enum class Kind { none, ack, nak, answer } kind = Kind::none;
    Bytes data;  // an answer's data after the command
};

// A frame from the rig to `to` (the program's controller address).
Bytes frameTo(std::uint8_t to, std::uint8_t rig, std::uint8_t command,
              std::span<const std::uint8_t> data);

class CivPorts {
  public:
    // Writes bytes to a port.
    struct Output {
        virtual ~Output() = default;
        virtual void write(int port, std::span<const std::uint8_t> bytes) = 0;
    };
    // Sends a frame's command and data to the rig and reports what it said.
    using PassThrough =
        std::function<PassedReply(std::uint8_t command, std::span<const std::uint8_t> data)>;

    CivPorts(Station& station, Output& output, PassThrough passThrough);

    // A port that hears the rig's broadcasts from now on, before it has said anything.
    void open(int port);
    void received(int port, std::span<const std::uint8_t> bytes);
    // One frame of the rig's own (a transceive broadcast) for every port.
    void broadcast(std::span<const std::uint8_t> frame);

    bool wantsBus() const { return !waiting_.empty() || confirmPending_; }
    // Carries out one waiting frame (the ports take turns); a frame that changed the rig has the
    // station's confirming poll once no frame waits. True when it used the bus.
    bool serveFreeBus();

    // Frames a port may have waiting; more are dropped, as an overrun bus loses them.
    static constexpr std::size_t queueLimit = 16;

  private:
    struct Waiting {
        int port;
        Bytes frame;
        double arrivedAt = 0;
    };
    FrameAssembler& assemblerOf(int port);
    void carryOut(const Waiting& w);
    void reply(int port, std::uint8_t to, PassedReply reply, std::uint8_t command);

    Station& station_;
    Output& output_;
    PassThrough passThrough_;
    std::vector<std::pair<int, FrameAssembler>> assemblers_;
    std::deque<Waiting> waiting_;
    int lastServed_ = 0;
    bool confirmPending_ = false;
};

}  // namespace share
