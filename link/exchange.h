// The one exchange with the rig: a frame out, then its answer, FB, FA or the end of the wait,
// as one outcome. Every command and question of the link goes through here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "civ/frame.h"

namespace riglink {

enum class Outcome {
    done,      // carried out (FB, or sent to a rig that does not acknowledge)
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

// The rig's acknowledgement of a command, as the outcome it stands for.
std::optional<Outcome> acknowledgement(const civ::Frame& frame);

// Sends command, sub-command bytes and data, and reads what the rig says to it until its
// answer, FB or FA arrives or the wait ends.
Reply exchange(std::uint8_t command, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> data, bool answerExpected);
// A question: the answer's data after the head.
Reply ask(std::uint8_t command, std::span<const std::uint8_t> head);
// A command: FB or FA, or done at once on a rig that does not acknowledge.
Outcome set(std::uint8_t command, std::span<const std::uint8_t> head,
            std::span<const std::uint8_t> data = {});

}  // namespace riglink
