// The simulated transceiver's answers to CI-V frames.
#include "sim/model/rig_model.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "civ/civ.h"

namespace sim {
namespace {

bool fromBcd(std::uint8_t byte, int& value) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9) return false;
    value = high * 10 + low;
    return true;
}

std::uint8_t toBcd(int value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

std::string hexByte(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, std::size(text), "%02X", byte);
    return text;
}

std::string modeText(std::uint8_t code) {
    const std::string_view name = modeName(code);
    if (name != "?") return std::string(name);
    return "code " + hexByte(code) + "h";
}

std::string frequencyText(std::span<const std::uint8_t> data) {
    std::uint64_t hertz = 0;
    if (!decodeFrequency(data, hertz)) return "(not BCD)";
    return kilohertzText(hertz);
}

bool isFrequencyLength(std::size_t size) {
    return size == 4 || size == 5;
}

}  // namespace

RigFacts factsOf(const civ::RigProfile& profile) {
    RigFacts facts;
    facts.address = profile.rigAddress;
    facts.frequencyBytes = profile.frequencyBytes;
    facts.memoryChannels = profile.memoryChannels;
    // The profile's kHz are single precision: round to whole hertz.
    facts.lowestHz = static_cast<std::uint32_t>(std::llround(profile.lowestKilohertz * 1000.0));
    facts.highestHz = static_cast<std::uint32_t>(std::llround(profile.highestKilohertz * 1000.0));
    facts.filterByte = profile.modeFilterByte;
    facts.transceiverId = profile.transceiverId;
    facts.id = profile.rigAddress;
    facts.modes = profile.menuModes;
    return facts;
}

bool takesMode(const RigFacts& facts, std::uint8_t code) {
    return code < 8 && ((facts.modes >> code) & 1) != 0;
}

std::string_view modeName(std::uint8_t code) {
    for (const ModeName& m : modeNames)
        if (m.code == code) return m.name;
    return "?";
}

std::optional<std::uint8_t> modeCode(std::string_view name) {
    for (const ModeName& m : modeNames) {
        if (m.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(name[i])) != m.name[i]) same = false;
        if (same) return m.code;
    }
    return std::nullopt;
}

bool inCoverage(const RigFacts& facts, std::uint64_t hertz) {
    return hertz >= facts.lowestHz && hertz <= facts.highestHz;
}

std::string kilohertzText(std::uint64_t hertz) {
    char text[40];
    std::snprintf(text, std::size(text), "%llu.%03u kHz",
                  static_cast<unsigned long long>(hertz / 1000),
                  static_cast<unsigned>(hertz % 1000));
    return text;
}

namespace {

// Whole megahertz or kilohertz as such: "30 MHz", "30 kHz", else "29999.990 kHz".
std::string roundText(std::uint64_t hertz) {
    if (hertz >= 1000000 && hertz % 1000000 == 0) return std::to_string(hertz / 1000000) + " MHz";
    if (hertz % 1000 == 0) return std::to_string(hertz / 1000) + " kHz";
    return kilohertzText(hertz);
}

}  // namespace

std::string coverageText(const RigFacts& facts) {
    return roundText(facts.lowestHz) + " to " + roundText(facts.highestHz);
}

std::string describeFrame(const Bytes& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (i) text += ' ';
        text += hexByte(raw[i]);
    }
    return text;
}

std::string meaningOf(const Bytes& raw) {
    if (raw.size() < 6 || raw[0] != civ::preamble[0] || raw[1] != civ::preamble[1] ||
        raw.back() != civ::endOfMessage)
        return "not a frame";
    const std::span<const std::uint8_t> data(raw.data() + 5, raw.size() - 6);
    const std::uint8_t command = raw[4];
    switch (command) {
        case civ::code(civ::Command::transferFrequency):
            if (isFrequencyLength(data.size()))
                return "transceive frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::transferMode):
            if (data.size() == 1 || data.size() == 2) return "transceive mode " + modeText(data[0]);
            break;
        case civ::code(civ::Command::readFrequency):
            if (data.empty()) return "read frequency";
            if (isFrequencyLength(data.size())) return "frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::readMode):
            if (data.empty()) return "read mode";
            if (data.size() == 1) return "mode " + modeText(data[0]);
            if (data.size() == 2)
                return "mode " + modeText(data[0]) + " filter " + hexByte(data[1]);
            break;
        case civ::code(civ::Command::setFrequency):
            if (isFrequencyLength(data.size())) return "set frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::setMode):
            if (data.size() == 1) return "set mode " + modeText(data[0]);
            if (data.size() == 2)
                return "set mode " + modeText(data[0]) + " filter " + hexByte(data[1]);
            break;
        case civ::code(civ::Command::selectVfo):
            if (data.empty()) return "VFO mode";
            if (data.size() == 1 && data[0] <= 0x01)
                return data[0] ? "select VFO B" : "select VFO A";
            break;
        case civ::code(civ::Command::selectMemory):
            if (data.empty()) return "memory mode";
            if (data.size() == 1) return "select memory " + hexByte(data[0]);
            break;
        case civ::code(civ::Command::memoryWrite):
            if (data.empty()) return "memory write";
            break;
        case civ::code(civ::Command::memoryToVfo):
            if (data.empty()) return "memory to VFO";
            break;
        case civ::code(civ::Command::readTransceiverId):
            if (data.size() == 1 && data[0] == 0x00) return "read transceiver ID";
            if (data.size() == 2 && data[0] == 0x00)
                return "transceiver ID " + hexByte(data[1]) + "h";
            break;
        case civ::ack:
            if (data.empty()) return "ok";
            break;
        case civ::nak:
            if (data.empty()) return "refused";
            break;
        default:
            return "command " + hexByte(command) + "h";
    }
    return "command " + hexByte(command) + "h with unexpected data";
}

