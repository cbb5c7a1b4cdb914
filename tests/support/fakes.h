// Fakes for in-process tests: a virtual clock that jumps to the next deadline, a scripted
// keyboard, a recording screen and speaker, an in-memory file store with failures on demand,
// and serial ports wired to the simulated transceiver at 1200 baud timing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/devices.h"
#include "console/failure.h"
#include "console/receive_buffer.h"
#include "sim/model/rig_model.h"
#include "tests/support/hex.h"

namespace fakes {

using Bytes = std::vector<std::uint8_t>;

// Thrown by the virtual clock when the program waits with nothing left to happen.
struct ScriptEnded {};

constexpr double byteSeconds = 10.0 / 1200.0;

// The two tones: the key click and the error tone.
inline constexpr int beepHz = 2500;
inline constexpr int errorToneHz = 50;

std::string key(int scanCode);  // an extended key: character 0 and the scan code
inline const std::string enter = "\r";
inline const std::string escape = "\x1b";
inline const std::string F1 = std::string("\0;", 2);
inline const std::string upArrow = std::string("\0H", 2);

class VirtualClock;

class ScriptedKeyboard : public console::Keyboard {
  public:
    explicit ScriptedKeyboard(VirtualClock& clock) : clock_(clock) {}
    // Each character of `text` becomes one key, ready at the current script time.
    void type(const std::string& text);
    // One key text (ordinary or extended).
    void press(const std::string& keyText);
    // Later keys are ready only from this virtual time on (seconds since the test began).
    void at(double seconds) { readyAt_ = seconds; }
    void after(double seconds);
    std::string readKey() override;
    std::optional<double> nextKeyTime() const;
    bool exhausted() const { return keys_.empty(); }
    double lastKeyTakenAt() const { return lastTaken_; }
    // Runs as each key is handed to the program; a test uses it to look at the screen at that
    // moment or to change the station behind the program's back.
    std::function<void(const std::string& keyText)> onTake;

  private:
    VirtualClock& clock_;
    std::deque<std::pair<double, std::string>> keys_;
    double readyAt_ = 0;
    double lastTaken_ = 0;
};

class RecordingScreen : public console::Screen {
  public:
    void present(const console::ConsoleState&) override { ++presents; }
    long presents = 0;
};

struct ToneRecord {
    int frequencyHz;
    double lengthSeconds;
    double startsAt;
};

class RecordingSpeaker : public console::Speaker {
  public:
    explicit RecordingSpeaker(VirtualClock& clock) : clock_(clock) {}
    void play(int frequencyHz, double lengthSeconds, double delaySeconds) override;
    std::vector<ToneRecord> tones;
    int count(int frequencyHz) const;

  private:
    VirtualClock& clock_;
};

class MemoryFiles : public console::FileStore {
  public:
    std::vector<std::uint8_t> readFile(const std::string& name, std::size_t maxBytes) override;
    void writeFile(const std::string& name, std::span<const std::uint8_t> bytes) override;

    void put(const std::string& name, const std::string& content);
    std::optional<std::string> get(const std::string& name) const;
    void remove(const std::string& name) { files_.erase(name); }
    // The next `times` reads (or writes) of `name` fail with `condition`.
    void failReads(const std::string& name, console::Condition condition, int times = 1);
    void failWrites(const std::string& name, console::Condition condition, int times = 1);
    int writes(const std::string& name) const;
    // Runs before every read; a test uses it to change files while the program waits.
    std::function<void(const std::string&)> onRead;
    // Runs before every write, failing or not, so a test can look at the screen then.
    std::function<void(const std::string&)> onWrite;

  private:
    std::map<std::string, Bytes> files_;
    std::map<std::string, std::pair<console::Condition, int>> readFailures_, writeFailures_;
    std::map<std::string, int> writes_;
};

struct SentWrite {
    double at;
    Bytes bytes;
};

// What is on the far end of a serial port: the simulated rig, or a plain terminal.
class PortEndpoint {
  public:
    explicit PortEndpoint(VirtualClock& clock) : clock_(clock) {}
    virtual ~PortEndpoint() = default;

    // Bytes the program writes; schedules what comes back.
    void write(std::span<const std::uint8_t> bytes);
    // Bytes that arrive at the program from `at` on, one byte time apart.
    void deliver(const Bytes& bytes, double at, bool lineErrorOnFirst = false);
    void deliverNow(const Bytes& bytes) { deliver(bytes, now()); }

    std::vector<SentWrite> writes;  // every write, as written
    // Every change of the control lines while open, with the time it was made.
    struct ControlLevels {
        double at;
        bool dtr, rts;
    };
    std::vector<ControlLevels> controlLines;
    Bytes written() const;  // all bytes written, joined
    std::deque<std::pair<double, console::ReceivedByte>> inFlight;
    double lineFreeAt = 0;  // the far end's sending side is busy until then
    // When the far end was sending: each delivery's first and last byte times.
    std::vector<std::pair<double, double>> talking;
    double sendFreeAt = 0;  // the program's sending side is busy until then

