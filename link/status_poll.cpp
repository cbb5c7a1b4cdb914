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
#include "link/rig_commands.h"
#include "link/rig_link.h"
#include "link/rig_status.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"

namespace riglink {
namespace {

constexpr double questionPauseSeconds = 0.1;

// The answer to the last question was lost in a collision on the bus (the rig's jammer came in
// its place): the question goes once more.
bool collided = false;

int controllerPortNumber() {
    return records::portNumberOf(records::settings().controllerPort);
}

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

// The pause after a question is timed from the question: a fast line (a pseudo-terminal)
// has the echo back before the check point that follows the write, and the handler it runs
// there must not hold the pause off until it returns.
void ask(civ::Command command, ReceiveHandler handler) {
    const int port = controllerPortNumber();
    setReceiveHandler(port, handler);
    receiveOn(port);
    const double answered = console::monotonicSeconds() + questionPauseSeconds;
    sendFrame(command);
    if (!fastLine()) {
        pauseUntil(answered);
        return;
    }
    // A fast line: the pause ends once the handler has read the answer.
    const ReceiveNotification& n = rigLink().notifications[static_cast<std::size_t>(port)];
    for (pollReceive(); n.state != NotifyState::off && console::monotonicSeconds() < answered;
         pollReceive())
        console::idle(answered);
}

// The rest of an answer: on a slow line whatever the frame pause brings; on a fast one the
// bytes as they come until the whole answer is in, within the same pause.
Bytes readAnswer(civ::Command command) {
    if (!fastLine()) {
        pauseSeconds(framePauseSeconds);
        return readBytes(bytesWaiting());
    }
    const civ::RigProfile& profile = records::rigProfile();
    const double deadline = console::monotonicSeconds() + framePauseSeconds;
    Bytes raw;
    for (;;) {
        const Bytes more = readBytes(bytesWaiting());
        raw.insert(raw.end(), more.begin(), more.end());
        if (civ::findFrame(raw, profile.rigAddress, profile.controllerAddress,
                           civ::code(command)) ||
            console::monotonicSeconds() >= deadline)
            return raw;
        console::idle(deadline);
        pollReceive();
    }
}

// A collision costs one repeat of the question, never a value read from the noise.
void askRepeatingOnce(civ::Command command, ReceiveHandler handler) {
    collided = false;
    ask(command, handler);
    if (!collided) return;
    collided = false;
    ask(command, handler);
}

void askFrequencyAndMode() {
    openControllerPort();
    if (records::rigState().transmitting && keysByLine()) keyByLine(true);
    askRepeatingOnce(civ::Command::readFrequency, onFrequencyReply);
    askRepeatingOnce(civ::Command::readMode, onModeReply);
}

// Where the rig's answer to `command` ends in `received`; the end when there is none.
std::size_t endOfAnswer(std::span<const std::uint8_t> received, civ::Command command) {
    const civ::RigProfile& profile = records::rigProfile();
    const auto frame =
        civ::findFrame(received, profile.rigAddress, profile.controllerAddress, civ::code(command));
    if (!frame) return received.size();
    return static_cast<std::size_t>(frame->whole.data() - received.data()) + frame->whole.size();
}

// The two handlers differ only in the text they fill and what they read: empty the text; with
// bytes waiting, let the rest of the answer arrive, read it all, take the answer, switch the
// notification off. True when an answer was read.
// The rig's broadcast frames are no answer, and they keep their place in time: those that came
// before the answer are applied before it, those after it wait for the command prompt. When
// nothing else came the handler waits on.
template <class Take>
bool readReply(std::string& text, civ::Command command, Take take) {
    if (bytesWaiting() == 0) {
        text.clear();
        return false;
    }
    const Bytes raw = readAnswer(command);
    if (std::find(raw.begin(), raw.end(), civ::jammer) != raw.end() && !answerData(raw, command)) {
        // The text stays as it was until the question's repeat is answered.
        collided = true;
        receiveOff(controllerPortNumber());
        return false;
    }
    const auto cut = static_cast<std::ptrdiff_t>(endOfAnswer(raw, command));
    Bytes received = withoutBroadcasts(Bytes(raw.begin(), raw.begin() + cut));
    const std::vector<Bytes> earlier = std::exchange(rigLink().broadcasts, {});
    applyBroadcastFrames(earlier);
    const Bytes later = withoutBroadcasts(Bytes(raw.begin() + cut, raw.end()));
    received.insert(received.end(), later.begin(), later.end());
    if (received.empty()) return false;
    take(received);
    receiveOff(controllerPortNumber());
    return true;
}

// The first rig's text of a frequency: single precision, seven significant digits.
std::string frequencyTextOfValue(float hertz) {
    // A malformed reply can read as a number past single precision: no usable value either.
    if (hertz == 0 || !std::isfinite(hertz)) return noneText;
    return console::numberText(hertz / 1000.0f) + " KHz";
}

}  // namespace

void requestStatus() {
    if (records::statusLine().statusDisabled) return;
    console::clearWindow();
    console::moveCursor(25, 28);
    console::writeText("** REQUESTING STATUS **");
    askFrequencyAndMode();
}

void requestStatusQuietly() {
    if (records::statusLine().statusDisabled) return;
    askFrequencyAndMode();
}

bool keysByLine() {
    const records::StationOptions& options = records::stationOptions();
    return options.ptt &&
           (*options.ptt == records::PttMethod::rts || *options.ptt == records::PttMethod::dtr);
}

namespace {

// The line that keys: the channel's own on the controller port; on the other port a line of
// its own, opened to key and closed to drop (its lines then go back to their set-up levels).
console::SerialLine* keyingLineFor(bool on) {
    const int port = records::stationOptions().pttPort;
    RigLink& link = rigLink();
    if (port == controllerPortNumber())
        return link.openPortNumber == port ? link.line.get() : nullptr;
    if (on && !link.keyingLine) {
        try {
            link.keyingLine = console::devices().serial->open(port, portSetup(port));
        } catch (const console::Failure&) {
            return nullptr;  // no keying: the client hears so
        }
    }
    return link.keyingLine.get();
}

}  // namespace

bool keyByLine(bool on) {
    if (!keysByLine()) return false;
    const records::StationOptions& options = records::stationOptions();
    console::SerialLine* line = keyingLineFor(on);
    if (line) {
        const console::LineSetup setup = portSetup(options.pttPort);
        const bool rts = *options.ptt == records::PttMethod::rts;
        // The other line stays at its set-up level.
        line->setControlLines(rts ? setup.dtr : on, rts ? on : setup.rts);
    }
    if (!on) rigLink().keyingLine.reset();
    if (!line && on) return false;
    records::rigState().transmitting = on;
    records::rigState().transmitConfirmedAt = console::monotonicSeconds();
    return true;
}

void dropTransmitNow() {
    // No recovery dialogue from here: a failed line is met at its next use, and the state still
    // says transmitting, so the next way of ending transmit tries again.
    try {
        if (keysByLine()) {
            keyByLine(false);
            return;
        }
        const Bytes frame = transmitOffFrame();
        // The frame goes to the rig only: never to the terminal port when that holds the channel.
        if (frame.empty() || !rigLink().line || rigLink().openPortNumber != controllerPortNumber())
            return;
        writeRaw(frame);
    } catch (const console::Failure&) {
        return;
    }
    records::rigState().transmitting = false;
    records::rigState().transmitConfirmedAt = console::monotonicSeconds();
}

void onFrequencyReply() {
    readReply(records::statusLine().vfoText, civ::Command::readFrequency, [](auto received) {
        if (const auto hertz = frequencyAnswer(received)) confirmFrequency(*hertz);
        records::statusLine().vfoText = parseFrequencyReply(received);
    });
}

void onModeReply() {
    const bool read =
        readReply(records::statusLine().modeText, civ::Command::readMode, [](auto received) {
            if (auto mode = modeAnswer(received)) {
                // 04h says nothing of a data mode: what is known of it stays with its mode.
                const auto& known = records::rigState().current.mode;
                if (known && known->code == mode->code) mode->data = known->data;
                confirmMode(*mode);
            }
            records::statusLine().modeText = parseModeReply(received);
        });
    if (read) console::clearWindow();
}

bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames) {
    const bool changed = applyBroadcastFrames(frames);
    // The texts are drawn afresh, as after a poll, so a shorter one leaves nothing behind.
    if (changed) console::clearWindow();
    return changed;
}

