// Transmit as one state machine: off, keyed or unknown, unknown counting as keyed. Every way in
// and out goes through here (a client's T, a keying line on either port, the emergency key, the
// time-out, the keying client's disconnect, exit, the settings restart, terminal mode, a port
// lost or back, the start-up read), and every safeguard (the banner, the time-out, the signal
// path's last words, the line drop, the keying client's record) reads this state alone; they
// are disarmed only when off is confirmed: the rig's FB to the off frame, 1C 00 read back as
// 00, or the keying line lowered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "link/exchange.h"
#include "records/rig_state.h"

namespace riglink {

using records::TransmitState;

// What happened to transmit, as the machine sees it.
enum class TransmitEvent : std::uint8_t {
    onConfirmed,     // FB to the on frame, 1C 00 read as 01, or the keying line raised
    onRefused,       // FA to the on frame, or no line to raise: the rig says it did not key
    onUnanswered,    // the on frame got no word, or could not be written
    offConfirmed,    // FB to the off frame, 1C 00 read as 00, or the keying line lowered
    offUnconfirmed,  // the off frame went out without its word, was refused, or never went out
    portLost,        // the rig's port (or the keying port) failed or vanished
    foundOn,         // the start-up read found the rig transmitting
};

// The table: the state after `event` in state `from`.
TransmitState nextTransmitState(TransmitState from, TransmitEvent event);

// Why transmit is to end.
enum class UnkeyCause : std::uint8_t {
    request,     // a client's T 0 (or any explicit off): the off goes out whatever the state
    emergency,   // F12
    timeOut,     // tx_timeout
    disconnect,  // the keying client went
    leaving,     // E then Y, a start-up or recovery failure, the settings restart, terminal mode
};

// How a client's T keys the transmitter.
enum class Keying { none, cat, line };
// The station's keying (RIGDX.INI's ptt; without it the CI-V transmit command where the
// profile has it, else none).
Keying keying();
// ptt = rts or dtr.
bool keysByLine();

// A client's T 1 (or any keying): the safeguards armed first, then the frame or the line.
// After an on that got no word, 1C 00 is read back. `done` once the rig or the line is keyed.
Outcome keyTransmit();
// Ends transmit now, wherever the program is: the line lowered, or the off frame written at
// once (through the one exchange where the bus is free, else behind whatever is queued). What
// is not confirmed is repeated at least once a second by the safety tick until it is.
void unkeyTransmit(UnkeyCause cause);
// The same as unkeyTransmit(emergency): kept for callers of the older name.
void dropTransmitNow();

TransmitState transmitState();
inline bool transmitNotOff() {
    return transmitState() != TransmitState::off;
}
// An off is wanted and not yet confirmed.
bool unkeyPending();
// An off is on its way and the rig's word on it not yet in.
bool offInFlight();
// Called whenever an attempt to end transmit has its outcome (the shared port answers the
// gets that waited for it).
void setTransmitSettled(std::function<void()> settled);

// The safety tick: run at every wait (console's idle) and check point. Ends transmit at the
// time-out, repeats an unconfirmed off, reopens the rig's port when it is gone while transmit is
// not off and writes the off frame to it first, and confirms the off at a free bus.
void transmitTick();

// The start-up read (ptt = cat on a profile with 1C 00): a rig found transmitting is unkeyed.
// True when it was found transmitting.
bool checkTransmitAtStart();

// The frame that ends transmit on this profile, made in advance for a signal handler; empty
// where the profile has no transmit command.
std::vector<std::uint8_t> transmitOffFrame();

// What the signal path must do as the program dies: armed whenever transmit is not off (and
// just before it is keyed), disarmed only when off is confirmed. The program installs it.
struct LastWords {
    int portNumber = 0;               // where the bytes go; 0: nowhere
    std::vector<std::uint8_t> frame;  // the off frame (CI-V keying)
    int linePort = 0;                 // the port whose line keys; 0: none
    bool dtr = false, rts = false;    // the line to lower there
};
void setLastWordsSink(std::function<void(const LastWords&)> sink);

// Work the safety tick runs at every wait too: the shared port's refusal of a keying held too
// long. It gives the moment it must run again, none when nothing waits.
void setKeyingCheck(std::function<std::optional<double>()> check);
// Puts the tick in front of every wait of the console.
void installTransmitSafety();

// 1C 00 on and off, and its read: the raw commands, through the one exchange. The state follows
// the rig's word through the machine.
Outcome setTransmit(bool on);
std::optional<bool> readTransmit();

// The seconds after which transmit is ended whatever the clients do; the moment it ends, none
// while off.
double transmitDeadline();

// The link's channel: a port opened (the poll's reopening keeps a keying line raised), and the
// channel about to leave the rig's port for another (transmit ends first: it could not be
// ended from there).
void portOpened(int portNumber);
void leavingRigPort();

void resetTransmit();

}  // namespace riglink
