// The request parser of the shared control port: pure, so any bytes a client sends give
// requests or faults, never a crash, and its tests and fuzz target need no socket.
#include "share/requests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "civ/civ.h"

namespace share {
namespace {

using enum Command;

// Letters and names as rigctld's own command list gives them (rigctld(1), Hamlib 4.5).
constexpr CommandName table[] = {
    {'F', "set_freq", 1, setFrequency},
    {'f', "get_freq", 0, getFrequency},
    {'M', "set_mode", 2, setMode},
    {'m', "get_mode", 0, getMode},
    {'V', "set_vfo", 1, setVfo},
    {'v', "get_vfo", 0, getVfo},
    {'S', "set_split_vfo", 2, setSplitVfo},
    {'s', "get_split_vfo", 0, getSplitVfo},
    {'T', "set_ptt", 1, setPtt},
    {'t', "get_ptt", 0, getPtt},
    {0, "get_powerstat", 0, getPowerStatus},
    {0, "chk_vfo", 0, checkVfo},
    {0, "dump_state", 0, dumpState},
    {0, "get_lock_mode", 0, getLockMode},
    {0, "get_modes", 0, getModes},
    {'q', "quit", 0, quit},
    {'Q', "quit", 0, quit},
    {'J', "set_rit", 1, setRit},
    {'j', "get_rit", 0, getRit},
    {'Z', "set_xit", 1, setXit},
    {'z', "get_xit", 0, getXit},
    {'I', "set_split_freq", 1, setSplitFrequency},
    {'i', "get_split_freq", 0, getSplitFrequency},
    {'X', "set_split_mode", 2, setSplitMode},
    {'x', "get_split_mode", 0, getSplitMode},
    {'Y', "set_ant", 1, unsupported},
    {'y', "get_ant", 0, unsupported},
    {'b', "send_morse", 1, sendMorse},
    {0, "stop_morse", 0, stopMorse},
    {0, "get_dcd", 0, unsupported},
    {'R', "set_rptr_shift", 1, unsupported},
    {'r', "get_rptr_shift", 0, unsupported},
    {'O', "set_rptr_offs", 1, unsupported},
    {'o', "get_rptr_offs", 0, unsupported},
    {'C', "set_ctcss_tone", 1, unsupported},
    {'c', "get_ctcss_tone", 0, unsupported},
    {'D', "set_dcs_code", 1, unsupported},
    {'d', "get_dcs_code", 0, unsupported},
    {0, "set_ctcss_sql", 1, unsupported},
    {0, "get_ctcss_sql", 0, unsupported},
    {0, "set_dcs_sql", 1, unsupported},
    {0, "get_dcs_sql", 0, unsupported},
    {'N', "set_ts", 1, unsupported},
    {'n', "get_ts", 0, unsupported},
    {'U', "set_func", 2, setFunction},
    {'u', "get_func", 1, getFunction},
    {'L', "set_level", 2, setLevel},
    {'l', "get_level", 1, getLevel},
    {'P', "set_parm", 2, unsupported},
    {'p', "get_parm", 1, unsupported},
    {'B', "set_bank", 1, unsupported},
    {'E', "set_mem", 1, unsupported},
    {'e', "get_mem", 0, unsupported},
    {'G', "vfo_op", 1, unsupported},
    {'g', "scan", 2, unsupported},
    {'H', "set_channel", 1, unsupported},
    {'h', "get_channel", 1, unsupported},
    {'A', "set_trn", 1, unsupported},
    {'a', "get_trn", 0, unsupported},
    {0, "set_powerstat", 1, setPowerStatus},
    {0, "send_dtmf", 1, unsupported},
    {0, "recv_dtmf", 0, unsupported},
    {'_', "get_info", 0, unsupported},
    {0, "get_rig_info", 0, getRigInfo},
    {0, "get_vfo_info", 1, getVfoInfo},
    {'1', "dump_caps", 0, dumpCaps},
    {'2', "power2mW", 3, unsupported},
    {'4', "mW2power", 3, unsupported},
    {0, "get_clock", 0, getClock},
    {0, "set_clock", 1, unsupported},
    {0, "set_vfo_opt", 1, setVfoOption},
    {0, "get_vfo_list", 0, getVfoList},
    {0, "set_lock_mode", 1, setLockMode},
    {'w', "send_cmd", 1, unsupported},
};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The words are views into `line`, so they stay valid only as long as its bytes do. Runs of blanks
// give no empty words; the parser relies on this when it takes `front()` of a word.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> found;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // Blanks at the end of the line leave `i` equal to `start`, and no word is added.
        if (i > start) found.push_back(line.substr(start, i - start));
    }
    return found;
}

