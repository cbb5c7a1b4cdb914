// The shared control port's sessions: each client's line assembler and queue of requests,
// answered in order. What needs no bus (faults, the open sequence, gets from fresh state) is
// answered as soon as it arrives; what needs the bus waits for `serveFreeBus`, which the
// program calls only where the bus is free and no dialogue is on screen. A set is answered
// once its frame is out, and its confirming poll runs after the answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "civ/civ.h"
#include "records/rig_state.h"
#include "share/answers.h"
#include "share/dump_state.h"
#include "share/requests.h"
#include "share/session_queue.h"

namespace share {

// The rig as the program knows it.
struct RigView {
    std::optional<std::int64_t> frequencyHz;  // last known, none when not known
    bool frequencyFresh = false;              // confirmed or set within the freshness time
    std::optional<std::uint8_t> modeCode;
    bool modeFresh = false;
    Vfo vfo = Vfo::a;
    bool memoryMode = false;
    bool polling = true;  // status checking enabled: a poll can refresh what is stale
    bool dataMode = false;
    bool split = false;
    bool transmitting = false;
    bool splitFresh = false;  // split read or set within the freshness time
    // A set the rig never confirmed, and nothing confirmed since: its gets answer a time-out.
    bool unconfirmed = false;
    // The rig left questions unanswered and has said nothing for a while: a set waits for its
    // confirmation.
    bool silent = false;
    std::uint8_t filter = 0;         // the mode's filter, 1 to 3; 0 none reported
    double frequencyAgeSeconds = 0;  // since the rig last confirmed the frequency
    // The VFO not in use, as last known.
    std::optional<std::int64_t> otherFrequencyHz{};
    std::optional<records::RigMode> otherMode{};
    // On a rig that reports no filter: the passband a client set for the mode it is on, else 0.
    long clientPassbandHz = 0;
    // An off is on its way to the rig and its word not in yet: a get waits for the word.
    bool transmitSettling = false;
};

// What the rig has beyond frequency, mode and VFO; none of it by default.
struct Abilities {
    bool transmit = false;  // a client's T keys it (ptt cat, or a keying line)
    bool split = false;     // 0F
    bool sMeter = false;    // 15 02
    civ::RigControls controls{};
};

// A mode as the protocol names it: the mode table's code, and whether its data mode is on.
struct ProtocolMode {
    std::uint8_t code = 0;
    bool data = false;
    std::uint8_t filter = 0;  // FIL1 to FIL3; 0 keeps the rig's
    long passbandHz = 0;      // as the client asked; 0 the mode's normal one
};

// What the port asks of the program. The operations use the bus: they are called only from
// `serveFreeBus`, except `dropTransmit`, which goes out at once wherever the program is.
class Station {
  public:
    virtual ~Station() = default;
    virtual RigView view() const = 0;
    virtual RigFacts facts() const = 0;
    // The sets send their frame and return; `confirm` then asks the rig what it took.
    virtual Reply tune(std::int64_t hertz) = 0;
    virtual Reply setMode(std::uint8_t modeCode) = 0;
    virtual Reply selectVfo(Vfo vfo) = 0;
    virtual void poll() = 0;
    virtual void confirm() {}
    // A stale get's own question, read back into the state: the frequency or the mode alone.
    virtual void refreshFrequency() { poll(); }
    virtual void refreshMode() { poll(); }

