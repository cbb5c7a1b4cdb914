// The one exchange with the rig. The controller port's notification is off for it, so no
// poll handler takes these bytes.
#include "link/exchange.h"

#include <algorithm>

#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/settings_file.h"

namespace riglink {
namespace {

const civ::RigCommands& has() {
    return records::rigProfile().commands;
}

}  // namespace

// The rig's acknowledgement of a command, as the outcome it stands for.
std::optional<Outcome> acknowledgement(const civ::Frame& frame) {
    if (frame.command == civ::ack && frame.data.empty()) return Outcome::done;
    if (frame.command == civ::nak && frame.data.empty()) return Outcome::refused;
    return std::nullopt;
}

// Sends command, sub-command bytes and data, and reads what the rig says to it until its
// answer, FB or FA arrives or the wait ends. The controller port's notification is off for
// it, so no poll handler takes these bytes; broadcasts among them keep their place for the
// command prompt, anything else answers nothing that was asked.
Reply exchange(std::uint8_t command, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> data, bool answerExpected) {
    Bytes body(head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
    const int port = records::portNumberOf(records::settings().controllerPort);
    if (rigLink().openPortNumber != port) openControllerPort();
    ++rigLink().exchanges;
    struct Leave {
        ~Leave() { --rigLink().exchanges; }
    } leave;
    receiveOff(port);
    sendFrame(static_cast<civ::Command>(command), body);
    // A rig that does not acknowledge says nothing to a set: it is taken as done.
    if (!answerExpected && !has().acknowledges) return {Outcome::done, {}};
    Reply reply;
    listenToRig(console::monotonicSeconds() + answerWaitSeconds(body.size()),
                [&](const civ::Frame& frame) {
                    if (const auto outcome = acknowledgement(frame)) {
                        reply.outcome = *outcome;
                        return true;
                    }
                    if (frame.command != command || frame.data.size() < head.size() ||
                        !std::equal(head.begin(), head.end(), frame.data.begin()))
                        return false;
                    reply = {Outcome::done,
                             Bytes(frame.data.begin() + static_cast<std::ptrdiff_t>(head.size()),
                                   frame.data.end())};
                    return true;
                });
    return reply;
}

Reply ask(std::uint8_t command, std::span<const std::uint8_t> head) {
    return exchange(command, head, {}, true);
}

Outcome set(std::uint8_t command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data) {
    return exchange(command, head, data, false).outcome;
}

}  // namespace riglink
