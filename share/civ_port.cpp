// The virtual ports' frames on the free bus.
#include "share/civ_port.h"

#include <algorithm>
#include <array>

#include "civ/civ.h"
#include "civ/frame.h"
#include "records/records.h"

namespace share {
namespace {

// The frames after which the rig's frequency, mode, VFO or split may have changed.
bool changesTheRig(std::uint8_t command) {
    using civ::Command;
    for (const Command c : {Command::setFrequency, Command::setMode, Command::selectVfo,
                            Command::selectMemory, Command::memoryToVfo, Command::split,
                            Command::vfoFrequency, Command::vfoMode, Command::various})
        if (command == civ::code(c)) return true;
    return false;
}

bool isTransmitFrame(std::uint8_t command, std::span<const std::uint8_t> data) {
    return command == civ::code(civ::Command::transceiveLines) && data.size() == 2 &&
           data[0] == civ::sub::transmit;
}

}  // namespace

std::vector<Bytes> FrameAssembler::take(std::span<const std::uint8_t> bytes) {
    std::vector<Bytes> frames;
    const std::uint8_t fe = civ::preamble[0];
    for (const std::uint8_t b : bytes) {
        if (partial_.size() < 2) {
            // Outside a frame only its preamble counts.
            if (b == fe) {
                partial_.push_back(b);
            } else {
                partial_.clear();
            }
            continue;
        }
        if (b == fe) {
            // More preamble bytes are allowed; one inside a frame starts the next frame.
            if (partial_.size() > 2) {
                partial_.assign(1, b);
                overlong_ = false;
            }
            continue;
        }
        if (partial_.size() >= longestFrame) overlong_ = true;
        if (!overlong_) partial_.push_back(b);
        if (b == civ::endOfMessage) {
            // Preamble, to, from, command and end at the least.
            if (!overlong_ && partial_.size() >= 6) frames.push_back(partial_);
            partial_.clear();
            overlong_ = false;
        }
    }
    return frames;
}

Bytes frameTo(std::uint8_t to, std::uint8_t rig, std::uint8_t command,
              std::span<const std::uint8_t> data) {
    // Appended byte by byte: GCC 12 at -O2 misreads an insert after a braced list as overflow.
    Bytes f;
    f.reserve(data.size() + 6);
    for (const std::uint8_t b : {civ::preamble[0], civ::preamble[1], to, rig, command})
        f.push_back(b);
    for (const std::uint8_t b : data) f.push_back(b);
    f.push_back(civ::endOfMessage);
    return f;
}

CivPorts::CivPorts(Station& station, Output& output, PassThrough passThrough)
    : station_(station), output_(output), passThrough_(std::move(passThrough)) {}

FrameAssembler& CivPorts::assemblerOf(int port) {
    const auto found = std::find_if(assemblers_.begin(), assemblers_.end(),
                                    [port](const auto& a) { return a.first == port; });
    if (found != assemblers_.end()) return found->second;
    return assemblers_.emplace_back(port, FrameAssembler{}).second;
}

void CivPorts::open(int port) {
    assemblerOf(port);
}

void CivPorts::received(int port, std::span<const std::uint8_t> bytes) {
    for (Bytes& frame : assemblerOf(port).take(bytes)) {
        // The one-wire bus gives every frame back to its sender as it goes out.
        output_.write(port, frame);
        const auto parsed = civ::readFrame(frame);
        // Frames for another address on the bus, and the rig's own, find nobody here.
        if (!parsed || parsed->to != records::rigProfile().rigAddress) continue;
        const auto waiting = std::count_if(waiting_.begin(), waiting_.end(),
                                           [port](const Waiting& w) { return w.port == port; });
        if (static_cast<std::size_t>(waiting) >= queueLimit) continue;
        // Transmit off never waits for the bus.
        if (isTransmitFrame(parsed->command, parsed->data) && parsed->data[1] == 0) {
            station_.dropTransmit();
            reply(port, parsed->from, {PassedReply::Kind::ack, {}}, parsed->command);
            continue;
        }
        waiting_.push_back({port, std::move(frame), station_.now()});
    }
}

void CivPorts::broadcast(std::span<const std::uint8_t> frame) {
    for (const auto& [port, assembler] : assemblers_) output_.write(port, frame);
}

void CivPorts::reply(int port, std::uint8_t to, PassedReply r, std::uint8_t command) {
    const std::uint8_t rig = records::rigProfile().rigAddress;
    switch (r.kind) {
        case PassedReply::Kind::none:
            return;
        case PassedReply::Kind::ack:
            return output_.write(port, frameTo(to, rig, civ::ack, {}));
        case PassedReply::Kind::nak:
            return output_.write(port, frameTo(to, rig, civ::nak, {}));
        case PassedReply::Kind::answer:
            return output_.write(port, frameTo(to, rig, command, r.data));
    }
}

void CivPorts::carryOut(const Waiting& w) {
    const auto f = civ::readFrame(w.frame);
    if (!f) return;
    if (isTransmitFrame(f->command, f->data)) {
        // Keying is never late: refused (FA) when the bus was busy too long.
        if (station_.now() - w.arrivedAt > keyingLateSeconds)
            return reply(w.port, f->from, {PassedReply::Kind::nak, {}}, f->command);
        // Keying goes through the station, its time-out and last words with it.
        const Reply keyed = station_.setTransmit(true);
        const bool answered = keyed == Reply::ok || keyed == Reply::rejected;
        if (!answered && keyed != Reply::notAvailable) return;
        reply(w.port, f->from,
              {keyed == Reply::ok ? PassedReply::Kind::ack : PassedReply::Kind::nak, {}},
              f->command);
        return;
    }
    const PassedReply r = passThrough_(f->command, f->data);
    reply(w.port, f->from, r, f->command);
    if (changesTheRig(f->command) && r.kind != PassedReply::Kind::nak) confirmPending_ = true;
}

bool CivPorts::serveFreeBus() {
    if (waiting_.empty()) {
        if (!confirmPending_) return false;
        confirmPending_ = false;
        station_.confirm();
        return true;
    }
    // The next port after the last one served, so that a busy program never shuts out another.
    auto next = std::find_if(waiting_.begin(), waiting_.end(),
                             [this](const Waiting& w) { return w.port > lastServed_; });
    if (next == waiting_.end()) next = waiting_.begin();
    const Waiting w = std::move(*next);
    waiting_.erase(next);
    lastServed_ = w.port;
    carryOut(w);
    return true;
}

}  // namespace share
