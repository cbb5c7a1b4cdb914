// The speed and address scan: questions built from the table of rigs, answers read as frames
// from a rig to the controller, and the RIGDX.INI lines for what answered.
#include "doctor/rig_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "civ/bcd.h"
#include "civ/rig_profiles.h"

namespace doctor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The scan signs its questions with this address and takes only frames sent back to it. That drops
// the echo of a question, whose destination is the rig asked or everyone.
constexpr std::uint8_t controller = civ::newerControllerAddress;
constexpr std::uint8_t everyone = civ::broadcastAddress;
constexpr std::uint8_t readFrequency = civ::code(civ::Command::readFrequency);
constexpr std::uint8_t readTransceiverId = civ::code(civ::Command::readTransceiverId);
constexpr std::array<std::uint8_t, 1> idSubcommand{civ::sub::transceiverId};

// The members stand in wire order, and framesIn fills them by position, so their order must not
// change. The data leaves out the end byte.
struct Frame {
    std::uint8_t to = 0, from = 0, command = 0;
    Bytes data;
};

// Every complete frame in the bytes; noise, echoes of our own and cut frames among them.
std::vector<Frame> framesIn(const Bytes& bytes) {
    std::vector<Frame> frames;
    std::size_t i = 0;
    while (i + 1 < bytes.size()) {
        if (bytes[i] != civ::preamble[0] || bytes[i + 1] != civ::preamble[1]) {
            ++i;
            continue;
        }
        // Extra preamble bytes ahead of the destination are skipped, or one would be read as an
        // address.
        std::size_t start = i + 2;
        while (start < bytes.size() && bytes[start] == civ::preamble[0]) ++start;
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(),
                                   civ::endOfMessage);
        // With no end byte from here on, no later frame can be complete either.
        if (end == bytes.end()) break;
        const std::size_t stop = static_cast<std::size_t>(end - bytes.begin());
        // Destination, sender and command are the least a frame holds. The check also keeps start
        // + 3 from passing the end; exactly three bytes give a frame with empty data.
        if (stop - start >= 3 && std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), end,
                                           civ::preamble[0]) == end)
            frames.push_back({bytes[start], bytes[start + 1], bytes[start + 2],
                              Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start + 3), end)});
        i = stop + 1;
    }
    return frames;
}

// A question from the scan's controller address to `to`.
Bytes question(std::uint8_t to, civ::Command command, std::span<const std::uint8_t> data = {}) {
    // The frame builder takes its addresses from a profile, so a copy carries the two wanted here.
    civ::RigProfile asked = civ::firstRig;
    asked.rigAddress = to;
    asked.controllerAddress = controller;
    return civ::frame(asked, command, data);
}

// Asks `address` for its frequency; true when it answered (a refusal is an answer too).
bool askFrequency(ScanLine& line, int baud, std::uint8_t address, ScanFind& find) {
    const Bytes heard =
        line.ask(question(address, civ::Command::readFrequency), answerWindowSeconds(baud));
    for (const Frame& f : framesIn(heard)) {
        if (f.to != controller || f.from != address) continue;
        const auto hertz = civ::decodeBcd(f.data, civ::DigitOrder::lowFirst);
        // The lowest pair comes first: 00 00 25 14 is 14250000 Hz, kept as "14250" with a length
        // of 4.
        if (f.command == readFrequency && (f.data.size() == 4 || f.data.size() == 5) && hertz) {
            find.frequencyBytes = static_cast<int>(f.data.size());
            find.frequencyKHz = civ::kilohertzOfHertz(*hertz);
            return true;
        }
        // These still prove that a rig is there, but the frequency fields keep their defaults, and
        // optionsLinesFor then writes no frequency_bytes line.
        if (f.command == civ::nak || f.command == civ::ack || f.command == readFrequency)
            return true;
    }
    // Nothing in `find` has been touched, so the caller can pass the same one on to the next
    // address.
    return false;
}

std::string hexText(std::uint8_t value) {
    char text[4];
    std::snprintf(text, std::size(text), "%02X", value);
    return text;
}

