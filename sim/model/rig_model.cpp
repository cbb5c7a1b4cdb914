// The simulated transceiver's answers to CI-V frames.
#include "sim/model/rig_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#include "civ/bcd.h"
#include "civ/civ.h"
#include "civ/frame.h"

namespace sim {
namespace {

// These names serve both the log text in newerMeaning and the dispatch in RigModel::answer; being
// constexpr, they can stand as case labels in both.
constexpr std::uint8_t splitCommand = civ::code(civ::Command::split);
constexpr std::uint8_t meterCommand = civ::code(civ::Command::meter);
constexpr std::uint8_t settingsCommand = civ::code(civ::Command::various);
constexpr std::uint8_t transmitCommand = civ::code(civ::Command::transceiveLines);
constexpr std::uint8_t vfoFrequencyCommand = civ::code(civ::Command::vfoFrequency);
constexpr std::uint8_t vfoModeCommand = civ::code(civ::Command::vfoMode);
constexpr std::uint8_t sMeterSub = civ::sub::sMeter, transmitSub = civ::sub::transmit;
// The data mode's sub-command on most rigs; the log names it so whatever the rig.
constexpr std::uint8_t usualDataModeSub = civ::sub::dataMode;
constexpr std::uint8_t mainReceiver = civ::sub::mainBand, subReceiver = civ::sub::subBand,
                       exchangeVfos = civ::sub::vfoExchange;
constexpr std::uint8_t blankChannel = 0xFF;  // a blank channel's frequency on the newer rigs

std::string hexByte(std::uint8_t byte) {
    // Two hex digits and the terminating zero need three of the four characters.
    char text[4];
    std::snprintf(text, std::size(text), "%02X", byte);
    return text;
}

// A code that modeNames lacks is shown as its number, in the form "code 3Fh", so the log never
// loses the byte that was sent.
std::string modeText(std::uint8_t code) {
    const std::string_view name = modeName(code);
    if (name != "?") return std::string(name);
    return "code " + hexByte(code) + "h";
}

// BCD packs two digits in a byte, so four bytes hold eight digits and five bytes hold ten.
bool isFrequencyLength(std::size_t size) {
    return size == 4 || size == 5;
}

std::string frequencyText(std::span<const std::uint8_t> data) {
    const auto hertz = civ::decodeFrequencyField(data, static_cast<int>(data.size()));
    if (!hertz || !isFrequencyLength(data.size())) return "(not BCD)";
    return kilohertzText(static_cast<std::uint64_t>(*hertz));
}

// Data mode goes with the voice modes: LSB, USB, AM and FM.
bool takesData(std::uint8_t mode) {
    return mode == 0x00 || mode == 0x01 || mode == 0x02 || mode == 0x05;
}

// Any byte other than 00h and 01h is shown as it came, for example "code 02h", because the log
// also describes frames the rig refuses.
std::string onOffText(std::uint8_t value) {
    return value == 0x00 ? "off" : value == 0x01 ? "on" : "code " + hexByte(value) + "h";
}

}  // namespace

RigFacts factsOf(const civ::RigProfile& profile) {
    RigFacts facts;
    facts.address = profile.rigAddress;
    facts.frequencyBytes = profile.frequencyBytes;
    facts.memoryChannels = profile.memoryChannels;
    // The profile's kHz are single precision: round to whole hertz.
    facts.lowestHz = static_cast<std::uint32_t>(std::llround(profile.lowestKilohertz * 1000.0));
    // The nearest single-precision value to 29999.99 kHz is about 29999.990234, which gives
    // 29999990.23 and rounds to 29999990 Hz. A plain cast would lose a hertz whenever the stored
    // value lies slightly below the intended one.
    facts.highestHz = static_cast<std::uint32_t>(std::llround(profile.highestKilohertz * 1000.0));
    facts.filterByte = profile.modeFilterByte;
    facts.transceiverId = profile.transceiverId;
    // `address` is what receiveFrames matches frames against and what replies are sent from; `id`
    // is only the byte answerTransceiverId reports. Both start from the same profile value.
    facts.id = profile.rigAddress;
    facts.modes = profile.modes;
    facts.commands = profile.commands;
    facts.bands.assign(profile.bands.begin(), profile.bands.end());
    // A null here means that answerVarious never takes a frame as a filter width command.
    facts.filterWidths = profile.filterWidths;
    facts.filterWidthSub = profile.filterWidthSub;
    facts.vfosPerReceiver = profile.vfosPerReceiver;
    facts.vfoAB = profile.vfoAB;
    facts.lowestFilter = profile.lowestFilter;
    facts.acknowledges = profile.sendsAcknowledgements;
    facts.resolutionHz = profile.resolutionHz;
    // The rigs of the 5-byte generation answer a blank channel so; the 4-byte one with zeros.
    facts.blankReadsFF = profile.frequencyBytes == 5;
    return facts;
}

bool takesMode(const RigFacts& facts, std::uint8_t code) {
    // `modes` holds one bit for each mode code: code 05h tests bit 5. The bound comes first
    // because a shift by the width of the type or more is undefined. The code must also be one the
    // protocol table knows.
    return code < 64 && ((facts.modes >> code) & 1U) != 0 && civ::anyModeForCode(code) != nullptr;
}

std::string_view modeName(std::uint8_t code) {
    for (const ModeName& m : modeNames)
        if (m.code == code) return m.name;
    return "?";
}

namespace {

// Compares without regard to case. The casts keep negative char values away from std::toupper,
// which is undefined for them.
bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Each mode answers to two spellings, its directory text and its protocol name, and the first
// entry that matches either gives the code. Whether a certain rig has the mode is a separate
// question for takesMode.
std::optional<std::uint8_t> modeCode(std::string_view name) {
    for (const civ::Mode& m : civ::allModes)
        if (sameLetters(name, m.directoryText) || sameLetters(name, m.protocolName)) return m.code;
    return std::nullopt;
}

// The outer limits apply in any case. A band list narrows them further: a frequency in a gap
// between two bands is refused although it lies between lowestHz and highestHz. Both ends of each
// range are included.
bool inCoverage(const RigFacts& facts, std::uint64_t hertz) {
    if (hertz < facts.lowestHz || hertz > facts.highestHz) return false;
    if (facts.bands.empty()) return true;
    for (const civ::Band& band : facts.bands)
        if (static_cast<std::int64_t>(hertz) >= band.lowestHz &&
            static_cast<std::int64_t>(hertz) <= band.highestHz)
            return true;
    return false;
}

// A widthHz of 0 means that no width was set by hand, so the width follows from mode, filter and
// data mode. answerFilterWidth stores a width of its own, and changeMode puts the 0 back.
int widthOf(const RigFacts& facts, const Channel& channel) {
    if (channel.widthHz != 0) return channel.widthHz;
    return civ::filterWidthHz(facts.filterWidths, channel.mode, channel.filter, channel.data);
}

// The remainder is padded to three digits, since without that 7000050 Hz would read "7000.50"
// instead of "7000.050 kHz".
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
    // The lower bound matters for 0, which divides evenly by a million too and would otherwise
    // read "0 MHz"; it comes out as "0 kHz". 1500000 is no whole megahertz and reads "1500 kHz".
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

namespace {

// The meaning of the newer commands' frames; empty when the data do not fit.
std::string newerMeaning(std::uint8_t command, std::span<const std::uint8_t> data) {
    // The text depends on the bytes alone, not on the rig's facts, and the length tells a request
    // from a value. A `break` leads to the "unexpected data" text at the end; a `return` of the
    // bare command name marks a sub-command that is not interpreted.
    const std::size_t size = data.size();
    switch (command) {
        case splitCommand:
            if (size == 0) return "read split";
            if (size == 1) return "split " + onOffText(data[0]);
            break;
        case meterCommand:
            // The sub-command alone is the question. With two BCD bytes after it, high digits
            // first, it is the answer: 01 20 reads as 120.
            if (size == 1 && data[0] == sMeterSub) return "read S-meter";
            if (size == 3 && data[0] == sMeterSub) {
                const auto reading = civ::decodeBcd(data.subspan(1), civ::DigitOrder::highFirst);
                if (reading) return "S-meter " + std::to_string(*reading);
            }
            break;
        case settingsCommand:
            if (size >= 1 &&
                (data[0] == civ::sub::filterWidth || data[0] == civ::sub::ifFilterWidth)) {
                if (size == 1) return "read filter width";
                if (size == 2) return "filter width index " + hexByte(data[1]);
                break;
            }
            // Other sub-commands are named by their command only; for the data mode sub-command, a
            // wrong length is reported as unexpected data.
            if (size == 0 || data[0] != usualDataModeSub) return "command 1Ah";
            if (size == 1) return "read data mode";
            if (size == 2) return "data mode " + onOffText(data[1]);
            if (size == 3) return "data mode " + onOffText(data[1]) + " filter " + hexByte(data[2]);
            break;
        case transmitCommand:
            if (size == 0 || data[0] != transmitSub) return "command 1Ch";
            if (size == 1) return "read transmit";
            if (size == 2) return "transmit " + onOffText(data[1]);
            break;
        case vfoFrequencyCommand:
            // The first byte names the VFO, 00h the selected one and 01h the unselected one. The
            // empty case must be tested before that byte is read.
            if (size == 0 || data[0] > 0x01) break;
            if (size == 1)
                return data[0] ? "read unselected VFO frequency" : "read selected VFO frequency";
            // One byte of the data is the VFO's number, so the frequency field is one shorter than
            // the whole.
            if (isFrequencyLength(size - 1))
                return std::string(data[0] ? "unselected" : "selected") + " VFO frequency " +
                       frequencyText(data.subspan(1));
            break;
        case vfoModeCommand:
            if (size == 0 || data[0] > 0x01) break;
            if (size == 1) return data[0] ? "read unselected VFO mode" : "read selected VFO mode";
            // After the VFO's number come mode, data and filter in that order. The last two may be
            // missing, and the text then grows only as far as the bytes do.
            if (size <= 4) {
                std::string text = std::string(data[0] ? "unselected" : "selected") + " VFO mode " +
                                   modeText(data[1]);
                if (size >= 3) text += " data " + onOffText(data[2]);
                if (size == 4) text += " filter " + hexByte(data[3]);
                return text;
            }
            break;
        default:
            return "command " + hexByte(command) + "h";
    }
    return "command " + hexByte(command) + "h with unexpected data";
}

// An empty result means the data do not fit, which meaningOf turns into its "unexpected data"
// text. Without data the command is valid and leaves memory mode.
std::string selectVfoMeaning(std::span<const std::uint8_t> data) {
    if (data.empty()) return "VFO mode";
    if (data.size() != 1) return "";
    switch (data[0]) {
        case civ::sub::vfoA:
            return "select VFO A";
        case civ::sub::vfoB:
            return "select VFO B";
        case mainReceiver:
            return "select main";
        case subReceiver:
            return "select sub";
        case exchangeVfos:
            return "exchange VFOs";
        default:
            return "";
    }
}

// The channel number is BCD, so its hex digits already read as decimal: the bytes 01 05 print as
// "0105", channel 105.
std::string selectMemoryMeaning(std::span<const std::uint8_t> data) {
    if (data.empty()) return "memory mode";
    if (data.size() == 1) return "select memory " + hexByte(data[0]);
    if (data.size() == 2) return "select memory " + hexByte(data[0]) + hexByte(data[1]);
    return "";
}

std::string modeMeaning(const char* what, std::span<const std::uint8_t> data) {
    if (data.size() == 1) return what + modeText(data[0]);
    if (data.size() == 2) return what + modeText(data[0]) + " filter " + hexByte(data[1]);
    return "";
}

}  // namespace

// Describes one frame for the log without touching the model. Commands from the older set are
// worded here and the rest go to newerMeaning. A case that ends in `break` shares the "unexpected
// data" text at the end.
std::string meaningOf(const Bytes& raw) {
    const auto frame = civ::readFrame(raw);
    // The frame must fill the buffer exactly; bytes before or after it make the whole text "not a
    // frame".
    if (!frame || frame->whole.size() != raw.size()) return "not a frame";
    const std::span<const std::uint8_t> data = frame->data;
    const std::string unexpected = "command " + hexByte(frame->command) + "h with unexpected data";
    // Lets the helpers signal data that do not fit with an empty string, so that only this
    // function words the complaint.
    const auto or_unexpected = [&](std::string text) { return text.empty() ? unexpected : text; };
    switch (frame->command) {
        case civ::code(civ::Command::transferFrequency):
            if (isFrequencyLength(data.size()))
                return "transceive frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::transferMode):
            // A second byte, the filter, is accepted here but left out of the text.
            if (data.size() == 1 || data.size() == 2) return "transceive mode " + modeText(data[0]);
            break;
        case civ::code(civ::Command::readFrequency):
            if (data.empty()) return "read frequency";
            if (isFrequencyLength(data.size())) return "frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::readMode):
            if (data.empty()) return "read mode";
            return or_unexpected(modeMeaning("mode ", data));
        case civ::code(civ::Command::setFrequency):
            if (isFrequencyLength(data.size())) return "set frequency " + frequencyText(data);
            break;
        case civ::code(civ::Command::setMode):
            return or_unexpected(modeMeaning("set mode ", data));
        case civ::code(civ::Command::selectVfo):
            return or_unexpected(selectVfoMeaning(data));
        case civ::code(civ::Command::selectMemory):
            return or_unexpected(selectMemoryMeaning(data));
        case civ::code(civ::Command::memoryWrite):
            if (data.empty()) return "memory write";
            break;
        case civ::code(civ::Command::memoryToVfo):
            if (data.empty()) return "memory to VFO";
            break;
        case civ::code(civ::Command::readTransceiverId):
            if (data.size() == 1 && data[0] == civ::sub::transceiverId)
                return "read transceiver ID";
            if (data.size() == 2 && data[0] == civ::sub::transceiverId)
                return "transceiver ID " + hexByte(data[1]) + "h";
            break;
        case civ::ack:
            if (data.empty()) return "ok";
            break;
        case civ::nak:
            if (data.empty()) return "refused";
            break;
        default:
            return newerMeaning(frame->command, data);
    }
    return unexpected;
}

Bytes encodeFrame(std::uint8_t to, std::uint8_t from, std::uint8_t command,
                  std::span<const std::uint8_t> data) {
    Bytes frame;
    // Six bytes surround the data: two of preamble, both addresses, the command and the end mark.
    // An acknowledgement, which has no data, is therefore six bytes long.
    frame.reserve(6 + data.size());
    for (std::uint8_t b : {civ::preamble[0], civ::preamble[1], to, from, command})
        frame.push_back(b);
    for (std::uint8_t b : data) frame.push_back(b);
    frame.push_back(civ::endOfMessage);
    return frame;
}

// Returns a copy of the memory channel or the VFO in use, so reading never changes the rig;
// changes go through working(). The index relies on memoryChannel being in range, which the frame
// and the panel both check before they set it.
Channel RigModel::operating() const {
    if (state.memoryMode) return state.memories[static_cast<std::size_t>(state.memoryChannel)];
    return state.vfo[static_cast<std::size_t>(state.activeVfo)];
}

Channel& RigModel::working() {
    // Tuning or changing mode in memory mode leaves the channel for the VFO.
    state.memoryMode = false;
    // The VFO keeps its own settings here: the channel's contents are not copied over. Only
    // copyMemory does that.
    return state.vfo[static_cast<std::size_t>(state.activeVfo)];
}

// Asking for the selected VFO goes through working() and so ends memory mode; asking for the other
// one leaves the mode alone. That is why the reads of the selected VFO use operating() instead.
Channel& RigModel::vfoNamed(std::uint8_t which) {
    if (which == civ::sub::selectedVfo) return working();
    return state.vfo[static_cast<std::size_t>(1 - state.activeVfo)];
}

Bytes RigModel::frequencyField(std::uint64_t hertz) const {
    const auto field =
        civ::encodeFrequencyField(static_cast<std::int64_t>(hertz), facts.frequencyBytes);
    // Within the coverage every frequency fits its field; past it the field reads all nines.
    return field.value_or(Bytes(static_cast<std::size_t>(facts.frequencyBytes), 0x99));
}

// Joins the replies into one run of bytes for callers that do not need to know where each frame
// ends; receiveFrames keeps them apart.
Bytes RigModel::receive(std::span<const std::uint8_t> bytes) {
    Bytes out;
    for (const Bytes& reply : receiveFrames(bytes))
        out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

// Collects bytes in partial_, which lives on between calls, so a frame may arrive in pieces of any
// size and one call may complete several. Each complete frame is recorded, then answered if it is
// meant for this rig.
std::vector<Bytes> RigModel::receiveFrames(std::span<const std::uint8_t> bytes) {
    std::vector<Bytes> out;
    for (std::uint8_t byte : bytes) {
        // Outside a frame, everything up to the next preamble byte is skipped as noise.
        if (partial_.empty() && byte != civ::preamble[0]) continue;
        // A single preamble byte followed by something else was no start of a frame, so the search
        // begins again.
        if (partial_.size() == 1 && byte != civ::preamble[0]) {
            partial_.clear();
            continue;
        }
        // A preamble byte where an address should be restarts the frame.
        if (partial_.size() == 2 && byte == civ::preamble[0]) continue;
        // No address, command or BCD datum is FEh, so one inside a frame begins the next frame
        // and the cut-off one is dropped.
        if (partial_.size() > 2 && byte == civ::preamble[0]) {
            // One preamble byte is kept, since the byte just read is the first of the new frame;
            // the second must still follow.
            partial_.assign(1, civ::preamble[0]);
            continue;
        }
        partial_.push_back(byte);
        if (byte != civ::endOfMessage) {
            // Bounds the buffer when an end mark never comes: if the 33rd byte is not the end
            // mark, the collected bytes are dropped and the search for a preamble begins again.
            if (partial_.size() > 32) partial_.clear();
            continue;
        }
        Bytes raw;
        // The swap empties partial_ before the bytes are judged, so a malformed frame cannot spill
        // into the next one.
        raw.swap(partial_);
        const auto read = civ::readFrame(raw);
        if (!read) continue;
        Frame frame{read->to, read->from, read->command,
                    Bytes(read->data.begin(), read->data.end())};
        // Recorded before the checks for silence and address, so the record also holds frames the
        // rig ignores, such as those for other addresses.
        received_.push_back(frame);
        // A silent rig does not carry out the command either, because answer(), which changes the
        // state, is skipped along with the reply.
        if (options.silent) continue;
        // Read transceiver ID may go to everyone; nothing else addressed to 00h is answered.
        const bool askedEveryone = frame.to == broadcastAddress &&
                                   frame.command == civ::code(civ::Command::readTransceiverId);
        if (frame.to != facts.address && !askedEveryone) continue;
        Bytes reply = answer(frame);
        // An empty reply means there is nothing to send, for example when acknowledgements are
        // off. It must not reach damaged(), whose corrupt case needs at least two bytes.
        if (!reply.empty()) out.push_back(damaged(std::move(reply)));
    }
    return out;
}

// The sender of the request becomes the addressee, and the rig's own address is always the source,
// even when the request was sent to everyone.
Bytes RigModel::reply(const Frame& frame, std::uint8_t command,
                      std::span<const std::uint8_t> data) const {
    return encodeFrame(frame.from, facts.address, command, data);
}

// Both the option and the rig's own facts must allow acknowledgements; otherwise the result is
// empty and nothing is sent. Replies that carry data do not pass through here and are sent all the
// same.
Bytes RigModel::acknowledge(const Frame& frame, bool accepted) const {
    if (!options.acknowledge || !facts.acknowledges) return {};
    return reply(frame, accepted ? civ::ack : civ::nak, {});
}

// Carries out one frame and returns the reply, possibly empty. Reads answer with data; sets answer
// with an acknowledgement. Unknown commands and commands the rig lacks are refused the same way,
// so a client sees no difference.
Bytes RigModel::answer(const Frame& frame) {
    const Bytes& data = frame.data;
    const civ::RigCommands& has = facts.commands;
    switch (frame.command) {
        case civ::code(civ::Command::readFrequency): {
            if (!data.empty()) return acknowledge(frame, false);
            const Channel now = operating();
            // Only in memory mode can the channel in use be blank. The newer rigs then send one
            // byte in place of the frequency field, so this reply is shorter than usual.
            if (state.memoryMode && !now.stored && facts.blankReadsFF)
                return reply(frame, frame.command, std::array<std::uint8_t, 1>{blankChannel});
            return reply(frame, frame.command, frequencyField(now.frequencyHz));
        }
        case civ::code(civ::Command::readMode):
            if (!data.empty()) return acknowledge(frame, false);
            return reply(frame, frame.command, modeData(operating()));
        case civ::code(civ::Command::setFrequency): {
            const auto hertz = civ::decodeFrequencyField(data, facts.frequencyBytes);
            if (!hertz || !inCoverage(facts, static_cast<std::uint64_t>(*hertz)))
                return acknowledge(frame, false);
            // The cast cannot cut anything off, because the coverage check has held the value to
            // at most highestHz, itself 32 bits wide. Tuning by frame also ends memory mode,
            // through working().
            working().frequencyHz = atResolution(static_cast<std::uint32_t>(*hertz));
            return acknowledge(frame, true);
        }
        case civ::code(civ::Command::setMode):
            return answerSetMode(frame);
        case civ::code(civ::Command::selectVfo):
            return answerSelectVfo(frame);
        case civ::code(civ::Command::selectMemory):
            return answerSelectMemory(frame);
        case civ::code(civ::Command::memoryWrite):
        case civ::code(civ::Command::memoryToVfo):
            // The emptiness test comes first, so a frame with stray data is refused before
            // anything is copied.
            return acknowledge(frame, data.empty() && copyMemory(frame.command));
        case civ::code(civ::Command::readTransceiverId):
            return answerTransceiverId(frame);
        case splitCommand:
            // The switch has no sub-command, so the prefix length is 0 and the first data byte is
            // already the new value.
            return answerSwitch(frame, has.split, state.split, 0);
        // Here the sub-command is a prefix of one byte. It is checked in the `has` argument, so
        // answerSwitch itself needs no knowledge of it.
        case transmitCommand:
            return answerSwitch(frame, has.transmit && !data.empty() && data[0] == transmitSub,
                                state.transmitting, 1);
        case meterCommand:
            return answerSMeter(frame);
        case settingsCommand:
            return answerVarious(frame);
        case vfoFrequencyCommand:
            return answerVfoFrequency(frame);
        case vfoModeCommand:
            return answerVfoMode(frame);
        default:
            return acknowledge(frame, false);
    }
}

// Copies the whole channel between the active VFO and the current memory channel, in the direction
// the command gives. A false result becomes a refusal in answer().
bool RigModel::copyMemory(std::uint8_t command) {
    // Takes the VFO directly and not through working(), which would end memory mode even for a
    // memory write or for a copy that is refused.
    Channel& vfo = state.vfo[static_cast<std::size_t>(state.activeVfo)];
    Channel& memory = state.memories[static_cast<std::size_t>(state.memoryChannel)];
    if (command == civ::code(civ::Command::memoryWrite)) {
        memory = vfo;
        memory.stored = true;
        return true;
    }
    // Memory to VFO: a blank channel has nothing to give.
    if (!memory.stored) return false;
    // The rig now works on the VFO that holds the copy, so memory mode ends with it.
    vfo = memory;
    state.memoryMode = false;
    return true;
}

Bytes RigModel::answerTransceiverId(const Frame& frame) {
    const Bytes& data = frame.data;
    // A request sent to everyone that cannot be answered gets no reply at all; a refusal goes only
    // to a request addressed to this rig.
    if (!facts.transceiverId || data.size() != 1 || data[0] != civ::sub::transceiverId)
        return frame.to == broadcastAddress ? Bytes{} : acknowledge(frame, false);
    const std::array<std::uint8_t, 2> id{civ::sub::transceiverId, facts.id};
    return reply(frame, frame.command, id);
}

Bytes RigModel::answerSetMode(const Frame& frame) {
    const Bytes& data = frame.data;
    // Newer rigs take the mode with or without a filter byte (FIL1 to FIL3).
    if (data.size() == 2 && !facts.filterByte) return acknowledge(frame, false);
    // A missing filter byte stays nullopt, which tells changeMode to keep the channel's filter.
    const std::optional<std::uint8_t> filter =
        data.size() == 2 ? std::optional<std::uint8_t>(data[1]) : std::nullopt;
    if (data.empty() || data.size() > 2) return acknowledge(frame, false);
    return acknowledge(frame, changeMode(working(), {data[0], std::nullopt, filter}));
}

// Applies mode, data and filter as one change, where a missing part means "keep". All checks come
// before the first assignment, so a refused change leaves the channel's settings as they were.
bool RigModel::changeMode(Channel& channel, const ModeChange& change) const {
    const std::uint8_t mode = change.mode.value_or(channel.mode);
    if (!takesMode(facts, mode)) return false;
    if (change.filter && (*change.filter < facts.lowestFilter || *change.filter > 0x03))
        return false;
    if (change.data && *change.data > 0x01) return false;
    // Data mode that was asked for is taken as asked, and refused below if it does not suit the
    // mode. Data mode that is merely carried over is dropped: from USB with data to mode 03h the
    // result is data off, not a refusal.
    const bool data = change.data ? *change.data == 0x01 : channel.data && takesData(mode);
    if (data && (!facts.commands.dataMode || !takesData(mode))) return false;
    // A new mode or filter brings its own width.
    if (mode != channel.mode || data != channel.data || change.filter) channel.widthHz = 0;
    // The old mode and data are overwritten only now, because the width test above compares
    // against them.
    channel.mode = mode;
    channel.data = data;
    if (change.filter) channel.filter = *change.filter;
    return true;
}

Bytes RigModel::answerSelectVfo(const Frame& frame) {
    const Bytes& data = frame.data;
    if (data.size() > 1) return acknowledge(frame, false);
    // The 0xFF only fills the variable: the first branch catches empty data before `which` is
    // compared with any code.
    const std::uint8_t which = data.empty() ? 0xFF : data[0];
    const bool mainSub = facts.commands.mainSub;
    if (data.empty()) {
        // VFO mode: the VFO in use stays.
    } else if (which <= civ::sub::vfoB && facts.vfoAB) {
        // The codes for VFO A and B serve directly as the index into state.vfo.
        state.activeVfo = which;
    } else if (mainSub && (which == mainReceiver || which == subReceiver)) {
        // Main and sub are VFO A and B, unless each receiver has its own pair.
        if (facts.vfosPerReceiver)
            selectReceiver(which & 0x01);
        else
            state.activeVfo = which & 0x01;
    } else if (which == exchangeVfos && facts.commands.exchange) {
        // The contents trade places while activeVfo stays, so the rig is then working with what
        // the other VFO held.
        std::swap(state.vfo[0], state.vfo[1]);
    } else {
        return acknowledge(frame, false);
    }
    // Every accepted form ends memory mode. The refusal returns earlier and leaves it as it was.
    state.memoryMode = false;
    return acknowledge(frame, true);
}

Bytes RigModel::answerSelectMemory(const Frame& frame) {
    const Bytes& data = frame.data;
    // Without data the command switches to memory mode, on whichever channel was chosen last.
    if (data.empty()) {
        state.memoryMode = true;
        return acknowledge(frame, true);
    }
    // A rig that numbers its channels in four digits takes two bytes, and one as well.
    const std::size_t most = facts.commands.memoryDigits == 4 ? 2 : 1;
    // Four digits come high byte first: 01 05 is channel 105. A rig with the shorter numbering
    // refuses two bytes. Channel 0 and numbers above memoryChannels are refused too, which keeps
    // the index into state.memories in range.
    const auto channel =
        data.size() <= most ? civ::decodeBcd(data, civ::DigitOrder::highFirst) : std::nullopt;
    if (!channel || *channel < 1 || *channel > facts.memoryChannels)
        return acknowledge(frame, false);
    // Only the number changes. A rig on a VFO stays there until the command comes without data,
    // unlike the panel's selectMemory, which enters memory mode at once.
    state.memoryChannel = static_cast<int>(*channel);
    return acknowledge(frame, true);
}

// A read with just the `prefix` bytes of sub-command, or a set with one more byte, 00h or 01h.
Bytes RigModel::answerSwitch(const Frame& frame, bool has, bool& value, std::size_t prefix) {
    const Bytes& data = frame.data;
    if (!has || data.size() < prefix || data.size() > prefix + 1) return acknowledge(frame, false);
    // A read returns the prefix bytes as they came, followed by the state: with a prefix of one
    // byte the reply holds two, with none it holds one.
    if (data.size() == prefix) {
        Bytes answer(data.begin(), data.end());
        answer.push_back(value ? 0x01 : 0x00);
        return reply(frame, frame.command, answer);
    }
    if (data[prefix] > 0x01) return acknowledge(frame, false);
    value = data[prefix] == 0x01;
    return acknowledge(frame, true);
}

// The reading can only be asked for, not set, by frame; setSMeter is the way to change it.
Bytes RigModel::answerSMeter(const Frame& frame) {
    const Bytes& data = frame.data;
    if (!facts.commands.sMeter || data.size() != 1 || data[0] != sMeterSub)
        return acknowledge(frame, false);
    Bytes answer{sMeterSub};
    // Two BCD bytes, high digits first: a reading of 120 goes out as 01 20, and 255 as 02 55.
    const auto reading = civ::encodeBcd(state.sMeter, 2, civ::DigitOrder::highFirst);
    if (reading) answer.insert(answer.end(), reading->begin(), reading->end());
    return reply(frame, frame.command, answer);
}

// Keeps the receiver in use in state.vfo and state.activeVfo by swapping the pair with the one set
// aside in otherReceiver. The rest of the model can then work on `state` without asking which
// receiver is chosen.
void RigModel::selectReceiver(int receiver) {
    // Without this test, choosing the receiver already in use would swap in the other one's VFOs.
    if (receiver == state.receiver) return;
    std::swap(state.vfo, state.otherReceiver.vfo);
    std::swap(state.activeVfo, state.otherReceiver.activeVfo);
    state.receiver = receiver;
}

// One command carries several settings, told apart by the first data byte. Whatever is not the
// filter width goes to answerDataMode, which also refuses empty data.
Bytes RigModel::answerVarious(const Frame& frame) {
    const Bytes& data = frame.data;
    if (facts.filterWidths != nullptr && !data.empty() && data[0] == facts.filterWidthSub)
        return answerFilterWidth(frame);
    return answerDataMode(frame);
}

// 1A 03: the width of the filter in use as an index 00 to 49, read or set.
Bytes RigModel::answerFilterWidth(const Frame& frame) {
    // The caller has checked that the first byte is there, which the subspan(1) below depends on.
    const Bytes& data = frame.data;
    if (data.size() > 2) return acknowledge(frame, false);
    if (data.size() == 1) {
        // The read works on a copy from operating(), so it reports a memory channel's width
        // without leaving memory mode.
        const Channel now = operating();
        const auto index = civ::filterWidthIndex(now.mode, widthOf(facts, now));
        // A width that has no index for this mode gives no field, and the read is then refused.
        const auto field =
            index ? civ::encodeBcd(*index, 1, civ::DigitOrder::highFirst) : std::nullopt;
        if (!field) return acknowledge(frame, false);
        Bytes answer{data[0]};
        answer.insert(answer.end(), field->begin(), field->end());
        return reply(frame, frame.command, answer);
    }
    const auto index = civ::decodeBcd(std::span(data).subspan(1), civ::DigitOrder::highFirst);
    Channel& channel = working();
    // The same index can stand for different widths in different modes, so it is looked up with
    // the mode of the channel being set.
    const auto width =
        index ? civ::filterWidthOfIndex(channel.mode, static_cast<int>(*index)) : std::nullopt;
    if (!width) return acknowledge(frame, false);
    // A stored width takes precedence in widthOf until changeMode clears it.
    channel.widthHz = *width;
    return acknowledge(frame, true);
}

Bytes RigModel::answerDataMode(const Frame& frame) {
    const civ::RigCommands& has = facts.commands;
    const Bytes& data = frame.data;
    // The sub-command, on/off, and the filter where the rig's data mode carries one.
    const std::size_t most = has.dataModeFilter ? 3 : 2;
    // The sub-command comes from the rig's own facts here, whereas the log assumes the usual one.
    if (!has.dataMode || data.empty() || data[0] != has.dataModeSub || data.size() > most)
        return acknowledge(frame, false);
    if (data.size() == 1) {
        const Channel now = operating();
        Bytes answer{has.dataModeSub, std::uint8_t(now.data ? 0x01 : 0x00)};
        // With data off the filter byte reads 00h, whatever filter the channel has; a set uses the
        // same pairing.
        if (has.dataModeFilter) answer.push_back(now.data ? now.filter : 0x00);
        return reply(frame, frame.command, answer);
    }
    // Data off comes with filter 00h, or none.
    const bool plainOff = data[1] == 0x00 && (data.size() == 2 || data[2] == 0x00);
    // Starts without a filter, so data on in the two-byte form keeps the channel's filter.
    ModeChange change{std::nullopt, data[1], std::nullopt};
    // The 00h that comes with data off is not passed on, as changeMode would take it for a filter
    // number and check it against the rig's lowest one.
    if (data.size() == 3 && !plainOff) change.filter = data[2];
    // Data off together with a real filter, such as 00 02, is refused.
    if (data[1] == 0x00 && !plainOff) return acknowledge(frame, false);
    return acknowledge(frame, changeMode(working(), change));
}

Bytes RigModel::answerVfoFrequency(const Frame& frame) {
    const Bytes& data = frame.data;
    if (!facts.commands.selectedVfo || data.empty() || data[0] > 0x01)
        return acknowledge(frame, false);
    if (data.size() == 1) {
        // The selected VFO is read through operating(), so in memory mode this reports the
        // channel, and the mode is kept.
        const Channel channel = data[0] == 0x00 ? operating() : vfoNamed(0x01);
        Bytes answer{data[0]};
        const Bytes field = frequencyField(channel.frequencyHz);
        answer.insert(answer.end(), field.begin(), field.end());
        return reply(frame, frame.command, answer);
    }
    const auto hertz = civ::decodeFrequencyField(std::span(data).subspan(1), facts.frequencyBytes);
    if (!hertz || !inCoverage(facts, static_cast<std::uint64_t>(*hertz)))
        return acknowledge(frame, false);
    // A set of the selected VFO leaves memory mode, while a set of the unselected one does not.
    // Either way the frequency is rounded down to the rig's step.
    vfoNamed(data[0]).frequencyHz = atResolution(static_cast<std::uint32_t>(*hertz));
    return acknowledge(frame, true);
}

Bytes RigModel::answerVfoMode(const Frame& frame) {
    const Bytes& data = frame.data;
    if (!facts.commands.selectedVfo || data.empty() || data[0] > 0x01 || data.size() > 4)
        return acknowledge(frame, false);
    if (data.size() == 1) {
        const Channel channel = data[0] == 0x00 ? operating() : vfoNamed(0x01);
        // The read reply always has all four bytes, although a set may leave out the last two.
        const std::array<std::uint8_t, 4> answer{
            data[0], channel.mode, std::uint8_t(channel.data ? 0x01 : 0x00), channel.filter};
        return reply(frame, frame.command, answer);
    }
    // Data and filter stay nullopt unless their bytes came, so a short frame keeps the filter, and
    // keeps data mode where the new mode allows it.
    ModeChange change{data[1], std::nullopt, std::nullopt};
    if (data.size() >= 3) change.data = data[2];
    if (data.size() == 4) change.filter = data[3];
    return acknowledge(frame, changeMode(vfoNamed(data[0]), change));
}

// The length depends on the rig: two bytes where modes travel with a filter, otherwise one. Both
// the read reply and the transceive frames use it.
Bytes RigModel::modeData(const Channel& channel) const {
    if (facts.filterByte) return {channel.mode, channel.filter};
    return {channel.mode};
}

// Spoils a finished reply as the options ask, to let a client meet bad frames. The command has
// already taken effect by then; only the answer suffers.
Bytes RigModel::damaged(Bytes reply) {
    switch (options.damage) {
        case Damage::none:
            return reply;
        // The index runs from 1 to the last byte, so the first is left alone. For six-byte replies
        // a counter starting at 0 gives 1, 2, 3, 4, 5 and then 1 again.
        case Damage::corrupt:
            // Garble one byte of the frame, a different one each time.
            reply[(damageCounter_++ % (reply.size() - 1)) + 1] ^= 0x5A;
            return reply;
        case Damage::cutShort:
            // Dropping three bytes always takes the end mark with them: a six-byte acknowledgement
            // shrinks to its preamble and one address.
            reply.resize(reply.size() > 4 ? reply.size() - 3 : 1);
            return reply;
    }
    return reply;
}

// Reads and clears the flag in one step, so one line error is reported once.
bool RigModel::takeLineError() {
    const bool pending = lineErrorPending_;
    lineErrorPending_ = false;
    return pending;
}

Bytes RigModel::announceOperating() const {
    // A silent rig is one that does not talk at all, on its own initiative neither.
    if (!options.transceive || options.silent) return {};
    const Channel now = operating();
    // Frequency first, then mode, as two frames back to back in one buffer. Both go to the
    // broadcast address, since no one asked for them.
    Bytes frames =
        encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferFrequency),
                    frequencyField(now.frequencyHz));
    const Bytes mode = encodeFrame(broadcastAddress, facts.address,
                                   civ::code(civ::Command::transferMode), modeData(now));
    frames.insert(frames.end(), mode.begin(), mode.end());
    return frames;
}

// Only the frequency can have changed, so one frame is enough, unlike a change of VFO or channel,
// which announces the mode too.
Bytes RigModel::turnDial(std::uint32_t hertz) {
    if (!inCoverage(facts, hertz)) return {};
    // Turning the dial in memory mode leaves the channel and tunes the active VFO.
    working().frequencyHz = hertz;
    if (!options.transceive || options.silent) return {};
    return encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferFrequency),
                       frequencyField(hertz));
}

