// The status poll and its two reply handlers.
#include "link/status_poll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "civ/bcd.h"
#include "civ/frame.h"
#include "console/console.h"
#include "console/failure.h"
#include "link/encodings.h"
#include "link/exchange.h"
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"

namespace riglink {
namespace {

// The answer to the last question was lost in a collision on the bus (the rig's jammer came in
// its place): the question goes once more.
bool collided = false;

// The first rig's readings take bytes by position; a longer profile's take whole frames only.
bool readByPosition() {
    return records::rigProfile().frequencyBytes <= 4;
}

// Where the data after the header begins: right after the header, or at the fifth byte.
std::size_t dataStart(std::span<const std::uint8_t> received,
                      std::span<const std::uint8_t> header) {
    auto found = std::search(received.begin(), received.end(), header.begin(), header.end());
    if (found == received.end()) return 4;
    return static_cast<std::size_t>(found - received.begin()) + header.size();
}

// The data of the rig's whole answer to `command`.
std::optional<std::span<const std::uint8_t>> answerData(std::span<const std::uint8_t> received,
                                                        civ::Command command) {
    const civ::RigProfile& profile = records::rigProfile();
    const auto frame =
        civ::findFrame(received, profile.rigAddress, profile.controllerAddress, civ::code(command));
    if (!frame) return std::nullopt;
    return frame->data;
}

// The strict reading of a mode: a whole answer from the rig to us.
std::optional<records::RigMode> modeAnswer(std::span<const std::uint8_t> received) {
    const auto data = answerData(received, civ::Command::readMode);
    // The mode, and on newer rigs a filter byte after it.
    if (!data || data->empty() || data->size() > 2 ||
        !civ::reportsMode(records::rigProfile(), (*data)[0]))
        return std::nullopt;
    return records::RigMode{(*data)[0], data->size() > 1 ? (*data)[1] : std::uint8_t{0}, false};
}

// One question of the poll through the exchange engine, its handler reading the answer. Over
// the network a question that heard nothing at all, not even an echo, is no value: the link
// stopped forwarding, and the last answer is not shown as if the rig had confirmed it.
bool ask(civ::Command command, ReceiveHandler handler) {
    return transact({command, {}, {}, Await::question, handler}).outcome == Outcome::done ||
           !overNetwork();
}

// A collision costs one repeat of the question, never a value read from the noise.
bool askRepeatingOnce(civ::Command command, ReceiveHandler handler) {
    collided = false;
    const bool heard = ask(command, handler);
    if (!collided) return heard;
    collided = false;
    return ask(command, handler);
}

void askFrequencyAndMode() {
    openControllerPort();
    if (!askRepeatingOnce(civ::Command::readFrequency, onFrequencyReply))
        heardFrequency(std::nullopt);
    if (!askRepeatingOnce(civ::Command::readMode, onModeReply)) heardMode(std::nullopt);
}

// The two handlers differ only in the text they fill and what they read: with nothing waiting
// the text is emptied; with only broadcasts the handler waits on; an answer is taken. True when
// an answer was read.
template <class Take>
bool readReply(std::string& text, civ::Command command, Take take) {
    QuestionReply reply = takeQuestionReply(command);
    if (reply.heard == Heard::nothing) text.clear();
    if (reply.heard != Heard::answer) return false;
    const Bytes& received = reply.received;
    if (std::find(received.begin(), received.end(), civ::jammer) != received.end() &&
        !answerData(received, command)) {
        // The text stays as it was until the question's repeat is answered.
        collided = true;
        return false;
    }
    take(reply.received);
    return true;
}

}  // namespace

void requestStatus() {
    if (records::statusLine().statusDisabled) return;
    if (reports().pollStarted) reports().pollStarted();
    askFrequencyAndMode();
}

void requestStatusQuietly() {
    if (records::statusLine().statusDisabled) return;
    askFrequencyAndMode();
}

void onFrequencyReply() {
    readReply(records::statusLine().vfoText, civ::Command::readFrequency,
              [](auto received) { heardFrequency(readFrequencyReply(received)); });
}

void onModeReply() {
    const bool read =
        readReply(records::statusLine().modeText, civ::Command::readMode, [](auto received) {
            auto mode = readModeReply(received);
            // 04h says nothing of a data mode: what is known of it stays with its mode.
            const auto& known = records::rigState().current.mode;
            if (mode && known && known->code == mode->code) mode->data = known->data;
            heardMode(mode);
        });
    if (read && reports().statusChanged) reports().statusChanged();
}

bool readFrequencyNow() {
    if (records::statusLine().statusDisabled) return false;
    openControllerPort();
    const Reply reply = ask(civ::Command::readFrequency);
    // Silence is no usable value either, as the poll shows it.
    const auto hertz = reply.outcome == Outcome::done ? frequencyOfData(reply.data) : std::nullopt;
    heardFrequency(hertz);
    return hertz.has_value();
}

bool readModeNow() {
    if (records::statusLine().statusDisabled) return false;
    openControllerPort();
    const auto mode = readVfoMode(VfoSide::selected);
    if (!mode) heardMode(std::nullopt);
    return mode.has_value();
}

bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames) {
    const bool changed = applyBroadcastFrames(frames);
    if (changed && reports().statusChanged) reports().statusChanged();
    return changed;
}

std::optional<std::int64_t> frequencyOfData(std::span<const std::uint8_t> data) {
    const int bytes = records::rigProfile().frequencyBytes;
    if (!readByPosition()) {
        const auto hertz = civ::decodeFrequencyField(data, bytes);
        if (!hertz || *hertz == 0) return std::nullopt;
        return hertz;
    }
    // The digits as hexadecimal text, read back as a decimal number: bytes that are no digits
    // end the number where they stand, as the first rig's controller read them.
    std::string digits;
    for (std::size_t i = std::min(data.size(), static_cast<std::size_t>(bytes)); i > 0; --i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", data[i - 1]);
        digits += hex;
    }
    const double value = console::textValue(digits);
    // Single precision holds the first rig's number: past it, or past whole hertz, no usable
    // value either.
    if (value <= 0 || !std::isfinite(static_cast<float>(value)) || value >= 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> readFrequencyReply(std::span<const std::uint8_t> received) {
    if (!readByPosition()) {
        const auto data = answerData(received, civ::Command::readFrequency);
        return data ? frequencyOfData(*data) : std::nullopt;
    }
    const std::size_t start =
        dataStart(received, civ::replyHeader(records::rigProfile(), civ::Command::readFrequency));
    return frequencyOfData(received.subspan(std::min(start, received.size())));
}

std::optional<records::RigMode> readModeReply(std::span<const std::uint8_t> received) {
    const auto whole = modeAnswer(received);
    if (!readByPosition()) return whole;
    const std::size_t at =
        dataStart(received, civ::replyHeader(records::rigProfile(), civ::Command::readMode));
    if (at >= received.size() || received[at] >= civ::modeTable.size()) return std::nullopt;
    // The byte in the mode's place is the mode; a whole answer's filter byte comes with it.
    if (whole && whole->code == received[at]) return whole;
    return records::RigMode{received[at]};
}

std::string parseFrequencyReply(std::span<const std::uint8_t> received) {
    const auto hertz = readFrequencyReply(received);
    return hertz ? frequencyText(*hertz) : noneText;
}

std::string parseModeReply(std::span<const std::uint8_t> received) {
    const auto mode = readModeReply(received);
    return mode ? modeText(mode->code) : noneText;
}

}  // namespace riglink