    virtual Abilities abilities() const { return {}; }
    // A mode with its data mode; where the rig has none, the plain mode.
    virtual Reply setProtocolMode(ProtocolMode mode) { return setMode(mode.code); }
    virtual Reply setTransmit(bool) { return Reply::notAvailable; }
    virtual void dropTransmit() {}
    virtual Reply setSplit(bool) { return Reply::notAvailable; }
    virtual Reply setSplitFrequency(std::int64_t) { return Reply::notAvailable; }
    virtual Reply setSplitMode(ProtocolMode) { return Reply::notAvailable; }
    virtual std::optional<std::int64_t> splitFrequency() { return std::nullopt; }
    virtual std::optional<ProtocolMode> splitMode() { return std::nullopt; }
    // The S-meter in dB relative to S9.
    virtual std::optional<int> strength() { return std::nullopt; }
    // 0Fh read: what the rig's panel may have changed.
    virtual std::optional<bool> readSplit() { return view().split; }
    // A control's raw reading (0 to 255, hertz for the offset, 0/1 for on and off).
    virtual std::optional<int> readControl(Control) { return std::nullopt; }
    virtual Reply writeControl(Control, int) { return Reply::notAvailable; }
    virtual Reply sendMorse(std::string_view) { return Reply::notAvailable; }
    virtual Reply stopMorse() { return Reply::notAvailable; }
    virtual Reply setPower(bool) { return Reply::notAvailable; }
    // The rig's name and the mode codes it takes, for the dumps.
    virtual const civ::RigProfile& profile() const { return civ::firstRig; }
    // The station's monotonic clock, for requests that must not go out late.
    virtual double now() const { return 0; }
};

// A client's keying that has not gone out this long after it came is refused, never sent.
inline constexpr double keyingLateSeconds = 1.0;

// Where answers go: the socket server behind it.
class Clients {
  public:
    virtual ~Clients() = default;
    virtual void send(int client, std::string_view bytes) = 0;
    virtual void closeAfterSending(int client) = 0;
    virtual void setReading(int client, bool reading) = 0;
    // The port wants `requestsOverdue` called this many seconds from now; none: not at all.
    virtual void wakeForRequests(std::optional<double>) {}
};

class ControlPort {
  public:
    ControlPort(Station& station, Clients& clients) : station_(station), clients_(clients) {}

    void connected(int client);
    void received(int client, std::string_view bytes);
    // A client that keyed the transmitter and goes drops it at once.
    void disconnected(int client);

    // True when a request waits for the bus.
    bool wantsBus() const;
    // Answers what the rig's state now answers, carries out one waiting request that needs
    // the bus (clients take turns), then answers whatever that made answerable. True when it
    // used the bus.
    bool serveFreeBus();

    // The emergency: transmit off now, whoever keyed it.
    void dropTransmit();
    // Refuses (answers with an error, never sends) each waiting keying that is late now; the
    // moment the next one would be, none when none waits.
    std::optional<double> refuseLateKeying();
    // Transmit settled: the keying client forgotten once the rig is off, and what the state
    // now answers answered.
    void answerWaiting();

    // Requests that waited for the bus for `busWaitSeconds` while it was not free (a dialogue
    // on screen): a get is answered from the state as it is, a set with a time-out, and it is
    // never carried out afterwards.
    void requestsOverdue();
    static constexpr double busWaitSeconds = 0.9;

    // Requests a client may have waiting before it is no longer read from.
    static constexpr std::size_t queueLimit = 32;

  private:
    struct Session : SessionQueue<Request, queueLimit> {
        LineAssembler lines;
        bool vfoMode = false;  // \set_vfo_opt 1
        bool locked = false;   // \set_lock_mode 1
        // A request taken off the queue is being carried out: nothing behind it is answered
        // until it is.
        bool inHand = false;
    };

    // Answers the waiting requests of a client from the front while they need no bus and none
    // of the client's is in hand.
    void answerWithoutBus(int client);
    void answerAll();
    bool needsBus(const Request& request, const RigView& view) const;
    bool repeatsPendingSet(const Request& request) const;
    Answer answerOf(int client, const Request& request, const RigView& view);
    Answer transmitAnswer(int client, const Request& request);
    Answer splitVfoAnswer(const Request& request, const RigView& view) const;
    Answer splitAnswerOf(const Request& request);
    // A request naming the VFO not in use, as the split request that reaches it.
    Request targeted(const Request& request, const RigView& view) const;
    Answer levelAnswerOf(const Request& request);
    Answer controlAnswerOf(const Request& request);
    // Carries out a request that needs the bus; a set's frame goes out, nothing more.
    Answer carryOut(int client, const Request& request);
    void reply(int client, const Request& request, const Answer& answer);
    // Asks for `requestsOverdue` at the first moment a waiting request falls due.
    void wakeForOverdue();

    Station& station_;
    Clients& clients_;
    std::map<int, Session> sessions_;
    int lastServed_ = 0;
    bool serving_ = false;
    // The set whose confirming poll runs now: the same one arriving again meanwhile (a
    // client's repeat after its time-out) is not sent again.
    std::optional<Request> pendingSet_;
    std::uint64_t arrivals_ = 0;
    std::uint64_t pendingSince_ = 0;
    // The client that keyed the transmitter.
    int keyer_ = 0;
    // When the program last offered the bus: never during a dialogue.
    double lastOffered_ = -1e9;
};

}  // namespace share
