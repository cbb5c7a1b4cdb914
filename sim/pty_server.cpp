// The simulated transceiver on a pseudo-terminal: pty and symlink handling, the paced output
// queue and the poll() loop over the line, standard input and the signal pipe.
#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

#include "civ/civ.h"
#include "civ/rig_profiles.h"
#include "serial/serial.h"
#include "sim/model/front_panel.h"

namespace simserver {
namespace {

std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

double monotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string readLink(const std::string& path) {
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return {};
    return std::string(target.data(), static_cast<std::size_t>(n));
}

void logLine(std::FILE* log, const std::string& text) {
    std::fprintf(log, "%s%s\n", logTime().c_str(), text.c_str());
    std::fflush(log);
}

std::string hexText(std::uint8_t value) {
    char text[4];
    std::snprintf(text, std::size(text), "%02X", value);
    return text;
}

std::string frameLogText(const char* direction, const sim::Bytes& frame) {
    return std::string(direction) + " " + sim::describeFrame(frame) + "  " + sim::meaningOf(frame);
}

// The transceive frames come joined; the log wants one line each.
std::vector<sim::Bytes> splitFrames(const sim::Bytes& bytes) {
    std::vector<sim::Bytes> frames(1);
    for (std::uint8_t b : bytes) {
        frames.back().push_back(b);
        if (b == civ::endOfMessage) frames.emplace_back();
    }
    if (frames.back().empty()) frames.pop_back();
    return frames;
}

// SIGTERM, SIGINT and SIGHUP become a byte on a pipe that poll() watches; the old handlers
// come back when the server ends.
int signalPipeWrite = -1;

extern "C" void onSignal(int number) {
    const int saved = errno;
    const char byte = static_cast<char>(number);
    if (signalPipeWrite >= 0) {
        // A full pipe already holds a wake-up; nothing more to do.
        [[maybe_unused]] const ssize_t n = ::write(signalPipeWrite, &byte, 1);
    }
    errno = saved;
}

class SignalPipe {
  public:
    SignalPipe() {
        std::array<int, 2> fds{};
        if (::pipe(fds.data()) != 0) throw systemError("pipe");
        read_ = UniqueFd(fds[0]);
        write_ = UniqueFd(fds[1]);
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        signalPipeWrite = write_.get();
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < signals_.size(); ++i)
            ::sigaction(signals_[i], &action, &saved_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &savedPipe_);
    }
    ~SignalPipe() {
        for (std::size_t i = 0; i < signals_.size(); ++i)
            ::sigaction(signals_[i], &saved_[i], nullptr);
        ::sigaction(SIGPIPE, &savedPipe_, nullptr);
        signalPipeWrite = -1;
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;
    int fd() const { return read_.get(); }

  private:
    static constexpr std::array<int, 3> signals_{SIGTERM, SIGINT, SIGHUP};
    UniqueFd read_, write_;
    std::array<struct sigaction, 3> saved_{};
    struct sigaction savedPipe_ {};
};

}  // namespace

// ---- the pty and its symlink

PtyLine::PtyLine(std::string linkPath) : linkPath_(std::move(linkPath)) {
    struct stat st {};
    if (::lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        throw std::runtime_error(linkPath_ + " exists and is not a symlink; not replacing it");
    openPair();
    pointLink();
}

PtyLine::~PtyLine() {
    // Only a link that still leads to this server's pty is taken away.
    if (readLink(linkPath_) == slavePath_) ::unlink(linkPath_.c_str());
}

void PtyLine::openPair() {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (master.get() < 0) throw systemError("posix_openpt");
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        throw systemError("grantpt/unlockpt");
    const char* name = ::ptsname(master.get());
    if (!name) throw systemError("ptsname");
    std::string path = name;
    UniqueFd slave(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (slave.get() < 0) throw systemError("open " + path);
    // Raw at once: a slave left cooked would echo the rig's own bytes back to it.
    if (!serial::setRawLine(slave.get(), civ::firstRig.baud))
        throw systemError("tcsetattr " + path);
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    // Packet mode tells the server when the controller flushes its input, as it does on every
    // open: what the rig had still to send is then dropped, as a real line would have lost it.
    int packetMode = 1;
    if (::ioctl(master.get(), TIOCPKT, &packetMode) != 0) throw systemError("TIOCPKT");
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    master_ = std::move(master);
    slave_ = std::move(slave);
    slavePath_ = std::move(path);
}

int PtyLine::controllerBaud() const {
    termios tio{};
    if (::tcgetattr(slave_.get(), &tio) != 0) return 0;
    struct Speed {
        speed_t code;
        int baud;
    };
    static constexpr Speed speeds[] = {
        {B300, 300},   {B600, 600},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},
        {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    const speed_t code = ::cfgetospeed(&tio);
    for (const Speed& s : speeds)
        if (s.code == code) return s.baud;
    return 0;
}

void PtyLine::pointLink() {
    // A new link beside the old name, renamed over it: the name never goes missing.
    const std::string temporary = linkPath_ + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(slavePath_.c_str(), temporary.c_str()) != 0)
        throw systemError("symlink " + temporary);
    struct stat st {};
    if (::lstat(linkPath_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        ::unlink(temporary.c_str());
        throw std::runtime_error(linkPath_ + " exists and is not a symlink; not replacing it");
    }
    if (::rename(temporary.c_str(), linkPath_.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        throw systemError("rename " + temporary);
    }
}

void PtyLine::replug() {
    UniqueFd oldMaster = std::move(master_);
    UniqueFd oldSlave = std::move(slave_);
    openPair();
    pointLink();
    // oldMaster and oldSlave close here: the controller's descriptor is hung up.
}

// ---- the outgoing queue

void LineQueue::add(sim::Bytes bytes, double notBefore, std::string logText) {
    if (bytes.empty()) return;
    chunks_.push_back({std::move(bytes), 0, notBefore, std::move(logText)});
}

void LineQueue::addEcho(sim::Bytes bytes, double notBefore, std::string logText) {
    if (bytes.empty()) return;
    auto at = chunks_.begin();
    while (at != chunks_.end() && (at->echo || at->sent > 0)) ++at;
    chunks_.insert(at, {std::move(bytes), 0, notBefore, std::move(logText), true});
}

bool LineQueue::rigTalking() const {
    return !chunks_.empty() && chunks_.front().sent > 0 && !chunks_.front().echo;
}

std::string LineQueue::abortChunk() {
    if (!rigTalking()) return {};
    std::string text = sim::describeFrame(chunks_.front().bytes);
    chunks_.pop_front();
    return text;
}

double LineQueue::freeAt(double now) const {
    double t = paced_ ? std::max(now, nextByteAt_) : now;
    for (const Chunk& c : chunks_) {
        t = std::max(t, c.notBefore);
        if (paced_) t += static_cast<double>(c.bytes.size() - c.sent) * byteSeconds_;
    }
    return t;
}

double LineQueue::nextDue(double now) const {
    if (chunks_.empty()) return -1;
    const double due = std::max(chunks_.front().notBefore, paced_ ? nextByteAt_ : 0.0);
    return std::max(due, now);
}

void LineQueue::clear() {
    chunks_.clear();
}

bool LineQueue::writeDue(int fd, double now, std::FILE* log) {
    while (!chunks_.empty()) {
        Chunk& c = chunks_.front();
        const double due = std::max(c.notBefore, paced_ ? nextByteAt_ : 0.0);
        if (due > now) return true;
        if (!c.logText.empty()) {
            logLine(log, c.logText);
            c.logText.clear();
        }
        const std::size_t count = paced_ ? 1 : c.bytes.size() - c.sent;
        const ssize_t n = ::write(fd, c.bytes.data() + c.sent, count);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            if (errno == EINTR) continue;
            logLine(log, std::string("line write failed: ") + std::strerror(errno));
            chunks_.clear();
            return true;
        }
        c.sent += static_cast<std::size_t>(n);
        // Late by more than a byte time: the line catches up by one byte, never more, so it
        // keeps 1200 baud on average and is never faster than that for long.
        if (paced_) nextByteAt_ = std::max(due + byteSeconds_, now);
        if (c.sent == c.bytes.size()) chunks_.pop_front();
    }
    return true;
}

// ---- the front panel's lines

std::vector<PanelLines::Line> PanelLines::add(std::string_view bytes) {
    std::vector<Line> lines;
    for (const char c : bytes) {
        if (c == '\n') {
            if (!skipping_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
            if (!skipping_) lines.push_back({std::move(pending_), false});
            pending_.clear();
            skipping_ = false;
        } else if (skipping_) {
            continue;
        } else if (pending_.size() == longest) {
            lines.push_back({std::move(pending_), true});
            pending_.clear();
            skipping_ = true;
        } else {
            pending_ += c;
        }
    }
    return lines;
}

// ---- the loop

std::string logTime() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    tm local{};
    localtime_r(&t.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<long>(t.tv_nsec / 1000000));
    return text;
}

namespace {

sim::RigModel startingRig(const ServerConfig& config) {
    sim::RigModel rig;
    rig.facts = config.facts;
    rig.options = config.rig;
    rig.state.vfo[0].frequencyHz = config.frequencyHz;
    rig.state.vfo[0].mode = config.mode;
    // A VFO left outside the rig's coverage starts at its lowest frequency.
    for (sim::Channel& vfo : rig.state.vfo)
        if (!sim::inCoverage(rig.facts, vfo.frequencyHz)) vfo.frequencyHz = rig.facts.lowestHz;
    for (sim::Channel& vfo : rig.state.otherReceiver.vfo)
        if (!sim::inCoverage(rig.facts, vfo.frequencyHz)) vfo.frequencyHz = rig.facts.lowestHz;
    return rig;
}

// ", following the controller at 300 to 115200" where the rig's rate is "Auto".
std::string followedText(std::uint16_t speeds) {
    std::string text;
    for (std::size_t i = 0; i < civ::lineSpeeds.size(); ++i) {
        if (((speeds >> i) & 1U) == 0) continue;
        text += (text.empty() ? ", following the controller at " : " ") +
                std::to_string(civ::lineSpeeds[i]);
    }
    return text;
}

// The rig on its line: what the line, the front panel and the signals bring, and the log.
class Server {
  public:
    Server(const ServerConfig& config, std::FILE* log)
        : config_(config),
          log_(log),
          rig_(startingRig(config)),
          line_(config.folder + "/COM" + std::to_string(config.port)),
          queue_(config.baudPacing, byteSecondsAt(config.baud)) {
        logLine(log_, "ready COM" + std::to_string(config.port) + " -> " + line_.slavePath() +
                          " as " + config.rigName + " at " + hexText(rig_.facts.address) + "h, " +
                          std::to_string(config.baud) + " baud" +
                          followedText(config.followedSpeeds) + " (" + sim::describeState(rig_) +
                          ")");
    }

    int run();

  private:
    // The end of the run's exit status, once something has ended it.
    using Ending = std::optional<int>;

    bool waitForWork();
    void readLine();
    Ending readPanel();
    Ending carryOut(const PanelLines::Line& input);
    void onLineBytes(const sim::Bytes& bytes);
    void sendOnItsOwn(const sim::Bytes& bytes);
    void noteTransmit();
    // The speed the rig hears the controller at, or 0 when it cannot make the bytes out.
    int heardSpeed() const;
    void collide(const std::string& with);
    void offerFreshLine(const std::string& why);

    const ServerConfig& config_;
    std::FILE* log_;
    sim::RigModel rig_;
    SignalPipe signals_;
    PtyLine line_;
    LineQueue queue_;
    PanelLines panelLines_;
    bool inputOpen_ = true;
    std::array<pollfd, 3> fds_{};
    bool keyed_ = false;  // transmitting, as the log last said
    double keyedAt_ = 0;
    bool collideNext_ = false;  // the panel's "collide": a broadcast meets the next question
};

int Server::run() {
    for (;;) {
        if (!waitForWork()) continue;
        if (fds_[0].revents & POLLIN) {
            logLine(log_, "signal: ending");
            return 0;
        }
        if (fds_[1].revents & POLLIN) {
            readLine();
        } else if (fds_[1].revents & (POLLHUP | POLLERR)) {
            offerFreshLine("line hung up");
        }
        if (fds_[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (const Ending ending = readPanel()) return *ending;
        }
    }
}

// Sends what is due, then waits for the line, the panel, a signal or the next byte's time;
// false when the wait was cut short by a signal's handler.
bool Server::waitForWork() {
    const double now = monotonicNow();
    const bool blocked = !queue_.writeDue(line_.masterFd(), now, log_);
    fds_[0] = {signals_.fd(), POLLIN, 0};
    fds_[1] = {line_.masterFd(), static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0};
    fds_[2] = {inputOpen_ ? STDIN_FILENO : -1, POLLIN, 0};
    timespec timeout{};
    timespec* wait = nullptr;
    const double due = queue_.nextDue(now);
    if (due >= 0 && !blocked) {
        const double seconds = std::max(0.0, due - monotonicNow());
        timeout.tv_sec = static_cast<time_t>(seconds);
        timeout.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
        wait = &timeout;
    }
    if (::ppoll(fds_.data(), fds_.size(), wait, nullptr) >= 0) return true;
    if (errno == EINTR) return false;
    throw systemError("poll");
}

void Server::readLine() {
    // What is not read now stays in the pty for the next turn of the loop.
    std::array<std::uint8_t, 512> buffer{};
    const ssize_t n = ::read(line_.masterFd(), buffer.data(), buffer.size());
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        offerFreshLine(std::string("line read failed: ") + std::strerror(errno));
    } else if (n > 1 && buffer[0] == TIOCPKT_DATA) {
        onLineBytes(sim::Bytes(buffer.begin() + 1, buffer.begin() + n));
        noteTransmit();
    } else if (n == 1 && (buffer[0] & TIOCPKT_FLUSHREAD)) {
        if (!queue_.empty()) logLine(log_, "port reopened: answers not yet sent dropped");
        queue_.clear();
    }
}

Server::Ending Server::readPanel() {
    std::array<char, 512> buffer{};
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return std::nullopt;
    if (n <= 0) {
        if (n < 0) logLine(log_, std::string("front panel read failed: ") + std::strerror(errno));
        inputOpen_ = false;
        if (!config_.exitOnEof) return std::nullopt;
        logLine(log_, "end of input: ending");
        return 0;
    }
    for (const PanelLines::Line& input :
         panelLines_.add(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
        if (const Ending ending = carryOut(input)) return ending;
    return std::nullopt;
}

Server::Ending Server::carryOut(const PanelLines::Line& input) {
    if (input.tooLong) {
        logLine(log_, "panel: a line longer than " + std::to_string(PanelLines::longest) +
                          " bytes, not understood; skipped to its end");
        return std::nullopt;
    }
    if (input.text == "collide") {
        collideNext_ = true;
        logLine(log_, "panel collide: the rig starts a broadcast as the next question arrives");
        return std::nullopt;
    }
    const sim::PanelOutcome outcome = sim::frontPanel(rig_, input.text);
    if (outcome.message.empty()) return std::nullopt;
    logLine(log_, "panel " + input.text + ": " + outcome.message);
    if (outcome.quit) return 0;
    if (outcome.hangUp) {
        queue_.clear();
        line_.replug();
        logLine(log_, "line plugged in again: " + line_.linkPath() + " -> " + line_.slavePath());
    }
    sendOnItsOwn(outcome.transceive);
    noteTransmit();
    return std::nullopt;
}

int Server::heardSpeed() const {
    const int heard = line_.controllerBaud();
    if (heard == 0 || heard == config_.baud) return heard == 0 ? config_.baud : heard;
    for (std::size_t i = 0; i < civ::lineSpeeds.size(); ++i)
        if (civ::lineSpeeds[i] == heard && ((config_.followedSpeeds >> i) & 1U) != 0) return heard;
    return 0;
}

// Two talkers at once: the rig stops its frame and sends its jammer; the controller's bytes are
// lost in the noise, and its echo with them.
void Server::collide(const std::string& with) {
    const double now = monotonicNow();
    logLine(log_, "collision with " + with + ": jammer sent");
    rig_.lineNoise();
    queue_.addEcho(sim::Bytes(3, civ::jammer), now, "tx FC FC FC  jammer");
}

void Server::onLineBytes(const sim::Bytes& bytes) {
    const double now = monotonicNow();
    // The line runs at the controller's speed; the rig's bytes and the echo go at its pace.
    const int controller = line_.controllerBaud();
    if (controller != 0 && config_.baudPacing) queue_.setByteSeconds(byteSecondsAt(controller));
    if (collideNext_ && !rig_.options.silent) {
        // The front panel's broadcast starts with the question: both are on the wire at once.
        collideNext_ = false;
        collide("a broadcast begun as the question came");
        return;
    }
    if (queue_.rigTalking()) {
        const std::string cut = queue_.abortChunk();
        collide("the rig's own frame " + cut);
        return;
    }
    // The one-wire bus hands every byte back to its sender as it goes out, at the line's pace,
    // ahead of anything the rig has still to send and never inside a frame of its own.
    // Each byte is heard back once all of its ten bits are on the wire.
    const double byteTime = byteSecondsAt(controller != 0 ? controller : config_.baud);
    if (rig_.options.echo) queue_.addEcho(bytes, now + byteTime, "");
    // At another speed the rig's receiver sees only noise.
    const int heard = heardSpeed();
    if (heard == 0) {
        logLine(log_, "rx " + std::to_string(bytes.size()) + " bytes at " +
                          std::to_string(controller) + " baud, not understood at " +
                          std::to_string(config_.baud));
        return;
    }
    const std::vector<sim::Bytes> replies = rig_.receiveFrames(bytes);
    for (const sim::Frame& f : rig_.framesReceived())
        logLine(log_, frameLogText("rx", sim::encodeFrame(f.to, f.from, f.command, f.data)));
    rig_.forgetFrames();
    const double replyAt = queue_.freeAt(now) + rig_.options.replyDelaySeconds;
    for (const sim::Bytes& reply : replies) queue_.add(reply, replyAt, frameLogText("tx", reply));
}

void Server::sendOnItsOwn(const sim::Bytes& bytes) {
    const double now = monotonicNow();
    for (const sim::Bytes& frame : splitFrames(bytes))
        queue_.add(frame, queue_.freeAt(now), frameLogText("tx", frame));
}

// Transmit on and off in the log, with how long the transmitter was keyed.
void Server::noteTransmit() {
    if (rig_.state.transmitting == keyed_) return;
    keyed_ = rig_.state.transmitting;
    const double now = monotonicNow();
    if (keyed_) {
        keyedAt_ = now;
        logLine(log_, "transmit on");
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", now - keyedAt_);
    logLine(log_, std::string("transmit off, keyed ") + seconds + " s");
}

void Server::offerFreshLine(const std::string& why) {
    // Not expected while the server holds the slave open; a fresh line beats spinning.
    logLine(log_, why + "; offering a fresh one");
    queue_.clear();
    line_.replug();
}

}  // namespace

int serve(const ServerConfig& config, std::FILE* log) {
    Server server(config, log);
    return server.run();
}

}  // namespace simserver
