// A simulated ICOM transceiver: VFO A and B, memory channels, memory mode, coverage. By default
// an old HF rig at CI-V address 04h with a 4-byte frequency field, 12 channels and 30 kHz to
// 30 MHz; a profile makes it another rig (address, 5-byte frequencies, the filter byte of 04h,
// read transceiver ID, and the newer commands it has: split, transmit, data mode, S-meter, the
// selected and unselected VFO, main and sub, exchange, 4-digit channels), refusing with FA the
// ones it lacks. A rig with main and sub receivers keeps one VFO each: main is VFO A, sub VFO B.
// A pure model: bytes from the bus go in, the frames it answers with come out; timing belongs to
// whoever serves it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "civ/civ.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t broadcastAddress = civ::broadcastAddress;  // where transceive frames go
constexpr int mostMemoryChannels = 99;

// What makes one rig model differ from another on the bus.
struct RigFacts {
    std::uint8_t address = 0x04;
    int frequencyBytes = 4;
    int memoryChannels = 12;
    std::uint32_t lowestHz = 30000;
    std::uint32_t highestHz = 30000000;
    bool filterByte = false;       // 04h answers and transceive mode frames carry a filter byte
    bool transceiverId = false;    // answers 19h 00h, addressed to it or to everyone
    std::uint8_t id = 0x04;        // the model's ID: its factory address, wherever it is set now
    std::uint64_t modes = 0x3F;    // bit n: it takes mode code n (00h LSB to 05h FM by default)
    civ::RigCommands commands{};   // the newer commands it has; none by default
    std::vector<civ::Band> bands;  // the stretches it receives within its span; empty: all of it
    const civ::FilterWidths* filterWidths = nullptr;  // 1A 03, where it has it
    std::uint8_t filterWidthSub = 0x03;
    bool vfosPerReceiver = false;  // main and sub, each with VFO A and B
    bool vfoAB = true;             // takes 07 00 / 07 01
    std::uint8_t lowestFilter = 0x01;
    bool acknowledges = true;   // sends FB / FA at all
    int resolutionHz = 1;       // the digits below are dropped from a frequency it is sent
    bool blankReadsFF = false;  // a blank channel's frequency reads as the single byte FFh
};

// The rig a profile describes, with the profile's coverage.
RigFacts factsOf(const civ::RigProfile& profile);

enum class Damage { none, corrupt, cutShort };

struct Options {
    bool echo = true;         // one-wire bus: every byte sent comes back to the sender
    bool acknowledge = true;  // FB / FA after commands 05h to 0Ah
    double replyDelaySeconds = 0.02;
    bool silent = false;  // as if switched off: carries out and answers nothing (the bus
                          // echo comes from the interface and goes on)
    Damage damage = Damage::none;
    bool transceive = false;  // unsolicited 00h / 01h frames on front-panel changes
};

struct Channel {
    std::uint32_t frequencyHz = 0;
    std::uint8_t mode = 0;
    bool stored = false;
    std::uint8_t filter = 0x01;  // FIL1; shown only by rigs whose answers carry it
    bool data = false;           // data mode (USB-D and the like), on rigs that have it
    int widthHz = 0;             // a width set through 1A 03; 0: the filter's own
};

// The VFOs of the receiver not in use, on a rig whose main and sub each have A and B.
struct Receiver {
    std::array<Channel, 2> vfo{{{14250000, 0x01, true}, {7040000, 0x00, true}}};
    int activeVfo = 0;
};

struct RigState {
    std::array<Channel, 2> vfo{{{14250000, 0x01, true}, {7040000, 0x00, true}}};
    int activeVfo = 0;
    // 1 to the rig's channel count; a blank one reads 0 Hz, LSB.
    std::array<Channel, mostMemoryChannels + 1> memories{};
    int memoryChannel = 1;
    bool memoryMode = false;
    bool split = false;
    bool transmitting = false;
    int sMeter = 0;  // 0 to 255, as 15 02 reads it
    // Main (0) or sub (1) in use, on a rig with both; `vfo` and `activeVfo` above are the
    // ones of the receiver in use, `otherReceiver` holds the other's.
    int receiver = 0;
    Receiver otherReceiver;
};

// The width of a channel's filter as 1A 03 reads it; 0 where the rig has none for its mode.
int widthOf(const RigFacts& facts, const Channel& channel);

// One complete frame seen on the bus.
struct Frame {
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    std::uint8_t command = 0;
    Bytes data;
};

