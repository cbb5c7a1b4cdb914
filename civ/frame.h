// A CI-V frame read from bytes: FE FE <to> <from> <command> <data...> FD, with named fields,
// checked once where it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace civ {

struct Frame {
    std::uint8_t to = 0;
    std::uint8_t from = 0;
    std::uint8_t command = 0;
    std::span<const std::uint8_t> data;   // between the command and the end of message
    std::span<const std::uint8_t> whole;  // the frame from its preamble to its end
};

// The frame that `bytes` begin with, when they begin with a whole one.
std::optional<Frame> readFrame(std::span<const std::uint8_t> bytes);

// The first whole frame in `bytes` from `from` to `to` with `command`; bytes that are no frame,
// and other frames (a bus echo, say), are passed over.
std::optional<Frame> findFrame(std::span<const std::uint8_t> bytes, std::uint8_t from,
                               std::uint8_t to, std::uint8_t command);

}  // namespace civ
