// The newer rigs' controls, each one exchange (CW text one per 30 characters).
#include "link/rig_controls.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "civ/bcd.h"
#include "civ/civ.h"
#include "link/rig_link.h"
#include "records/records.h"

namespace riglink {
namespace {

// The profile is looked up on each call rather than kept, so a change of rig profile takes effect
// with the next control used.
civ::RigControls controls() {
    return civ::controlsOf(records::rigProfile());
}

// A reading of 0000 to 0255, most significant digits first.
std::optional<int> readingOf(const Reply& reply) {
    // An exchange that did not end in `done` and an answer of the wrong length both give no value,
    // so callers never see a partial reading.
    if (reply.outcome != Outcome::done || reply.data.size() != 2) return std::nullopt;
    const auto value = civ::decodeBcd(reply.data, civ::DigitOrder::highFirst);
    // Two BCD bytes can hold up to 9999, so the range needs its own check: 02 55 reads as 255,
    // while 02 56 gives no value.
    if (!value || *value > 255) return std::nullopt;
    return static_cast<int>(*value);
}

// Only a single byte of 0 or 1 counts; anything else gives no value instead of being taken as on.
std::optional<bool> onOffOf(const Reply& reply) {
    if (reply.outcome != Outcome::done || reply.data.size() != 1 || reply.data[0] > 1)
        return std::nullopt;
    return reply.data[0] == 1;
}

}  // namespace

std::optional<int> readMeter(std::uint8_t meter) {
    const bool sMeter = meter == civ::sub::sMeter;
    // The S-meter has its own flag in the profile, apart from the one for the other meters, so a
    // rig may offer it without them.
    if (sMeter ? !records::rigProfile().commands.sMeter : !controls().meters) return std::nullopt;
    const std::array<std::uint8_t, 1> head{meter};
    return readingOf(ask(civ::code(civ::Command::meter), head));
}

std::optional<int> readLevel(std::uint8_t level) {
    if (!controls().levels) return std::nullopt;
    const std::array<std::uint8_t, 1> head{level};
    return readingOf(ask(civ::code(civ::Command::level), head));
}

Outcome setLevel(std::uint8_t level, int value) {
    if (!controls().levels) return Outcome::lacking;
    const auto digits = civ::encodeBcd(value, 2, civ::DigitOrder::highFirst);
    // Four digits would also carry 256 to 9999, so the upper limit is tested here and such a value
    // is refused before anything is sent.
    if (!digits || value > 255) return Outcome::refused;
    const std::array<std::uint8_t, 1> head{level};
    return set(civ::code(civ::Command::level), head, *digits);
}

std::optional<int> readRitOffset() {
    if (!controls().ritXit) return std::nullopt;
    const std::array<std::uint8_t, 1> head{civ::sub::ritOffset};
    const Reply reply = ask(civ::code(civ::Command::ritXit), head);
    // Four digits, the lowest pair first, then the sign: 00h up, 01h down.
    if (reply.outcome != Outcome::done || reply.data.size() != 3 ||
        reply.data[2] > civ::sub::offsetDown)
        return std::nullopt;
    // The sign byte is left out of the decoding: 50 02 01 gives 250 from its first two bytes, and
    // the 01 makes it -250.
    const auto hertz = civ::decodeBcd(std::span(reply.data).first(2), civ::DigitOrder::lowFirst);
    if (!hertz) return std::nullopt;
    return static_cast<int>(reply.data[2] == civ::sub::offsetDown ? -*hertz : *hertz);
}

Outcome setRitOffset(int hertz) {
    if (!controls().ritXit) return Outcome::lacking;
    // Size and sign travel apart: -1234 goes out as 34 12 followed by 01. A size that will not
    // encode in four digits is refused unsent.
    const int size = hertz < 0 ? -hertz : hertz;
    auto data = civ::encodeBcd(size, 2, civ::DigitOrder::lowFirst);
    if (!data) return Outcome::refused;
    data->push_back(hertz < 0 ? civ::sub::offsetDown : civ::sub::offsetUp);
    const std::array<std::uint8_t, 1> head{civ::sub::ritOffset};
    return set(civ::code(civ::Command::ritXit), head, *data);
}

// `which` goes out as the sub-command and selects RIT or XIT; both share the `ritXit` flag and the
// command of the offset.
std::optional<bool> readRitXitOn(std::uint8_t which) {
    if (!controls().ritXit) return std::nullopt;
    const std::array<std::uint8_t, 1> head{which};
    return onOffOf(ask(civ::code(civ::Command::ritXit), head));
}

Outcome setRitXitOn(std::uint8_t which, bool on) {
    if (!controls().ritXit) return Outcome::lacking;
    const std::array<std::uint8_t, 1> head{which};
    const std::array<std::uint8_t, 1> data{static_cast<std::uint8_t>(on ? 1 : 0)};
    return set(civ::code(civ::Command::ritXit), head, data);
}

// Cuts the text into frames and waits for each outcome before the next: 65 characters go as 30, 30
// and 5. The first outcome other than `done` ends the loop and is returned, though earlier pieces
// have already gone out. An empty text sends nothing and answers `done`.
Outcome sendCw(std::string_view text) {
    if (!controls().cw) return Outcome::lacking;
    Outcome outcome = Outcome::done;
    while (!text.empty() && outcome == Outcome::done) {
        const std::string_view piece = text.substr(0, cwFrameCharacters);
        text.remove_prefix(piece.size());
        const std::vector<std::uint8_t> data(piece.begin(), piece.end());
        outcome = set(civ::code(civ::Command::sendCw), {}, data);
    }
    return outcome;
}

Outcome stopCw() {
    if (!controls().cw) return Outcome::lacking;
    const std::array<std::uint8_t, 1> head{civ::sub::cwStop};
    return set(civ::code(civ::Command::sendCw), head);
}

// Asks for index 0, 1, 2 and so on until one has no width, so a width's place in the list is also
// its index on the wire. An empty list means no width control, which the functions below rely on.
std::vector<int> filterWidthsOf(std::uint8_t mode) {
    std::vector<int> widths;
    if (records::rigProfile().filterWidths == nullptr) return widths;
    for (int index = 0;; ++index) {
        const auto width = civ::filterWidthOfIndex(mode, index);
        if (!width) break;
        widths.push_back(*width);
    }
    return widths;
}

std::optional<int> readFilterWidth(std::uint8_t mode) {
    // One test covers both a profile without widths and a mode that carries none; nothing is sent
    // in either case.
    if (filterWidthsOf(mode).empty()) return std::nullopt;
    const std::array<std::uint8_t, 1> head{records::rigProfile().filterWidthSub};
    const Reply reply = ask(civ::code(civ::Command::various), head);
    if (reply.outcome != Outcome::done || reply.data.size() != 1) return std::nullopt;
    const auto index = civ::decodeBcd(reply.data, civ::DigitOrder::highFirst);
    if (!index) return std::nullopt;
    // The rig answers with an index, not hertz, so the result is right only if `mode` is the mode
    // the rig is in.
    return civ::filterWidthOfIndex(mode, static_cast<int>(*index));
}

int nearestFilterWidth(std::uint8_t mode, int hertz) {
    int nearest = 0;
    // With the widths in rising order, `<=` lets the later, wider one win a tie: for 550 between
    // 500 and 600, both 50 away, 600 is taken. 0 marks that nothing has been chosen yet, and is
    // returned when the list is empty.
    for (const int width : filterWidthsOf(mode))
        if (nearest == 0 || std::abs(width - hertz) <= std::abs(nearest - hertz)) nearest = width;
    return nearest;
}

Outcome setFilterWidth(std::uint8_t mode, int hertz) {
    // Any `hertz` is first moved to a width from the list, so a missing index means there is no
    // width to set, hence `lacking`.
    const auto index = civ::filterWidthIndex(mode, nearestFilterWidth(mode, hertz));
    if (!index) return Outcome::lacking;
    const auto digits = civ::encodeBcd(*index, 1, civ::DigitOrder::highFirst);
    if (!digits) return Outcome::refused;
    const std::array<std::uint8_t, 1> head{records::rigProfile().filterWidthSub};
    return set(civ::code(civ::Command::various), head, *digits);
}

Outcome setPower(bool on) {
    if (!controls().power) return Outcome::lacking;
    if (on) {
        // A rig asleep hears its port only after a run of preamble bytes.
        const std::vector<std::uint8_t> wake(
            static_cast<std::size_t>(civ::wakeUpPreambleBytes(records::rigProfile().baud)),
            civ::preamble[0]);
        // The run is written directly, outside the exchange, since it is no frame and gets no
        // answer; it must come before the power-on frame. Its length depends on the profile's baud
        // rate.
        writeRaw(wake);
    }
    const std::array<std::uint8_t, 1> head{on ? civ::sub::powerOn : civ::sub::powerOff};
    return set(civ::code(civ::Command::power), head);
}

}  // namespace riglink