// The mode codes of the rigs and their names on a display, from the one mode table.
struct ModeName {
    std::uint8_t code;
    std::string_view name;
};
inline constexpr std::array<ModeName, civ::allModes.size()> modeNames = [] {
    std::array<ModeName, civ::allModes.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = {civ::allModes[i].code, civ::allModes[i].directoryText};
    return names;
}();
// The name of a mode code, or "?" for a code the rig does not have.
std::string_view modeName(std::uint8_t code);
// The code for a name ("CW-R") or Hamlib's name of it ("CWR"), in any letter case.
std::optional<std::uint8_t> modeCode(std::string_view name);
bool takesMode(const RigFacts& facts, std::uint8_t code);

bool inCoverage(const RigFacts& facts, std::uint64_t hertz);
// "14250.000 kHz"
std::string kilohertzText(std::uint64_t hertz);
// The coverage as the rig's manual would give it: "30 kHz to 30 MHz".
std::string coverageText(const RigFacts& facts);

// The bytes as upper-case hex pairs separated by blanks.
std::string describeFrame(const Bytes& raw);
// A short meaning of one frame, such as "read frequency" or "set mode USB".
std::string meaningOf(const Bytes& raw);
Bytes encodeFrame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                  std::span<const std::uint8_t> data);

class RigModel {
  public:
    RigFacts facts;
    Options options;
    RigState state;

    // Bytes that reached the rig from the bus; returns the answer frames, already damaged as
    // the options say, in the order they are sent. Every complete frame is logged.
    Bytes receive(std::span<const std::uint8_t> bytes);
    // The same, one entry per answer frame.
    std::vector<Bytes> receiveFrames(std::span<const std::uint8_t> bytes);

    // The operating frequency and mode (the memory channel's in memory mode).
    Channel operating() const;

    // Front-panel actions; each returns the transceive frames when that option is on. A dial
    // turned outside the coverage changes nothing.
    Bytes turnDial(std::uint32_t hertz);
    Bytes pressMode(std::uint8_t code);
    Bytes selectVfo(int vfo);         // 0 = A, 1 = B; leaves memory mode
    Bytes selectMemory(int channel);  // 1 to the channel count; enters memory mode
    // A frequency as the rig keeps it: the digits below its resolution dropped.
    std::uint32_t atResolution(std::uint32_t hertz) const;
    void setSMeter(int reading);  // 0 to 255

    // A line error (break) on demand: whoever carries the model's answers marks the first
    // byte of the next answer as received with a line error.
    void breakLine() { lineErrorPending_ = true; }
    bool takeLineError();

    // Noise on the line (a collision): a frame part way in is lost.
    void lineNoise() { partial_.clear(); }

    const std::vector<Frame>& framesReceived() const { return received_; }
    void forgetFrames() { received_.clear(); }

  private:
    Bytes answer(const Frame& frame);
    Bytes reply(const Frame& frame, std::uint8_t command, std::span<const std::uint8_t> data) const;
    Bytes acknowledge(const Frame& frame, bool accepted) const;
    Bytes answerSelectVfo(const Frame& frame);
    Bytes answerSelectMemory(const Frame& frame);
    Bytes answerTransceiverId(const Frame& frame);
    // 09h (VFO to memory) or 0Ah (memory to VFO); false when there is nothing to copy.
    bool copyMemory(std::uint8_t command);
    Bytes answerSetMode(const Frame& frame);
    Bytes answerSwitch(const Frame& frame, bool has, bool& value, std::size_t prefix);
    Bytes answerSMeter(const Frame& frame);
    Bytes answerVarious(const Frame& frame);
    Bytes answerDataMode(const Frame& frame);
    Bytes answerFilterWidth(const Frame& frame);
    void selectReceiver(int receiver);
    Bytes answerVfoFrequency(const Frame& frame);
    Bytes answerVfoMode(const Frame& frame);
    Bytes damaged(Bytes reply);
    Channel& working();
    // The VFO that 25h/26h's first byte names: 00h the one in use, 01h the other.
    Channel& vfoNamed(std::uint8_t which);
    // What a command asks of a channel's mode; what it leaves out stays.
    struct ModeChange {
        std::optional<std::uint8_t> mode, data, filter;
    };
    // Carries the change out when the rig takes all of it; false, changing nothing, if not.
    bool changeMode(Channel& channel, const ModeChange& change) const;
    Bytes announceOperating() const;
    Bytes modeData(const Channel& channel) const;
    Bytes frequencyField(std::uint64_t hertz) const;

    Bytes partial_;
    std::vector<Frame> received_;
    unsigned damageCounter_ = 0;
    bool lineErrorPending_ = false;
};

}  // namespace sim