// The first row wins where several share an address; null when none has it.
const civ::RigProfile* rowWithAddress(std::uint8_t address) {
    for (const civ::RigProfile& p : civ::rigProfiles)
        if (p.rigAddress == address) return &p;
    return nullptr;
}

}  // namespace

std::vector<int> scanSpeeds() {
    return {19200, 115200, 9600, 1200, 4800, 38400, 57600, 2400, 600, 300};
}

// Ten bits go on the line for each byte: 24 bytes take 0.025 s at 9600 baud and 0.8 s at 300, so
// the windows are 0.125 s and 0.9 s. The speed must be above zero.
double answerWindowSeconds(int baud) {
    // An echo and an answer of up to 12 bytes each, and what a slow rig takes to begin.
    return 0.1 + 24 * 10.0 / baud;
}

std::optional<ScanFind> scanForRig(ScanLine& line, void (*progress)(const std::string&)) {
    // Rigs that share an address are asked once per speed, in table order.
    std::vector<std::uint8_t> addresses;
    for (const civ::RigProfile& p : civ::rigProfiles)
        if (std::find(addresses.begin(), addresses.end(), p.rigAddress) == addresses.end())
            addresses.push_back(p.rigAddress);

    for (int baud : scanSpeeds()) {
        if (!line.setSpeed(baud)) {
            if (progress) progress(std::to_string(baud) + " baud: the line cannot take it");
            continue;
        }
        if (progress) progress(std::to_string(baud) + " baud: asking");
        ScanFind find;
        find.baud = baud;
        // Newer rigs answer "read transceiver ID" sent to everyone, from their own address.
        const Bytes heard =
            line.ask(question(everyone, civ::Command::readTransceiverId, idSubcommand),
                     answerWindowSeconds(baud));
        for (const Frame& f : framesIn(heard)) {
            // The data must be the sub-command and one ID byte. The sender becomes the rig's
            // address, so neither the broadcast address nor our own will do.
            if (f.to != controller || f.command != readTransceiverId || f.data.size() != 2 ||
                f.data[0] != civ::sub::transceiverId || f.from == everyone || f.from == controller)
                continue;
            find.address = f.from;
            find.id = f.data[1];
            break;
        }
        if (find.id) {
            // The result is not needed: the ID has already proved the rig, and this only adds the
            // frequency when it comes.
            askFrequency(line, baud, find.address, find);
        } else {
            // The search itself asks the line, one window per silent address, and stops at the
            // first answer, which has filled `find`.
            const auto answering = std::find_if(addresses.begin(), addresses.end(), [&](auto a) {
                return askFrequency(line, baud, a, find);
            });
            if (answering == addresses.end()) continue;
            find.address = *answering;
        }
        // The ID goes first because it still names a rig that was moved to another address;
        // optionsLinesFor then writes that address out.
        const civ::RigProfile* row = rowWithAddress(find.id ? *find.id : find.address);
        if (row) find.rigName = row->name;
        return find;
    }
    return std::nullopt;
}

std::vector<std::string> optionsLinesFor(const ScanFind& find) {
    std::vector<std::string> lines;
    const civ::RigProfile* row = find.rigName.empty() ? nullptr : civ::findRigProfile(find.rigName);
    if (row) {
        lines.push_back("rig = " + find.rigName);
    } else {
        lines.push_back("# a rig the table does not know: set memories and coverage_khz by hand");
    }
    // Without a row there are no defaults to lean on, so address and speed are both written.
    if (!row || row->rigAddress != find.address)
        lines.push_back("rig_address = " + hexText(find.address));
    if (!row || row->baud != find.baud) lines.push_back("speed = " + std::to_string(find.baud));
    // Zero means no length was learned, so it must not be written as a setting.
    if (find.frequencyBytes != 0 && (!row || row->frequencyBytes != find.frequencyBytes))
        lines.push_back("frequency_bytes = " + std::to_string(find.frequencyBytes));
    return lines;
}

}  // namespace doctor
