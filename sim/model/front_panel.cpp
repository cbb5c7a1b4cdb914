// Front-panel actions of the simulated transceiver: the parser of the one-line actions and
// the text that reports the rig's state.
#include "sim/model/front_panel.h"

#include <cctype>
#include <vector>

namespace sim {
namespace {

// The views point into `line`, so its text must stay alive as long as the result is used. A run of
// blanks counts as one gap: "  dial   14255 " gives "dial" and "14255", and a blank line gives an
// empty vector.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        // After trailing blanks both inner loops stop with j == i at the end of the line; this
        // test keeps an empty word out of the list.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<bool> onOff(std::string_view word) {
    const std::string w = lower(word);
    if (w == "on") return true;
    if (w == "off") return false;
    return std::nullopt;
}

// Data mode shows as a suffix on the mode name, as in "14255.000 kHz USB-D".
std::string channelText(const Channel& channel) {
    return kilohertzText(channel.frequencyHz) + " " + std::string(modeName(channel.mode)) +
           (channel.data ? "-D" : "");
}

// The newer switches, shown where the rig has their command or they are on.
std::string switchesText(const RigModel& rig) {
    const RigState& s = rig.state;
    const civ::RigCommands& has = rig.facts.commands;
    std::string text;
    if (has.split || s.split) text += std::string(", split ") + (s.split ? "on" : "off");
    if (has.transmit || s.transmitting)
        text += std::string(", transmit ") + (s.transmitting ? "on" : "off");
    if (has.sMeter || s.sMeter != 0) text += ", S-meter " + std::to_string(s.sMeter);
    return text;
}

PanelOutcome refused(std::string message) {
    PanelOutcome outcome;
    outcome.message = std::move(message);
    outcome.understood = false;
    return outcome;
}

// `transceive` is the result of the rig's action, so that action has already run when the body
// reads operating(), and the message shows the state after the change.
PanelOutcome done(const RigModel& rig, Bytes transceive) {
    PanelOutcome outcome;
    outcome.message = "now " + channelText(rig.operating());
    outcome.transceive = std::move(transceive);
    return outcome;
}

}  // namespace

std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    // Six digits keep the sum below 1000000, so the int cannot overflow. Leading zeros count
    // towards the limit: "000255" gives 255, "0000255" is refused.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// The digits before the point gather in `whole`, those after it in `fraction` as thousandths of a
