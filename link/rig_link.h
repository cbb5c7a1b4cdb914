// The one serial channel to the transceiver: CI-V frames, the receive notifications that run
// reply handlers at check points, and the pause that paces every exchange.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "civ/civ.h"
#include "civ/frame.h"
#include "console/devices.h"
#include "console/failure.h"
#include "link/broadcasts.h"

namespace riglink {

using Bytes = std::vector<std::uint8_t>;

enum class NotifyState { off, on, held };
using ReceiveHandler = void (*)();

struct ReceiveNotification {
    NotifyState state = NotifyState::off;
    bool pending = false;
    ReceiveHandler handler = nullptr;
    std::size_t lastCount = 0;
    std::uint64_t lastArrivals = 0;
};

constexpr int highestPort = 9;
// The pause between the frames of a run (memory programming, tuning to an entry) and the wait
// for the rest of an answer.
inline constexpr double framePauseSeconds = 0.2;

struct RigLink {
    std::unique_ptr<console::SerialLine> line;
    int openPortNumber = 0;  // 0 while the channel is closed
    std::array<ReceiveNotification, highestPort + 1> notifications{};
    bool delivering = false;
    // The rig's broadcast frames taken out of what it sent, waiting for the command prompt.
    BroadcastFilter broadcastFilter;
    std::vector<Bytes> broadcasts;
    // Hears each broadcast frame as it is taken out (the virtual ports pass them on).
    std::function<void(const Bytes&)> broadcastListener;
    // Work for a free bus (the shared control port), run only at the command prompt.
    std::function<bool()> freeBusTask;
    // The port whose line keys the transmitter (ptt = rts or dtr) where that is not the
    // controller port: open only while it keys.
    std::unique_ptr<console::SerialLine> keyingLine;
    // Exchanges under way: the bus is not free for another while one waits for its answer.
    int exchanges = 0;
    // Per port, the reconnections of its network line already seen; the controller port's
    // last one not yet followed by a poll; and what runs first on a line back again.
    std::array<std::uint64_t, highestPort + 1> reconnectsSeen{};
    bool reconnected = false;
    std::function<void()> onReconnect;
};

RigLink& rigLink();
void resetLink();

// What the link reports as it goes, for the shell to draw: the link itself draws nothing and
// reads no key. Installed by the program (the shell's view); none installed, nothing is shown.
struct LinkReports {
    // A check point: what the screen holds is shown.
    std::function<void()> checkPoint;
    // The operator's poll begins: key R, and every command that asks the rig afterwards.
    std::function<void()> pollStarted;
    // A poll's last answer is in, or a broadcast changed a status text: the texts are new.
    std::function<void()> statusChanged;
};
// Kept across `resetLink`: they belong to the program, not to the channel.
void setReports(LinkReports reports);
const LinkReports& reports();

// A frame to the active profile's transceiver.
Bytes buildFrame(civ::Command command, std::span<const std::uint8_t> data);

// Opens port n as `setup` says (the terminal port: 1200 baud, both lines on).
void openPort(int portNumber, const console::LineSetup& setup = {});
// How port n opens: the controller port at the profile's speed with the station options'
// control lines, another port at 1200 baud with both lines on; the line that keys the
// transmitter (ptt = rts or dtr) held off on its port either way.
console::LineSetup portSetup(int portNumber);
// The controller port, at the speed and with the control lines of the station options.
void openControllerPort();
void closePort();
void sendFrame(civ::Command command, std::span<const std::uint8_t> data = {});
void writeRaw(std::span<const std::uint8_t> bytes);
std::size_t bytesWaiting();
Bytes readBytes(std::size_t n);
void setReceiveHandler(int portNumber, ReceiveHandler handler);
// The channel on port n with `handler` receiving: opened and switched on unless it is already.
void holdPort(int portNumber, ReceiveHandler handler);
void receiveOn(int portNumber);
void receiveOff(int portNumber);
// A check point; true when it ran a handler.
bool pollReceive();
void pauseSeconds(double seconds);
// The same wait up to a moment of the monotonic clock; at least one check point either way.
void pauseUntil(double deadline);

// A line at 9600 baud or faster to a rig that acknowledges its commands: there a pause ends
// as soon as what it waits for has arrived, never later than the pause it replaces. Slower
// lines and rigs that do not acknowledge keep every pause whole.
bool fastLine();
// How long an acknowledging rig may take to answer a frame of `dataBytes` data bytes: the
// bytes both ways at the line's speed and the rig's own time.
double answerWaitSeconds(std::size_t dataBytes);
// How much later than on a local line the rig's answers come back: the network line's
// measured round trip, 0 on a local line.
double roundTripSeconds();
// The open line is a port served over the network.
bool overNetwork();
// The controller port's network line has dropped and is connecting again in the background.
bool reconnecting();
// True once after the controller port's network line came back, for the poll that follows.
bool takeReconnected();
// Runs when a network line is back, before anything else is written to it (the transmit
// machine's off frame goes first). Without one, a controller port back while transmitting
// gets the off frame first.
void setReconnectHandler(std::function<void()> handler);

// Reads what the rig sends to the controller until `done` takes one of its frames or the
// deadline passes; for use only while the controller port's notification is off. Broadcasts
// are kept for the command prompt; other bytes answer nothing asked and are dropped.
void listenToRig(double deadline, const std::function<bool(const civ::Frame&)>& done);

// Takes the rig's broadcast frames out of bytes read from the controller port and keeps them
// for `takeBroadcasts`; gives the bytes that remain.
Bytes withoutBroadcasts(const Bytes& received);
// At the command prompt, where no frame, pause or reply handler is under way: reads what the
// rig sent unasked, and hands its broadcast frames to `applyBroadcasts` (the status poll's
// side). Other bytes answer nothing that was asked, and are dropped. True when the status
// line changed.
bool takeBroadcasts();

// The free-bus work: installed by the program, run by the command loop's idle pass only.
void setFreeBusTask(std::function<bool()> task);
// True when the task used the bus.
bool runFreeBusTask();

// Runs `routine`; a serial line error (condition 57) inside it, once recovery is installed,
// abandons the rest of it and runs the status poll in its place.
template <class Routine>
void abandonOnLineError(Routine&& routine);

// The status poll, run in place of an abandoned routine.
void pollInstead();

template <class Routine>
void abandonOnLineError(Routine&& routine) {
    try {
        routine();
    } catch (const console::Failure& failure) {
        if (failure.condition() != console::Condition::deviceIoError ||
            !console::recoveryInstalled())
            throw;
        pollInstead();
    }
}
}  // namespace riglink
