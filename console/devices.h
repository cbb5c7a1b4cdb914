// The small interfaces through which the system reaches the machine: screen, keyboard,
// speaker, clock, files and serial ports. platform/ implements them for Linux; the tests
// install fakes. Start-up or a test fixture fills the one Devices record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "console/failure.h"

namespace console {

struct ConsoleState;

constexpr double never = std::numeric_limits<double>::infinity();

class Screen {
  public:
    virtual ~Screen() = default;
    // Shows page 0, the border and the cursor; draws only what changed since the last call.
    virtual void present(const ConsoleState& state) = 0;
};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // The oldest waiting key as a key text (one character, or 0 and the scan code), or empty.
    virtual std::string readKey() = 0;
};

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Starts a tone after `delaySeconds` (the end of the tone before it) and returns at once.
    virtual void play(int frequencyHz, double lengthSeconds, double delaySeconds) = 0;
};

struct LocalTime {
    int year = 2024, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual double monotonicSeconds() = 0;
    virtual LocalTime localTime() = 0;
    // Sleeps until a key or serial data arrives or the monotonic clock reaches `deadline`.
    virtual void waitUntil(double deadline) = 0;
};

class FileStore {
  public:
    virtual ~FileStore() = default;
    // Whole-file read of a file in the current directory; raises fileNotFound and the like,
    // and badFileMode for a file longer than `maxBytes`, which is never read further. A name
    // that is there but leads to no file (a symbolic link to a missing one) raises fileNotFound
    // with a detail that says so: see fileAbsent.
    virtual std::vector<std::uint8_t> readFile(const std::string& name, std::size_t maxBytes) = 0;
    // Replaces the file atomically: the old file stays whole if any step fails.
    virtual void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
};

// True when a read failed because nothing at all stands under the name, as opposed to a link
// whose file is missing, which an optional file must not pass over as absent.
inline bool fileAbsent(const Failure& failure) {
    return failure.condition() == Condition::fileNotFound && failure.detail().empty();
}

struct ReceivedByte {
    std::uint8_t value = 0;
    bool lineError = false;  // overrun, parity, framing error or break on this byte
};

// What a line knows of the way to the rig beyond the bytes: a port served over the network
// measures its round trip and, after a drop, connects again by itself.
struct LineStatus {
    bool network = false;
    bool reconnecting = false;     // dropped; bytes sent meanwhile go nowhere
    std::uint64_t reconnects = 0;  // connections made again since the first, for the whole run
    double roundTripSeconds = 0;   // how much later than on a local line answers come back
};

// One open serial port. Received bytes collect in the line's own bounded buffer.
class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Takes in what the driver holds now; raises deviceIoError when the device has vanished.
    virtual void update() = 0;
    virtual std::size_t waiting() const = 0;
    // Total bytes received since the port was opened; tells a check point that bytes arrived.
    virtual std::uint64_t arrivals() const = 0;
    // Removes up to n of the oldest waiting bytes; a lost byte (buffer over its limit) raises
    // bufferOverflow, a byte with a line error raises deviceIoError, when it is reached.
    virtual std::vector<std::uint8_t> take(std::size_t n) = 0;
    // Writes without waiting; what the driver cannot take at once is queued.
    virtual void send(std::span<const std::uint8_t> bytes) = 0;
    // Holds DTR and RTS at these levels from now on (a control line that keys the transmitter).
    // In order with the bytes sent; a port without control lines (raw TCP) ignores it.
    virtual void setControlLines(bool dtr, bool rts) = 0;
    // A local line: nothing to tell.
    virtual LineStatus status() const { return {}; }
};

// How a port is set up as it opens: its speed, 8N1, and the levels DTR and RTS are held at.
struct LineSetup {
    int baud = 1200;
    bool dtr = true;
    bool rts = true;
    friend bool operator==(const LineSetup&, const LineSetup&) = default;
};

class SerialPorts {
  public:
    virtual ~SerialPorts() = default;
    // Opens port n (COMn) as `setup` says; raises deviceUnavailable when it cannot, a speed the
    // line cannot take included. A line set off is never raised, not even while it opens.
    virtual std::unique_ptr<SerialLine> open(int portNumber, const LineSetup& setup) = 0;
    std::unique_ptr<SerialLine> open(int portNumber) { return open(portNumber, LineSetup{}); }
};

struct Devices {
    Screen* screen = nullptr;
    Keyboard* keyboard = nullptr;
    Speaker* speaker = nullptr;
    Clock* clock = nullptr;
    FileStore* files = nullptr;
    SerialPorts* serial = nullptr;
};

Devices& devices();

}  // namespace console
