// The one exchange with the rig: a frame out, its echo taken, then its answer, FB, FA or the end
// of the wait, as one outcome. Every command and question of the link goes through here: the
// status poll, the newer commands, a client's get, a run of frames. How long it waits is the
// timing policy (the operator's pauses on a slow line or a rig that does not acknowledge, the
// answer window elsewhere), never another routine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "civ/civ.h"
#include "civ/frame.h"

namespace riglink {

enum class Outcome {
    done,      // carried out (FB, or sent to a rig that does not acknowledge), or answered
    refused,   // the rig answered FA
    lacking,   // the profile has no such command: nothing was sent
    noAnswer,  // an acknowledging rig said nothing in time
};

// What came back for one frame: its answer (the data after the command and sub-command), an
// acknowledgement, a refusal, or nothing in time.
struct Reply {
    Outcome outcome = Outcome::noAnswer;
    std::vector<std::uint8_t> data;
};

// What the exchange waits for once its frame is out.
enum class Await {
    nothing,          // the frame alone; the caller's pause, if any, follows
    acknowledgement,  // FB or FA; done at once on a rig that does not acknowledge
    answer,           // the answer to command and head, or FB / FA, within the answer window
    question,         // the status poll's question: its reply handler reads the answer, within
                      // the operator's question pause (a late answer is read at a check point)
};

// The handler that reads the answer to a question at a check point.
using ReplyReader = void (*)();

struct Transaction {
    civ::Command command;
    std::span<const std::uint8_t> head;  // sub-command bytes, matched again in the answer
    std::span<const std::uint8_t> data;
    Await await = Await::answer;
    ReplyReader reader = nullptr;  // for Await::question
};

// The one exchange: opens the controller port if the channel is elsewhere, sends the frame and
// waits as `await` says. A question's outcome is `done` once its handler read an answer within
// the pause, `noAnswer` otherwise.
Reply transact(const Transaction& transaction);

// The engine's half of a question's reply handler, at the check point where the answer's first
// bytes arrived: the rest of it let in (the frame pause on a slow line; on a fast one until the
// whole answer is in, within the same pause), and read. The rig's broadcast frames are no
// answer and keep their place in time: those before the answer are applied before it, those
// after it wait for the command prompt. Once an answer is read the notification is off.
enum class Heard {
    nothing,     // no bytes were waiting
    broadcasts,  // only broadcasts: the handler waits on
    answer,      // the bytes of the answer, broadcasts taken out
};
struct QuestionReply {
    Heard heard = Heard::nothing;
    std::vector<std::uint8_t> received;
};
QuestionReply takeQuestionReply(civ::Command command);

// The rig's acknowledgement of a command, as the outcome it stands for.
std::optional<Outcome> acknowledgement(const civ::Frame& frame);

// Sends command, sub-command bytes and data, and reads what the rig says to it until its
// answer, FB or FA arrives or the wait ends.
Reply exchange(std::uint8_t command, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> data, bool answerExpected);
// A question: the answer's data after the head.
Reply ask(std::uint8_t command, std::span<const std::uint8_t> head);
Reply ask(civ::Command command, std::span<const std::uint8_t> head = {});
// A command: FB or FA, or done at once on a rig that does not acknowledge.
Outcome set(std::uint8_t command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data = {});
Outcome set(civ::Command command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data = {});
// A frame whose word from the rig nobody waits for (the first rig's commands, a set confirmed
// by the poll after it): out, and done.
void send(civ::Command command, std::span<const std::uint8_t> data = {});

// The pause after a command that changes the rig: on a fast line it ends at the rig's FB or
// FA, never later than `seconds`; elsewhere it runs whole.
void pauseAfterCommand(double seconds);

}  // namespace riglink
