// A simulated ICOM HF transceiver at CI-V address 04h with a 4-byte frequency field: VFO A and
// B, 12 memory channels, memory mode, coverage 30 kHz to 30 MHz. A pure model: bytes from the
// bus go in, the frames it answers with come out; timing belongs to whoever serves it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t rigAddress = 0x04;
constexpr int memoryChannels = 12;

enum class Damage { none, corrupt, cutShort };

struct Options {
    bool echo = true;         // one-wire bus: every byte sent comes back to the sender
    bool acknowledge = true;  // FB / FA after commands 05h to 0Ah
    double replyDelaySeconds = 0.02;
    bool silent = false;  // answers nothing at all
    Damage damage = Damage::none;
    bool transceive = false;  // unsolicited 00h / 01h frames on front-panel changes
};

struct Channel {
    std::uint32_t frequencyHz = 0;
    std::uint8_t mode = 0;
    bool stored = false;
};

struct RigState {
    std::array<Channel, 2> vfo{{{14250000, 0x01, true}, {7040000, 0x00, true}}};
    int activeVfo = 0;
    std::array<Channel, memoryChannels + 1> memories{};  // 1 to 12
    int memoryChannel = 1;
    bool memoryMode = false;
};

// One complete frame seen on the bus.
struct Frame {
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    std::uint8_t command = 0;
    Bytes data;
};

std::string describeFrame(const Bytes& raw);
Bytes encodeFrame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                  std::span<const std::uint8_t> data);
bool decodeFrequency(std::span<const std::uint8_t> data, std::uint32_t& hertz);
Bytes frequencyData(std::uint32_t hertz);

class RigModel {
  public:
    Options options;
    RigState state;

    // Bytes that reached the rig from the bus; returns the answer frames, already damaged as
    // the options say, in the order they are sent. Every complete frame is logged.
    Bytes receive(std::span<const std::uint8_t> bytes);

    // The operating frequency and mode (the memory channel's in memory mode).
    Channel operating() const;

    // Front-panel actions; each returns the transceive frame when that option is on.
    Bytes turnDial(std::uint32_t hertz);
    Bytes pressMode(std::uint8_t code);

    const std::vector<Frame>& framesReceived() const { return received_; }

  private:
    Bytes answer(const Frame& frame);
    Bytes damaged(Bytes reply);
    Channel& working();

    Bytes partial_;
    std::vector<Frame> received_;
    unsigned damageCounter_ = 0;
};

}  // namespace sim