std::optional<std::int64_t> frequencyAnswer(std::span<const std::uint8_t> received) {
    const auto data = answerData(received, civ::Command::readFrequency);
    if (!data) return std::nullopt;
    const auto hertz = civ::decodeFrequencyField(*data, records::rigProfile().frequencyBytes);
    if (!hertz || *hertz == 0) return std::nullopt;
    return hertz;
}

std::optional<records::RigMode> modeAnswer(std::span<const std::uint8_t> received) {
    const auto data = answerData(received, civ::Command::readMode);
    // The mode, and on newer rigs a filter byte after it.
    if (!data || data->empty() || data->size() > 2 || (*data)[0] >= civ::modeTable.size())
        return std::nullopt;
    return records::RigMode{(*data)[0], data->size() > 1 ? (*data)[1] : std::uint8_t{0}, false};
}

std::string parseFrequencyReply(std::span<const std::uint8_t> received) {
    if (!readByPosition()) {
        const auto hertz = frequencyAnswer(received);
        return hertz ? frequencyText(*hertz) : noneText;
    }
    // The digits as hexadecimal text, read back as a decimal number: bytes that are no digits
    // end the number where they stand, as the first rig's controller read them.
    const civ::RigProfile& profile = records::rigProfile();
    const std::size_t start =
        dataStart(received, civ::replyHeader(profile, civ::Command::readFrequency));
    std::string digits;
    const std::size_t end =
        std::min(received.size(), start + static_cast<std::size_t>(profile.frequencyBytes));
    for (std::size_t i = end; i > start; --i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", received[i - 1]);
        digits += hex;
    }
    return frequencyTextOfValue(static_cast<float>(console::textValue(digits)));
}

std::string parseModeReply(std::span<const std::uint8_t> received) {
    if (!readByPosition()) {
        const auto mode = modeAnswer(received);
        return mode ? modeText(mode->code) : noneText;
    }
    const std::size_t at =
        dataStart(received, civ::replyHeader(records::rigProfile(), civ::Command::readMode));
    if (at >= received.size()) return noneText;
    return modeText(received[at]);
}

}  // namespace riglink