Bytes encodeFrame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                  std::span<const std::uint8_t> data) {
    Bytes frame;
    frame.reserve(6 + data.size());
    for (std::uint8_t b : {civ::preamble[0], civ::preamble[1], to, from, command})
        frame.push_back(b);
    for (std::uint8_t b : data) frame.push_back(b);
    frame.push_back(civ::endOfMessage);
    return frame;
}

bool decodeFrequency(std::span<const std::uint8_t> data, std::uint64_t& hertz) {
    if (!isFrequencyLength(data.size())) return false;
    std::uint64_t value = 0;
    for (std::size_t i = data.size(); i > 0; --i) {
        int pair = 0;
        if (!fromBcd(data[i - 1], pair)) return false;
        value = value * 100 + static_cast<std::uint64_t>(pair);
    }
    hertz = value;
    return true;
}

Bytes frequencyData(std::uint64_t hertz, int frequencyBytes) {
    Bytes data;
    for (int i = 0; i < frequencyBytes; ++i) {
        data.push_back(toBcd(static_cast<int>(hertz % 100)));
        hertz /= 100;
    }
    return data;
}

Channel RigModel::operating() const {
    if (state.memoryMode) return state.memories[static_cast<std::size_t>(state.memoryChannel)];
    return state.vfo[static_cast<std::size_t>(state.activeVfo)];
}

Channel& RigModel::working() {
    // Tuning or changing mode in memory mode leaves the channel for the VFO.
    state.memoryMode = false;
    return state.vfo[static_cast<std::size_t>(state.activeVfo)];
}

