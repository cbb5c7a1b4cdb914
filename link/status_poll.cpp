// The status poll and its two reply handlers.
#include "link/status_poll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/console.h"
#include "link/broadcasts.h"
#include "link/encodings.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/settings_file.h"

namespace riglink {
namespace {

constexpr double questionPauseSeconds = 0.1;

int controllerPortNumber() {
    return records::portNumberOf(records::settings().controllerPort);
}

// Where the data after the header begins: right after the header, or at the fifth byte.
std::size_t dataStart(std::span<const std::uint8_t> received,
                      std::span<const std::uint8_t> header) {
    auto found = std::search(received.begin(), received.end(), header.begin(), header.end());
    if (found == received.end()) return 4;
    return static_cast<std::size_t>(found - received.begin()) + header.size();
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
    pauseUntil(answered);
}

// The two handlers differ only in the text they fill and the parser: empty the text; with bytes
// waiting, let the rest of the answer arrive, read it all, parse it, switch the notification
// off. True when an answer was read.
// The rig's broadcast frames are no answer: they are kept for the command prompt, and when
// nothing else came the handler waits on for the answer.
bool readReply(std::string& text, std::string (*parse)(std::span<const std::uint8_t>)) {
    if (bytesWaiting() == 0) {
        text.clear();
        return false;
    }
    pauseSeconds(0.2);
    const Bytes received = withoutBroadcasts(readBytes(bytesWaiting()));
    if (received.empty()) return false;
    text = parse(received);
    receiveOff(controllerPortNumber());
    return true;
}

// The status line's text of a frequency read from the rig.
std::string frequencyText(float hertz) {
    // A malformed reply can read as a number past single precision: no usable value either.
    if (hertz == 0 || !std::isfinite(hertz)) return noneText;
    const float kilohertz = hertz / 1000.0f;
    return console::numberText(kilohertz) + " KHz";
}

}  // namespace

void requestStatus() {
    if (records::statusLine().statusDisabled) return;
    console::clearWindow();
    console::moveCursor(25, 28);
    console::writeText("** REQUESTING STATUS **");
    openControllerPort();
    ask(civ::Command::readFrequency, onFrequencyReply);
    ask(civ::Command::readMode, onModeReply);
}

void onFrequencyReply() {
    records::StatusLine& status = records::statusLine();
    if (readReply(status.vfoText, parseFrequencyReply) && status.vfoText != noneText)
        status.frequencyReadAt = console::monotonicSeconds();
}

void onModeReply() {
    records::StatusLine& status = records::statusLine();
    if (!readReply(status.modeText, parseModeReply)) return;
    if (status.modeText != noneText) status.modeReadAt = console::monotonicSeconds();
    console::clearWindow();
}

bool applyBroadcasts(const std::vector<std::vector<std::uint8_t>>& frames) {
    records::StatusLine& status = records::statusLine();
    if (status.statusDisabled) return false;
    bool changed = false;
    for (const std::vector<std::uint8_t>& frame : frames) {
        const std::uint8_t command = frame[4];
        if (command == civ::code(civ::Command::transferFrequency)) {
            const long long hertz = broadcastHertz(frame);
            if (hertz <= 0) continue;
            const std::string text = frequencyText(static_cast<float>(hertz));
            changed = changed || text != status.vfoText;
            status.vfoText = text;
            status.frequencyReadAt = console::monotonicSeconds();
        } else if (command == civ::code(civ::Command::transferMode)) {
            if (frame[5] >= civ::modeTable.size()) continue;
            const std::string text = civ::modeTable[frame[5]].displayName;
            changed = changed || text != status.modeText;
            status.modeText = text;
            status.modeReadAt = console::monotonicSeconds();
        }
    }
    // The texts are drawn afresh, as after a poll, so a shorter one leaves nothing behind.
    if (changed) console::clearWindow();
    return changed;
}

std::string parseFrequencyReply(std::span<const std::uint8_t> received) {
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
    return frequencyText(static_cast<float>(console::textValue(digits)));
}

std::string parseModeReply(std::span<const std::uint8_t> received) {
    const std::size_t at =
        dataStart(received, civ::replyHeader(records::rigProfile(), civ::Command::readMode));
    if (at >= received.size() || received[at] >= civ::modeTable.size()) return noneText;
    return civ::modeTable[received[at]].displayName;
}

}  // namespace riglink