// Sends only the mode frame, and returns nothing if the rig lacks the mode or does not announce
// changes.
Bytes RigModel::pressMode(std::uint8_t code) {
    if (!takesMode(facts, code)) return {};
    Channel& channel = working();
    channel.mode = code;
    if (!options.transceive || options.silent) return {};
    return encodeFrame(broadcastAddress, facts.address, civ::code(civ::Command::transferMode),
                       modeData(channel));
}

// Frequency and mode can both differ on the other VFO, so the full announcement is sent. A number
// other than 0 or 1 changes nothing, which protects the index into state.vfo.
Bytes RigModel::selectVfo(int vfo) {
    if (vfo < 0 || vfo > 1) return {};
    state.activeVfo = vfo;
    state.memoryMode = false;
    return announceOperating();
}

Bytes RigModel::selectMemory(int channel) {
    // Must come before the assignment, because operating() uses memoryChannel as an index without
    // checking it.
    if (channel < 1 || channel > facts.memoryChannels) return {};
    state.memoryChannel = channel;
    state.memoryMode = true;
    return announceOperating();
}

std::uint32_t RigModel::atResolution(std::uint32_t hertz) const {
    // The lower limit of 1 prevents a division by zero for a rig whose resolution is given as 0.
    const auto step = static_cast<std::uint32_t>(std::max(1, facts.resolutionHz));
    // Rounds down, not to the nearest step: with 10 Hz steps 14255008 becomes 14255000.
    return hertz - hertz % step;
}

void RigModel::setSMeter(int reading) {
    // Holding the reading to 255 also means that it always fits the two BCD bytes of answerSMeter.
    state.sMeter = std::clamp(reading, 0, 255);
}

}  // namespace sim