// kHz, which are hertz. At least one digit must come before the point, so ".5" is refused.
std::optional<std::uint32_t> parseDialHz(std::string_view text) {
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (i >= 9) return std::nullopt;
        whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    if (i == text.size()) {
        // The border between the two units: "99999" is taken as kHz and gives 99999000, while
        // "100000" is taken as hertz and means 100 kHz.
        const std::uint64_t hertz = whole < 100000 ? whole * 1000 : whole;
        if (hertz > 0xFFFFFFFFu) return std::nullopt;
        return static_cast<std::uint32_t>(hertz);
    }
    if (text[i] != '.') return std::nullopt;
    std::uint64_t fraction = 0;
    int decimals = 0;
    for (++i; i < text.size(); ++i) {
        // A fourth decimal would be less than a hertz, so it is refused instead of being rounded
        // away.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || decimals == 3)
            return std::nullopt;
        fraction = fraction * 10 + static_cast<unsigned>(text[i] - '0');
        ++decimals;
    }
    // Pads the fraction to three decimals so that it counts hertz: "14255.5" arrives with fraction
    // 5 and one decimal, becomes 500, and the result is 14255500. "14255." gives 14255000.
    for (; decimals < 3; ++decimals) fraction *= 10;
    const std::uint64_t hertz = whole * 1000 + fraction;
    // With a point the number is kHz however large it is, so "14255000.0" comes to 14255000000 Hz
    // and stops here. The highest reading that passes is "4294967.295".
    if (hertz > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(hertz);
}

std::string describeState(const RigModel& rig) {
    const RigState& s = rig.state;
    std::string text = "VFO A " + channelText(s.vfo[0]) + ", VFO B " + channelText(s.vfo[1]);
    text += s.memoryMode ? ", memory mode" : std::string(", VFO ") + (s.activeVfo ? "B" : "A");
    if (rig.facts.vfosPerReceiver) text += s.receiver ? ", sub" : ", main";
    text += switchesText(rig);
    text += ", memory " + std::to_string(s.memoryChannel);
    for (int n = 1; n <= rig.facts.memoryChannels; ++n) {
        // The array is indexed by the channel number itself, so it needs memoryChannels + 1
        // entries; entry 0 is not listed.
        const Channel& m = s.memories[static_cast<std::size_t>(n)];
        if (m.stored) text += ", M" + std::to_string(n) + " " + channelText(m);
    }
    const Options& o = rig.options;
    text += std::string("; echo ") + (o.echo ? "on" : "off") + ", ack " +
            (o.acknowledge ? "on" : "off") + ", silent " + (o.silent ? "on" : "off") +
            ", transceive " + (o.transceive ? "on" : "off");
    return text;
}

// The first word, in either case, picks the action. A known verb with the wrong number of words,
// such as "dial" alone, matches no branch and ends in the last refusal. The braced results fill
// PanelOutcome in field order: message, transceive, understood, quit, hangUp.
PanelOutcome frontPanel(RigModel& rig, std::string_view line) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) return {};
    const std::string verb = lower(w[0]);
    const bool oneArgument = w.size() == 2;
    if (w.size() == 1) {
        if (verb == "status") return {describeState(rig), {}, true, false, false};
        if (verb == "quit") return {"quit", {}, true, true, false};
        if (verb == "break") {
            return {"the line is dropped and a fresh one offered", {}, true, false, true};
        }
        if (verb == "help") return {std::string(panelHelp), {}, true, false, false};
    }
    if (verb == "dial" && oneArgument) {
        const std::optional<std::uint32_t> hertz = parseDialHz(w[1]);
        if (!hertz) return refused("dial: give kHz (14255.00) or Hz (14255000)");
        // turnDial returns no frames both outside the coverage and when transceive is off, so its
        // result cannot tell the operator of a refusal; the check has to come first.
        if (!inCoverage(rig.facts, *hertz))
            return refused("dial: outside " + coverageText(rig.facts));
        return done(rig, rig.turnDial(*hertz));
    }
    if (verb == "mode" && oneArgument) {
        const std::optional<std::uint8_t> code = modeCode(w[1]);
        if (!code) return refused("mode: one of LSB USB AM CW RTTY FM");
        if (!takesMode(rig.facts, *code)) return refused("mode: this rig has no " + lower(w[1]));
        return done(rig, rig.pressMode(*code));
    }
    if (verb == "vfo" && oneArgument) {
        const std::string which = lower(w[1]);
        if (which != "a" && which != "b") return refused("vfo: A or B");
        return done(rig, rig.selectVfo(which == "a" ? 0 : 1));
    }
    if (verb == "memory" && oneArgument) {
        const int channels = rig.facts.memoryChannels;
        int n = 0;
        // A character that is no digit, or a digit after n has reached 100, sets n to channels +
        // 1, and later characters cannot bring it back into range. With 99 channels "7x" goes 7,
        // then 100, and is refused.
        for (char c : w[1])
            n = std::isdigit(static_cast<unsigned char>(c)) && n < 100 ? n * 10 + (c - '0')
                                                                       : channels + 1;
        if (n < 1 || n > channels)
            return refused("memory: a channel from 1 to " + std::to_string(channels));
        return done(rig, rig.selectMemory(n));
    }
    if (verb == "smeter" && oneArgument) {
        const std::optional<int> value = wholeNumber(w[1], 0, 255);
        if (!value) return refused("smeter: a reading from 0 to 255");
        rig.setSMeter(*value);
        return {"S-meter " + std::to_string(*value), {}, true, false, false};
    }
    if (oneArgument) {
        // The operator's own switches: the microphone's transmit key and split.
        if (verb == "ptt" || verb == "split") {
            // The reference writes straight into the state that RigModel::answer reads, so a rig
            // with the matching command reports the new value at its next read.
            bool& value = verb == "ptt" ? rig.state.transmitting : rig.state.split;
            const std::optional<bool> on = onOff(w[1]);
            if (!on) return refused(verb + ": on or off");
            value = *on;
            return {std::string(verb == "ptt" ? "transmit" : "split") + (*on ? " on" : " off"),
                    {},
                    true,
                    false,
                    false};
        }
        // The pointer stays null for a verb that is none of the four options. That separates a bad
        // on/off word, refused by name, from an unknown action, which falls through to the last
        // line.
        bool* flag = nullptr;
        if (verb == "silent") flag = &rig.options.silent;
        if (verb == "echo") flag = &rig.options.echo;
        if (verb == "ack") flag = &rig.options.acknowledge;
        if (verb == "transceive") flag = &rig.options.transceive;
        const std::optional<bool> value = onOff(w[1]);
        if (flag != nullptr && value) {
            *flag = *value;
            return {verb + (*value ? " on" : " off"), {}, true, false, false};
        }
        if (flag != nullptr) return refused(verb + ": on or off");
    }
    return refused("not understood: " + std::string(line) + " (" + std::string(panelHelp) + ")");
}

}  // namespace sim