// The marks of rigctld's extended response forms; any other mark is no command.
bool separatorMark(char c) {
    return std::string_view("+;|,").find(c) != std::string_view::npos;
}

// The commands a run of letters may hold ("fmv"): the plain gets and sets of frequency, mode,
// VFO, split and transmit.
bool runs(Command command) {
    return command <= Command::setSplitMode || command == Command::quit;
}

// Whether a word of short letters reads as commands: each letter a command, up to the first
// that takes arguments (the rest of the word is its argument). A run of several letters counts
// only when every one of them is served, so that "zzz" is one fault, not three answers.
bool readsAsCommands(std::string_view word) {
    std::size_t commands = 0;
    bool allServed = true;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i == 0 && separatorMark(word[i])) continue;
        if (word[i] == '\\') return commands == 0 || allServed;
        const CommandName* name = commandForLetter(word[i]);
        if (!name) return false;
        ++commands;
        allServed = allServed && runs(name->command);
        if (name->arguments > 0) break;
    }
    return commands <= 1 || allServed;
}

// The whole text must be the number: "12x" stops at the x and fails, as do an empty text, a
// leading plus or blank, and a value too large for `Number`.
template <class Number>
bool wholeNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::optional<Vfo> vfoNamed(std::string_view name) {
    // Main and Sub are what Hamlib sends for A and B to a rig that names its VFOs so.
    if (name == "VFOA" || name == "Main") return Vfo::a;
    if (name == "VFOB" || name == "Sub") return Vfo::b;
    if (name == "currVFO" || name == "VFO") return Vfo::current;
    return std::nullopt;
}

// The mode and whether its data mode was asked for.
std::optional<std::pair<std::uint8_t, bool>> modeNamed(std::string_view name) {
    for (const civ::Mode& m : civ::modeTable) {
        if (name == m.protocolName) return std::pair{m.code, false};
        if (*m.dataProtocolName && name == m.dataProtocolName) return std::pair{m.code, true};
    }
    // The modes beyond the menu's six (CWR, RTTYR and the rest), for the rigs that have them.
    for (const civ::Mode& m : civ::allModes)
        if (name == m.protocolName) return std::pair{m.code, false};
    return std::nullopt;
}

// The requests that take a VFO before their arguments, as Hamlib's VFO mode sends them.
bool takesVfo(Command command) {
    switch (command) {
        case getFrequency:
        case setFrequency:
        case getMode:
        case setMode:
        case getSplitVfo:
        case setSplitVfo:
        case getPtt:
        case setPtt:
        case getSplitFrequency:
        case setSplitFrequency:
        case getSplitMode:
        case setSplitMode:
        case getLevel:
        case setLevel:
        case getFunction:
        case setFunction:
        case getRit:
        case setRit:
        case getXit:
        case setXit:
            return true;
        default:
            return false;
    }
}

bool onOffNumber(std::string_view text, bool& on) {
    int value = 0;
    if (!wholeNumber(text, value) || value < 0 || value > 1) return false;
    on = value == 1;
    return true;
}

