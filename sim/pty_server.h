// Serves the simulated transceiver on a pseudo-terminal: the pty pair and its COMn symlink,
// the outgoing byte queue paced at the rig's speed, and the loop that joins the line, the front
// panel on standard input, the signals and the frame log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "serial/unique_fd.h"
#include "sim/model/rig_model.h"

namespace simserver {

using serial::UniqueFd;

// A pty whose slave is reached through a symlink. The server keeps a descriptor of its own on
// the slave, so a controller that closes and reopens the port never hangs the line up.
class PtyLine {
  public:
    // Refuses (std::runtime_error) to replace anything at linkPath but a symlink.
    explicit PtyLine(std::string linkPath);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int masterFd() const { return master_.get(); }
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }
    // The speed the controller has set the line to, in baud (0 when unknown).
    int controllerBaud() const;

    // Unplugs the line and plugs in a fresh one: the symlink moves to a new pty first, then
    // the old one is closed, so the controller sees a hang-up and finds a working port when it
    // opens the name again.
    void replug();

  private:
    void openPair();
    void pointLink();

    std::string linkPath_;
    UniqueFd master_;
    UniqueFd slave_;
    std::string slavePath_;
};

// Start bit, eight data bits, stop bit.
constexpr double byteSecondsAt(int baud) {
    return 10.0 / baud;
}

// Bytes waiting to go out on the line, in chunks that each become due at a time of their own;
// with pacing one byte leaves every byteSeconds, as a line of that speed would carry it.
class LineQueue {
  public:
    explicit LineQueue(bool paced, double byteSeconds = byteSecondsAt(1200))
        : paced_(paced), byteSeconds_(byteSeconds) {}
    // `logText` is printed when the chunk's first byte goes out (empty: not logged).
    void add(sim::Bytes bytes, double notBefore, std::string logText);
    // The controller's own bytes heard back (or the noise that stands for them): after those
    // already on their way, ahead of every chunk of the rig's not yet begun.
    void addEcho(sim::Bytes bytes, double notBefore, std::string logText);
    // Whether a chunk of the rig's own is part way out: the rig is talking at this moment.
    bool rigTalking() const;
    // Drops the rest of that chunk; its bytes as text.
    std::string abortChunk();
    void setByteSeconds(double byteSeconds) { byteSeconds_ = byteSeconds; }
    // When the line will be free again if nothing more is added.
    double freeAt(double now) const;
    // The next moment something is due, or a negative value for nothing.
    double nextDue(double now) const;
    bool empty() const { return chunks_.empty(); }
    void clear();
    // Writes what is due by `now`; returns false when the descriptor would block.
    bool writeDue(int fd, double now, std::FILE* log);

  private:
    struct Chunk {
        sim::Bytes bytes;
        std::size_t sent = 0;
        double notBefore = 0;
        std::string logText;
        bool echo = false;
    };
    bool paced_;
    double byteSeconds_;
    std::deque<Chunk> chunks_;
    double nextByteAt_ = 0;
};

// Standard input cut into front-panel lines. A line longer than any action is never taken in
// pieces: it comes out once, marked too long, and is skipped to its end.
class PanelLines {
  public:
    static constexpr std::size_t longest = 4096;
    struct Line {
        std::string text;  // without the line end
        bool tooLong = false;
    };
    // The lines that `bytes` complete, in order.
    std::vector<Line> add(std::string_view bytes);

  private:
    std::string pending_;
    bool skipping_ = false;
};

struct ServerConfig {
    std::string folder = ".";
    int port = 1;
    sim::Options rig;
    sim::RigFacts facts;  // the rig it answers as
    std::string rigName = "IC-735";
    int baud = 1200;  // a controller at another speed is not understood
    // Bit i: a controller at civ::lineSpeeds[i] is understood as well (the rig's "Auto").
    std::uint16_t followedSpeeds = 0;
    bool baudPacing = true;
    bool exitOnEof = false;
    std::uint32_t frequencyHz = 14250000;
    std::uint8_t mode = 0x01;
};

// Runs until quit, SIGTERM, SIGINT or SIGHUP (or the end of standard input with exitOnEof);
// the frame log goes to `log`. Returns the exit status.
int serve(const ServerConfig& config, std::FILE* log);

// "12:34:56.789 " of the local clock, the start of every log line.
std::string logTime();

}  // namespace simserver
