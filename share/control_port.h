// The shared control port's sessions: each client's line assembler and queue of requests,
// answered in order. What needs no bus (faults, the open sequence, gets from fresh state) is
// answered as soon as it arrives; what needs the bus waits for `serveFreeBus`, which the
// program calls only where the bus is free and no dialogue is on screen.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

#include "share/answers.h"
#include "share/dump_state.h"
#include "share/requests.h"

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
};

// What the port asks of the program. The operations use the bus: they are called only from
// `serveFreeBus`.
class Station {
  public:
    virtual ~Station() = default;
    virtual RigView view() const = 0;
    virtual RigFacts facts() const = 0;
    virtual Reply tune(std::int64_t hertz) = 0;
    virtual Reply setMode(std::uint8_t modeCode) = 0;
    virtual Reply selectVfo(Vfo vfo) = 0;
    virtual void poll() = 0;
};

// Where answers go: the socket server behind it.
class Clients {
  public:
    virtual ~Clients() = default;
    virtual void send(int client, std::string_view bytes) = 0;
    virtual void closeAfterSending(int client) = 0;
    virtual void setReading(int client, bool reading) = 0;
};

class ControlPort {
  public:
    ControlPort(Station& station, Clients& clients) : station_(station), clients_(clients) {}

    void connected(int client);
    void received(int client, std::string_view bytes);
    void disconnected(int client);

    // True when a request waits for the bus.
    bool wantsBus() const;
    // Answers what the rig's state now answers, carries out one waiting request that needs
    // the bus (clients take turns), then answers whatever that made answerable. True when it
    // used the bus.
    bool serveFreeBus();

    // Requests a client may have waiting before it is no longer read from.
    static constexpr std::size_t queueLimit = 32;

  private:
    struct Session {
        LineAssembler lines;
        std::deque<Request> waiting;
        bool paused = false;
    };

    // Answers the waiting requests of a client from the front while they need no bus.
    void answerWithoutBus(int client);
    void answerAll();
    bool needsBus(const Request& request, const RigView& view) const;
    Answer answerOf(const Request& request, const RigView& view) const;
    void reply(int client, const Request& request, const Answer& answer);

    Station& station_;
    Clients& clients_;
    std::map<int, Session> sessions_;
    int lastServed_ = 0;
    bool serving_ = false;
};

}  // namespace share