    // Closing the port waits (on the virtual clock) until the bytes written have left, as a
    // tty's close does. The program's own bytes are on the wire until then.
    bool closeWaitsForOutput = true;
    void closed();

    // A port served over the network: what the line tells of itself, and the time each byte
    // spends on the way in each direction.
    console::LineStatus lineStatus;
    double oneWayDelay = 0;

    // Failures on demand.
    std::optional<console::Condition> failSend;
    int failSendTimes = 0;
    bool vanished = false;
    bool missing = false;

    double now() const;

  protected:
    virtual void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) = 0;
    VirtualClock& clock_;
};

class RigEndpoint : public PortEndpoint {
  public:
    using PortEndpoint::PortEndpoint;
    sim::RigModel rig;
    bool lineErrorOnNextReply = false;
    // A one-wire bus: the program's bytes while the rig is sending collide with them. The rig
    // stops, sends its jammer (FC FC FC), and the program's frame is lost in the noise.
    bool collisions = false;
    int collisionCount = 0;
    // Frames written by the program, each with the time it was written.
    std::vector<SentWrite> frames() const { return writes; }

  protected:
    void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) override;

  private:
    bool collide(double start, double end);
};

class TerminalEndpoint : public PortEndpoint {
  public:
    using PortEndpoint::PortEndpoint;

  protected:
    void onBytes(std::span<const std::uint8_t>, double) override {}
};

class FakeSerialLine : public console::SerialLine {
  public:
    FakeSerialLine(PortEndpoint& endpoint, int portNumber);
    ~FakeSerialLine() override;
    FakeSerialLine(const FakeSerialLine&) = delete;
    FakeSerialLine& operator=(const FakeSerialLine&) = delete;
    void update() override;
    std::size_t waiting() const override { return buffer_.size(); }
    std::uint64_t arrivals() const override { return buffer_.arrivals(); }
    std::vector<std::uint8_t> take(std::size_t n) override;
    void send(std::span<const std::uint8_t> bytes) override;
    void setControlLines(bool dtr, bool rts) override;
    console::LineStatus status() const override { return endpoint_.lineStatus; }

  private:
    PortEndpoint& endpoint_;
    console::ReceiveBuffer buffer_;
    std::string name_;
};

class FakeSerialPorts : public console::SerialPorts {
  public:
    using console::SerialPorts::open;
    std::unique_ptr<console::SerialLine> open(int portNumber,
                                              const console::LineSetup& setup) override;
    std::vector<console::LineSetup> setups;  // the set-up of every open, in order
    std::map<int, std::shared_ptr<PortEndpoint>> endpoints;
    std::vector<int> opens;  // every port number opened, in order
    std::optional<double> nextArrival(double after) const;
};

class VirtualClock : public console::Clock {
  public:
    double monotonicSeconds() override { return now; }
    console::LocalTime localTime() override;
    void waitUntil(double deadline) override;

    double now = 0;
    // Local time at virtual time 0.
    console::LocalTime start{2024, 3, 5, 12, 0, 0, 0};
    // Once the keyboard script is used up, waiting this long ends the run.
    double idleLimit = 30;
    ScriptedKeyboard* keyboard = nullptr;
    FakeSerialPorts* ports = nullptr;
    long waits = 0;
    // Runs each time the program goes to sleep, so a test can see what the screen shows then.
    std::function<void()> onWait;
    // A test's own next event after a moment (a client's request, say), which wakes a wait.
    std::function<std::optional<double>(double after)> nextEvent;
};

// All fakes together, installed into the Devices record (and taken out again).
class FakeStation {
  public:
    FakeStation();
    ~FakeStation();
    FakeStation(const FakeStation&) = delete;
    FakeStation& operator=(const FakeStation&) = delete;

    VirtualClock clock;
    ScriptedKeyboard keyboard{clock};
    RecordingScreen screen;
    RecordingSpeaker speaker{clock};
    MemoryFiles files;
    FakeSerialPorts ports;

    // The rig on port n (made on first use) and a terminal on port n.
    RigEndpoint& rigOn(int portNumber = 1);
    TerminalEndpoint& terminalOn(int portNumber = 2);

    // The station folder: settings line, the four screen images, an empty directory.
    void writeStationFiles(const std::string& settingsLine = " 1 , 2 , 1 , 1 , 2 \r\n");
    // Runs `body` until the program waits with nothing left to happen.
    void runUntilIdle(const std::function<void()>& body);
};

// A screen image file of `n` data bytes whose every cell shows `glyph` in `attr`.
std::string screenImage(char glyph, std::uint8_t attr, int n = 4000);

// Rows 1 to 25 of the visible page as texts (index 0 is row 1).
std::vector<std::string> screenRows();

using test_support::hex;
using test_support::unhex;

}  // namespace fakes