// Checks and converts the arguments; false leaves the request malformed.
bool readArguments(Request& r) {
    // A VFO named first is read already.
    const std::vector<std::string> a(r.arguments.begin() + (r.vfoNamed ? 1 : 0), r.arguments.end());
    switch (r.command) {
        case setRit:
        case setXit:
            return wholeNumber(a[0], r.offsetHz) && r.offsetHz >= -99999 && r.offsetHz <= 99999;
        case setLevel: {
            r.level = a[0];
            const auto [end, error] = std::from_chars(a[1].data(), a[1].data() + a[1].size(),
                                                      r.levelValue, std::chars_format::general);
            return error == std::errc{} && end == a[1].data() + a[1].size() &&
                   std::isfinite(r.levelValue);
        }
        case getFunction:
            r.level = a[0];
            return true;
        case setFunction:
            r.level = a[0];
            return onOffNumber(a[1], r.on);
        case setPowerStatus: {
            int value = 0;
            if (!wholeNumber(a[0], value) || value < 0 || value > 2) return false;
            r.on = value == 1;
            return true;
        }
        case setVfoOption:
        case setLockMode:
            return onOffNumber(a[0], r.on);
        case getVfoInfo: {
            const auto vfo = vfoNamed(a[0]);
            if (!vfo) return false;
            r.vfo = *vfo;
            return true;
        }
        case setFrequency: {
            double hertz = 0;
            const auto [end, error] = std::from_chars(a[0].data(), a[0].data() + a[0].size(), hertz,
                                                      std::chars_format::general);
            if (error != std::errc{} || end != a[0].data() + a[0].size()) return false;
            if (!std::isfinite(hertz) || hertz < 0 || hertz > 1e11) return false;
            r.frequencyHz = std::llround(hertz);
            return true;
        }
        case setMode: {
            const auto mode = modeNamed(a[0]);
            if (!mode || !wholeNumber(a[1], r.passbandHz)) return false;
            std::tie(r.modeCode, r.dataMode) = *mode;
            return true;
        }
        case setVfo: {
            const auto vfo = vfoNamed(a[0]);
            if (!vfo) return false;
            r.vfo = *vfo;
            return true;
        }
        case setSplitVfo: {
            int split = 0;
            const auto vfo = vfoNamed(a[1]);
            if (!wholeNumber(a[0], split) || split < 0 || split > 1 || !vfo) return false;
            r.split = split == 1;
            r.vfo = *vfo;
            return true;
        }
        case setPtt:
            return wholeNumber(a[0], r.ptt) && r.ptt >= 0 && r.ptt <= 3;
        case setSplitFrequency: {
            Request frequency;
            frequency.command = setFrequency;
            frequency.arguments = a;
            if (!readArguments(frequency)) return false;
            r.frequencyHz = frequency.frequencyHz;
            return true;
        }
        case setSplitMode: {
            Request mode;
            mode.command = Command::setMode;
            mode.arguments = a;
            if (!readArguments(mode)) return false;
            r.modeCode = mode.modeCode;
            r.dataMode = mode.dataMode;
            r.passbandHz = mode.passbandHz;
            return true;
        }
        default:
            return true;
    }
}

}  // namespace

bool levelRequest(Command command) {
    return command == getLevel || command == setLevel || command == getFunction ||
           command == setFunction;
}

bool namesVfo(std::string_view word) {
    return vfoNamed(word).has_value() || word == "MEM" || word == "TX" || word == "RX";
}

std::span<const CommandName> commandNames() {
    return table;
}

const CommandName* commandForLetter(char letter) {
    // Entries without a letter hold 0, so without this test a zero would find the first of them
    // instead of nothing.
    if (letter == 0) return nullptr;
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const CommandName& c) { return c.letter == letter; });
    return found == std::end(table) ? nullptr : found;
}

// The first match wins, which is harmless for the name listed twice because both entries carry the
// same command. An empty name, from a lone backslash, finds nothing.
const CommandName* commandForLongName(std::string_view name) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [&](const CommandName& c) { return name == c.longName; });
    return found == std::end(table) ? nullptr : found;
}