Bytes RigModel::receive(std::span<const std::uint8_t> bytes) {
    Bytes out;
    for (const Bytes& reply : receiveFrames(bytes))
        out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

std::vector<Bytes> RigModel::receiveFrames(std::span<const std::uint8_t> bytes) {
    std::vector<Bytes> out;
    for (std::uint8_t byte : bytes) {
        if (partial_.empty() && byte != civ::preamble[0]) continue;
        if (partial_.size() == 1 && byte != civ::preamble[0]) {
            partial_.clear();
            continue;
        }
        // A preamble byte where an address should be restarts the frame.
        if (partial_.size() == 2 && byte == civ::preamble[0]) continue;
        // No address, command or BCD datum is FEh, so one inside a frame begins the next frame
        // and the cut-off one is dropped.
        if (partial_.size() > 2 && byte == civ::preamble[0]) {
            partial_.assign(1, civ::preamble[0]);
            continue;
        }
        partial_.push_back(byte);
        if (byte != civ::endOfMessage) {
            if (partial_.size() > 32) partial_.clear();
            continue;
        }
        Bytes raw;
        raw.swap(partial_);
        if (raw.size() < 6) continue;
        Frame frame{raw[2], raw[3], raw[4], Bytes(raw.begin() + 5, raw.end() - 1)};
        received_.push_back(frame);
        if (options.silent) continue;
        // Read transceiver ID may go to everyone; nothing else addressed to 00h is answered.
        const bool askedEveryone = frame.to == broadcastAddress &&
                                   frame.command == civ::code(civ::Command::readTransceiverId);
        if (frame.to != facts.address && !askedEveryone) continue;
        Bytes reply = answer(frame);
        if (!reply.empty()) out.push_back(damaged(std::move(reply)));
    }
    return out;
}

Bytes RigModel::answer(const Frame& frame) {
    auto reply = [&](std::uint8_t command, std::span<const std::uint8_t> data) {
        return encodeFrame(frame.from, facts.address, command, data);
    };
    auto acknowledge = [&](bool accepted) {
        if (!options.acknowledge) return Bytes{};
        return reply(accepted ? civ::ack : civ::nak, {});
    };
    const Bytes& data = frame.data;
    switch (frame.command) {
        case civ::code(civ::Command::readFrequency):
            if (!data.empty()) return acknowledge(false);
            return reply(civ::code(civ::Command::readFrequency),
                         frequencyData(operating().frequencyHz, facts.frequencyBytes));
        case civ::code(civ::Command::readMode):
            if (!data.empty()) return acknowledge(false);
            return reply(civ::code(civ::Command::readMode), modeData(operating()));
        case civ::code(civ::Command::setFrequency): {
            std::uint64_t hertz = 0;
            if (data.size() != static_cast<std::size_t>(facts.frequencyBytes) ||
                !decodeFrequency(data, hertz) || !inCoverage(facts, hertz))
                return acknowledge(false);
            working().frequencyHz = static_cast<std::uint32_t>(hertz);
            return acknowledge(true);
        }
        case civ::code(civ::Command::setMode): {
            // Newer rigs take the mode with or without a filter byte (FIL1 to FIL3).
            const bool withFilter =
                facts.filterByte && data.size() == 2 && data[1] >= 0x01 && data[1] <= 0x03;
            if ((data.size() != 1 && !withFilter) || data.empty() || !takesMode(facts, data[0]))
                return acknowledge(false);
            Channel& channel = working();
            channel.mode = data[0];
            if (withFilter) channel.filter = data[1];
            return acknowledge(true);
        }
        case civ::code(civ::Command::selectVfo):
            if (data.empty()) {
                state.memoryMode = false;
                return acknowledge(true);
            }
            if (data.size() != 1 || data[0] > 0x01) return acknowledge(false);
            state.activeVfo = data[0];
            state.memoryMode = false;
            return acknowledge(true);
        case civ::code(civ::Command::selectMemory): {
            if (data.empty()) {
                state.memoryMode = true;
                return acknowledge(true);
            }
            int channel = 0;
            if (data.size() != 1 || !fromBcd(data[0], channel) || channel < 1 ||
                channel > facts.memoryChannels)
                return acknowledge(false);
            state.memoryChannel = channel;
            return acknowledge(true);
        }
        case civ::code(civ::Command::memoryWrite): {
            if (!data.empty()) return acknowledge(false);
            Channel stored = state.vfo[static_cast<std::size_t>(state.activeVfo)];
            stored.stored = true;
            state.memories[static_cast<std::size_t>(state.memoryChannel)] = stored;
            return acknowledge(true);
        }
        case civ::code(civ::Command::memoryToVfo): {
            if (!data.empty()) return acknowledge(false);
            const Channel& memory = state.memories[static_cast<std::size_t>(state.memoryChannel)];
            if (!memory.stored) return acknowledge(false);
            state.vfo[static_cast<std::size_t>(state.activeVfo)] = memory;
            state.memoryMode = false;
            return acknowledge(true);
        }
        case civ::code(civ::Command::readTransceiverId): {
            if (!facts.transceiverId || data.size() != 1 || data[0] != 0x00)
                return frame.to == broadcastAddress ? Bytes{} : acknowledge(false);
            const std::array<std::uint8_t, 2> id{0x00, facts.id};
            return reply(civ::code(civ::Command::readTransceiverId), id);
        }
        default:
            return acknowledge(false);
    }
}

Bytes RigModel::modeData(const Channel& channel) const {
    if (facts.filterByte) return {channel.mode, channel.filter};
    return {channel.mode};
}

Bytes RigModel::damaged(Bytes reply) {
    switch (options.damage) {
        case Damage::none:
            return reply;
        case Damage::corrupt:
            // Garble one byte of the frame, a different one each time.
            reply[(damageCounter_++ % (reply.size() - 1)) + 1] ^= 0x5A;
            return reply;
        case Damage::cutShort:
            reply.resize(reply.size() > 4 ? reply.size() - 3 : 1);
            return reply;
    }
    return reply;
}

bool RigModel::takeLineError() {
    const bool pending = lineErrorPending_;
    lineErrorPending_ = false;
    return pending;
}

Bytes RigModel::announceOperating() const {
    // A silent rig is one that does not talk at all, on its own initiative neither.
    if (!options.transceive || options.silent) return {};
    const Channel now = operating();
    Bytes frames =
        encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferFrequency),
                    frequencyData(now.frequencyHz, facts.frequencyBytes));
    const Bytes mode = encodeFrame(broadcastAddress, facts.address,
                                   civ::code(civ::Command::transferMode), modeData(now));
    frames.insert(frames.end(), mode.begin(), mode.end());
    return frames;
}

Bytes RigModel::turnDial(std::uint32_t hertz) {
    if (!inCoverage(facts, hertz)) return {};
    working().frequencyHz = hertz;
    if (!options.transceive || options.silent) return {};
    return encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferFrequency),
                       frequencyData(hertz, facts.frequencyBytes));
}

Bytes RigModel::pressMode(std::uint8_t code) {
    if (!takesMode(facts, code)) return {};
    Channel& channel = working();
    channel.mode = code;
    if (!options.transceive || options.silent) return {};
    return encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferMode),
                       modeData(channel));
}

Bytes RigModel::selectVfo(int vfo) {
    if (vfo < 0 || vfo > 1) return {};
    state.activeVfo = vfo;
    state.memoryMode = false;
    return announceOperating();
}

Bytes RigModel::selectMemory(int channel) {
    if (channel < 1 || channel > facts.memoryChannels) return {};
    state.memoryChannel = channel;
    state.memoryMode = true;
    return announceOperating();
}

}  // namespace sim
