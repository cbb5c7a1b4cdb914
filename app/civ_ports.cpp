// The virtual ports' set-up: a frame passed through is one exchange of the link's engine.
#include "app/civ_ports.h"

#include "app/free_bus.h"
#include "link/exchange.h"
#include "link/rig_link.h"
#include "records/records.h"

namespace app {
namespace {

// The questions whose answer even a rig that never acknowledges gives.
bool isQuestion(std::uint8_t command, std::span<const std::uint8_t> data) {
    using civ::Command;
    for (const Command c : {Command::readBandEdges, Command::readFrequency, Command::readMode,
                            Command::readTransceiverId})
        if (command == civ::code(c)) return true;
    // Commands whose form with no value after the sub-command reads it.
    return command == civ::code(Command::split) && data.empty();
}

share::PassedReply passThrough(std::uint8_t command, std::span<const std::uint8_t> data) {
    const bool acknowledges = records::rigProfile().commands.acknowledges;
    const bool question = isQuestion(command, data);
    share::PassedReply r;
    if (!acknowledges && !question) {
        riglink::send(static_cast<civ::Command>(command), data);
        return r;
    }
    // The frame's own data is the head its answer begins with (a question's answer repeats
    // it, then the value; a set gets FB or FA), so a late answer to another frame of the same
    // command is never taken for this one's.
    const riglink::Reply reply = riglink::exchange(command, data, {}, true);
    switch (reply.outcome) {
        case riglink::Outcome::done:
            r.kind = reply.data.empty() && !question ? share::PassedReply::Kind::ack
                                                     : share::PassedReply::Kind::answer;
            r.data.assign(data.begin(), data.end());
            r.data.insert(r.data.end(), reply.data.begin(), reply.data.end());
            break;
        case riglink::Outcome::refused:
            r.kind = share::PassedReply::Kind::nak;
            break;
        default:
            break;
    }
    return r;
}

}  // namespace

CivPortsService::CivPortsService(const std::vector<std::string>& names)
    : ports_(station_, *this, passThrough) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int port = static_cast<int>(i) + 1;
        ports_.open(port);
        terminals_.push_back(std::make_unique<platform::PseudoTerminal>(
            names[i],
            [this, port](std::span<const std::uint8_t> bytes) { ports_.received(port, bytes); }));
    }
    riglink::rigLink().broadcastListener = [this](const riglink::Bytes& frame) {
        ports_.broadcast(frame);
    };
    freeBusTask_ = addFreeBusTask([this] { return ports_.serveFreeBus(); });
}

CivPortsService::~CivPortsService() {
    removeFreeBusTask(freeBusTask_);
    riglink::rigLink().broadcastListener = nullptr;
}

void CivPortsService::write(int port, std::span<const std::uint8_t> bytes) {
    if (port >= 1 && static_cast<std::size_t>(port) <= terminals_.size())
        terminals_[static_cast<std::size_t>(port) - 1]->write(bytes);
}

}  // namespace app