std::vector<Request> parseLine(std::string_view line) {
    std::vector<Request> requests;
    const std::vector<std::string_view> all = words(line);
    std::size_t next = 0;
    while (next < all.size()) {
        std::string_view word = all[next++];
        if (word.front() == '#') break;  // a comment to the end of the line
        if (word.size() == 1 && separatorMark(word.front())) continue;  // a mark alone
        if (!readsAsCommands(word)) {
            // Not a command: how many words it would take is unknown, so the line ends.
            Request r;
            r.fault = Reply::invalidParameter;
            requests.push_back(std::move(r));
            return requests;
        }
        while (!word.empty()) {
            Request r;
            if (separatorMark(word.front())) {
                r.separator = word.front() == '+' ? '\n' : word.front();
                word.remove_prefix(1);
                if (word.empty()) break;
            }
            const CommandName* name = nullptr;
            if (word.front() == '\\') {
                name = commandForLongName(word.substr(1));
                word = {};
            } else {
                name = commandForLetter(word.front());
                word.remove_prefix(1);
            }
            if (!name) {
                // Not a command: how many words it would take is unknown, so the line ends.
                r.fault = Reply::invalidParameter;
                requests.push_back(std::move(r));
                return requests;
            }
            r.command = name->command;
            r.longName = name->longName;
            if (r.command == sendMorse) {
                // The text is the rest of the line, blanks and all.
                const char* from = !word.empty()       ? word.data()
                                   : next < all.size() ? all[next].data()
                                                       : line.data() + line.size();
                std::string_view rest = line.substr(static_cast<std::size_t>(from - line.data()));
                while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
                r.text = std::string(rest);
                r.arguments.emplace_back(rest);
                if (rest.empty()) r.fault = Reply::invalidParameter;
                requests.push_back(std::move(r));
                return requests;
            }
            // A VFO before the arguments, where the request takes one.
            const std::string_view vfoWord = !word.empty()       ? word
                                             : next < all.size() ? all[next]
                                                                 : std::string_view{};
            if (takesVfo(r.command) && namesVfo(vfoWord)) {
                r.vfoNamed = true;
                r.vfo = vfoNamed(vfoWord).value_or(Vfo::current);
                r.arguments.emplace_back(vfoWord);
                if (!word.empty())
                    word = {};
                else
                    ++next;
            }
            const int wanted = name->arguments + (r.vfoNamed ? 1 : 0);
            // Arguments: what is left of this word first ("F7074000"), then the next words.
            for (int i = r.vfoNamed ? 1 : 0; i < wanted; ++i) {
                if (!word.empty()) {
                    r.arguments.emplace_back(word);
                    word = {};
                } else if (next < all.size()) {
                    r.arguments.emplace_back(all[next++]);
                }
            }
            const bool complete = static_cast<int>(r.arguments.size()) == wanted;
            if (complete && r.command == Command::getLevel) r.level = r.arguments.back();
            // No level or function is served by the protocol alone: the port lifts this
            // for those of the rig.
            if (complete && r.command == Command::unsupported)
                r.fault = Reply::notAvailable;
            else if (complete && levelRequest(r.command))
                r.fault = readArguments(r) ? Reply::notAvailable : Reply::invalidParameter;
            else if (!complete || !readArguments(r))
                r.fault = Reply::invalidParameter;
            requests.push_back(std::move(r));
        }
    }
    return requests;
}

// State is kept between calls, so a line may come in pieces: "f\nF 70" gives "f" and holds "F 70",
// and a later "74000\n" completes "F 7074000".
std::vector<LineAssembler::Line> LineAssembler::take(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!overlong_) {
            // Checked before appending, so the held text never passes the limit. A carriage return
            // counts here, as it is removed only once the line is complete.
            if (partial_.size() + piece.size() > lineLimit) {
                overlong_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
            } else {
                partial_.append(piece);
            }
        }
        // No newline yet: the held text, or the overlong mark, waits for the next call.
        if (newline == std::string_view::npos) break;
        bytes.remove_prefix(newline + 1);
        Line line;
        line.overlong = overlong_;
        if (!overlong_) {
            // Done on the joined text because the carriage return and the newline may arrive in
            // different calls. One is removed at most.
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            line.text = std::move(partial_);
        }
        // A moved-from string has no promised content, so it is cleared before the next line is
        // gathered.
        partial_.clear();
        overlong_ = false;
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace share
