// The serial channel, frames, receive notifications and paced pauses.
#include "link/rig_link.h"

#include <utility>

#include "console/console.h"
#include "console/failure.h"
#include "link/status_poll.h"
#include "link/transmit.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"

namespace riglink {
namespace {

RigLink theLink;
LinkReports theReports;
int insteadDepth = 0;

// Clears the delivering mark however the handler ends.
struct DeliveryGuard {
    // While the mark is set pollReceive starts no handler, so one left behind by a throw would
    // stop delivery for good.
    ~DeliveryGuard() { theLink.delivering = false; }
};

bool isControllerPort(int portNumber) {
    return portNumber == records::portNumberOf(records::settings().controllerPort);
}

// A network line back after a drop: its handler first, then whatever was about to go out.
void noticeReconnect() {
    if (!theLink.line || theLink.openPortNumber <= 0) return;
    const console::LineStatus status = theLink.line->status();
    std::uint64_t& seen = theLink.reconnectsSeen[static_cast<std::size_t>(theLink.openPortNumber)];
    if (status.reconnecting || status.reconnects == seen) return;
    seen = status.reconnects;
    const bool controller = isControllerPort(theLink.openPortNumber);
    if (controller) theLink.reconnected = true;
    if (theLink.onReconnect)
        theLink.onReconnect();
    else if (controller && records::rigState().transmitting)
        dropTransmitNow();  // a rig left keyed across the drop hears the off frame first
}

ReceiveNotification& notification(int portNumber) {
    // Port 0, the number of a closed channel, passes here and has its own slot; openPort is
    // stricter and starts at 1.
    if (portNumber < 0 || portNumber > highestPort)
        console::raise(console::Condition::illegalFunctionCall);
    return theLink.notifications[static_cast<std::size_t>(portNumber)];
}

}  // namespace

RigLink& rigLink() {
    return theLink;
}

void setReports(LinkReports reports) {
    theReports = std::move(reports);
}

const LinkReports& reports() {
    return theReports;
}

void resetLink() {
    theLink.line.reset();
    theLink.keyingLine.reset();
    theLink = RigLink{};
    insteadDepth = 0;
    resetTransmit();
}

Bytes buildFrame(civ::Command command, std::span<const std::uint8_t> data) {
    return civ::frame(records::rigProfile(), command, data);
}

void openPort(int portNumber, const console::LineSetup& setup) {
    // The channel leaving the controller port (for terminal mode) first ends transmit, which
    // could not be ended from the other port.
    const int controller = records::portNumberOf(records::settings().controllerPort);
    if (theLink.openPortNumber == controller && portNumber != controller) leavingRigPort();
    closePort();
    console::attempt([&] {
        // A line the transmit machine reopened meanwhile is closed before the port opens again.
        closePort();
        if (portNumber < 1 || portNumber > highestPort)
            console::raise(console::Condition::deviceUnavailable,
                           "COM" + std::to_string(portNumber));
        theLink.line = console::devices().serial->open(portNumber, setup);
    });
    theLink.openPortNumber = portNumber;
    portOpened(portNumber);
    theLink.broadcastFilter = BroadcastFilter{};
    ReceiveNotification& n = notification(portNumber);
    n.lastCount = 0;
    n.lastArrivals = 0;
}

console::LineSetup portSetup(int portNumber) {
    const records::StationOptions& options = records::stationOptions();
    const bool controller = portNumber == records::portNumberOf(records::settings().controllerPort);
    console::LineSetup setup =
        controller ? console::LineSetup{records::rigProfile().baud, options.dtr, options.rts}
                   : console::LineSetup{};
    // The line that keys the transmitter is never raised by an open, on whichever port it is,
    // except the controller port's reopening while a line keys it: that keeps it up.
    if (options.ptt && portNumber == options.pttPort) {
        const bool up = controller && transmitState() == TransmitState::keyed && keysByLine();
        if (*options.ptt == records::PttMethod::rts) setup.rts = up;
        if (*options.ptt == records::PttMethod::dtr) setup.dtr = up;
    }
    return setup;
}

void openControllerPort() {
    const int port = records::portNumberOf(records::settings().controllerPort);
    openPort(port, portSetup(port));
}

void closePort() {
    // Line and number are cleared together, because other code takes a matching port number as
    // proof that the line is there.
    theLink.line.reset();
    theLink.openPortNumber = 0;
}

void writeRaw(std::span<const std::uint8_t> bytes) {
    noticeReconnect();
    if (theLink.line) theLink.line->send(bytes);
}

void sendFrame(civ::Command command, std::span<const std::uint8_t> data) {
    const Bytes frame = buildFrame(command, data);
    // An I/O error in the write skips the check point as well, and the status poll replaces both.
    abandonOnLineError([&] {
        console::attempt([&] { writeRaw(frame); });
        pollReceive();
    });
}

std::size_t bytesWaiting() {
    if (!theLink.line) return 0;
    theLink.line->update();
    return theLink.line->waiting();
}

Bytes readBytes(std::size_t n) {
    if (!theLink.line) return {};
    // An overflow is reported once; the read attempted again takes what the buffer kept.
    return console::attempt([&] { return theLink.line->take(n); });
}

Bytes withoutBroadcasts(const Bytes& received) {
    Bytes passed;
    const std::size_t before = theLink.broadcasts.size();
    theLink.broadcastFilter.take(received, records::rigProfile().rigAddress, passed,
                                 theLink.broadcasts);
    if (theLink.broadcastListener)
        for (std::size_t i = before; i < theLink.broadcasts.size(); ++i)
            theLink.broadcastListener(theLink.broadcasts[i]);
    return passed;
}

bool fastLine() {
    const civ::RigProfile& profile = records::rigProfile();
    return profile.baud >= 9600 && profile.commands.acknowledges;
}

double answerWaitSeconds(std::size_t dataBytes) {
    // Ten bits a byte; the question, its echo and the answer; the rig's own 100 ms.
    const double frameSeconds =
        static_cast<double>(dataBytes + 6) * 10.0 / records::rigProfile().baud;
    return 3 * frameSeconds + 0.1 + roundTripSeconds();
}

double roundTripSeconds() {
    return theLink.line ? theLink.line->status().roundTripSeconds : 0;
}

bool overNetwork() {
    return theLink.line && theLink.line->status().network;
}

bool reconnecting() {
    return theLink.line && isControllerPort(theLink.openPortNumber) &&
           theLink.line->status().reconnecting;
}

bool takeReconnected() {
    return std::exchange(theLink.reconnected, false);
}

void setReconnectHandler(std::function<void()> handler) {
    theLink.onReconnect = std::move(handler);
}

void listenToRig(double deadline, const std::function<bool(const civ::Frame&)>& done) {
    const civ::RigProfile& profile = records::rigProfile();
    Bytes heard;
    for (;;) {
        abandonOnLineError([&] {
            const std::size_t waiting = bytesWaiting();
            if (waiting == 0) return;
            const Bytes passed = withoutBroadcasts(readBytes(waiting));
            heard.insert(heard.end(), passed.begin(), passed.end());
        });
        // Everything heard is scanned again on each pass, from every offset, so a frame split over
        // two reads is found. A frame that `done` turned down is offered to it again on the next
        // pass, so `done` must bear repeats.
        for (std::size_t at = 0; at < heard.size(); ++at) {
            const auto frame = civ::readFrame(std::span(heard).subspan(at));
            if (frame && frame->from == profile.rigAddress &&
                frame->to == profile.controllerAddress && done(*frame))
                return;
        }
        // Tested after the reading, so a deadline already past still gets one read and one scan.
        if (console::monotonicSeconds() >= deadline) return;
        console::idle(deadline);
        pollReceive();
    }
}

bool takeBroadcasts() {
    const int controller = records::portNumberOf(records::settings().controllerPort);
    // While the notification is on or held, the waiting bytes belong to the reply handler and must
    // not be read here.
    if (theLink.line && theLink.openPortNumber == controller &&
        notification(controller).state == NotifyState::off) {
        abandonOnLineError([] {
            const std::size_t waiting = bytesWaiting();
            if (waiting > 0) withoutBroadcasts(readBytes(waiting));
        });
    }
    if (theLink.broadcasts.empty()) return false;
    // The list is emptied before the frames are applied, so none is applied twice.
    const std::vector<Bytes> frames = std::exchange(theLink.broadcasts, {});
    return applyBroadcasts(frames);
}

void setFreeBusTask(std::function<bool()> task) {
    theLink.freeBusTask = std::move(task);
}

bool runFreeBusTask() {
    return theLink.freeBusTask && theLink.freeBusTask();
}

void setReceiveHandler(int portNumber, ReceiveHandler handler) {
    notification(portNumber).handler = handler;
}

void holdPort(int portNumber, ReceiveHandler handler) {
    if (theLink.openPortNumber != portNumber || notification(portNumber).handler != handler) {
        openPort(portNumber, portSetup(portNumber));
        receiveOn(portNumber);
        setReceiveHandler(portNumber, handler);
    }
}

void receiveOn(int portNumber) {
    // Arrivals that a check point counted while the port was off raise nothing now; a handler runs
    // only for later ones.
    notification(portNumber).state = NotifyState::on;
}

void receiveOff(int portNumber) {
    ReceiveNotification& n = notification(portNumber);
    n.state = NotifyState::off;
    n.pending = false;
}

bool pollReceive() {
    if (theReports.checkPoint) theReports.checkPoint();
    if (!theLink.line) return false;
    const int port = theLink.openPortNumber;
    if (theLink.delivering)
        theLink.line->update();  // a line error here abandons the running handler
    else
        abandonOnLineError([] { theLink.line->update(); });
    if (!theLink.line || theLink.openPortNumber != port) return false;
    noticeReconnect();

    // Raising: bytes arrived since the previous check point.
    ReceiveNotification& n = notification(port);
    if (theLink.line->arrivals() != n.lastArrivals) {
        n.lastArrivals = theLink.line->arrivals();
        n.lastCount = theLink.line->waiting();
        if (n.state != NotifyState::off) n.pending = true;
    }

    // Delivering: one handler at a time, never inside another.
    if (theLink.delivering || n.state != NotifyState::on || !n.pending || !n.handler) return false;
    n.pending = false;
    n.state = NotifyState::held;
    bool abandoned = false;
    {
        theLink.delivering = true;
        DeliveryGuard guard;
        try {
            n.handler();
        } catch (const console::Failure& failure) {
            if (failure.condition() != console::Condition::deviceIoError ||
                !console::recoveryInstalled())
                throw;
            abandoned = true;
        }
    }
    ReceiveNotification& after = notification(port);
    if (after.state == NotifyState::held) after.state = NotifyState::on;
    if (theLink.line && theLink.openPortNumber == port) after.lastCount = theLink.line->waiting();
    // The poll runs once the abandoned handler has let go of the notification, so that its
    // own reply handlers can be delivered.
    if (abandoned) pollInstead();
    return true;
}

void pauseSeconds(double seconds) {
    pauseUntil(console::monotonicSeconds() + seconds);
}

void pauseUntil(double deadline) {
    for (;;) {
        // A handler run here is not cut short, so a pause can outlast its deadline.
        pollReceive();
        if (console::monotonicSeconds() >= deadline) return;
        console::idle(deadline);
    }
}

void pollInstead() {
    // A line that fails on every byte must not nest polls without end.
    if (insteadDepth >= 4) return;
    // The poll sends through sendFrame, whose line errors lead back here; with four polls under
    // way the fifth call returns at once.
    ++insteadDepth;
    struct Leave {
        ~Leave() { --insteadDepth; }
    } leave;
    requestStatus();
}

}  // namespace riglink
