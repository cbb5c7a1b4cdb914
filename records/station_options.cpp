// The RIGDX.INI reader: lines are checked one by one, then the profile named by `rig` (or the
// first rig) takes the other keys' overrides, whatever order the lines come in.
#include "records/station_options.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "civ/rig_profiles.h"
#include "console/devices.h"
#include "console/failure.h"
#include "records/records.h"

namespace records {

namespace {

// Turns the text of the options file into a checked StationOptions, or into one fault that carries
// its line. The text is first cut into lines and each value is filed under its key; the apply
// functions then run in a fixed order, so that overrides land on the chosen profile and checks
// across keys see final values. The first failed check throws, which ends the parse, and
// parseStationOptions turns the throw back into a value. Loading replaces the shared options and
// copies their profile to rigProfile() after a parse without fault, or puts in the defaults when
// the file is absent.
StationOptions theOptions;

enum class Key {
    rig,
    rigAddress,
    controllerAddress,
    speed,
    frequencyBytes,
    memories,
    coverage,
    share,
    dtr,
    rts,
    com1,
    com2,
    ptt,
    pttPort,
    txTimeout,
    flrig,
    radioinfo,
    stateJson
};

struct KeyName {
    Key key;
    std::string_view name;
};

constexpr std::array<KeyName, 18> keyNames{{
    {Key::rig, "rig"},
    {Key::rigAddress, "rig_address"},
    {Key::controllerAddress, "controller_address"},
    {Key::speed, "speed"},
    {Key::frequencyBytes, "frequency_bytes"},
    {Key::memories, "memories"},
    {Key::coverage, "coverage_khz"},
    {Key::share, "share"},
    {Key::dtr, "dtr"},
    {Key::rts, "rts"},
    {Key::com1, "com1"},
    {Key::com2, "com2"},
    {Key::ptt, "ptt"},
    {Key::pttPort, "ptt_port"},
    {Key::txTimeout, "tx_timeout"},
    {Key::flrig, "flrig"},
    {Key::radioinfo, "radioinfo"},
    {Key::stateJson, "state_json"},
}};

// The one key that may be given more than once, up to `mostCivPorts` times.
constexpr std::string_view civPortKey = "civ_port";

// One key's value as the file gives it, and where.
struct Entry {
    int line = 0;
    // A view into the file's bytes, so an entry must not outlive the buffer that parse was given.
    std::string_view value;
};

// The exception that carries a fault out of the nested checks; parseStationOptions catches it.
struct Fault {
    OptionsFault fault;
};

// Being noreturn lets onOff end in a call to it without returning a value.
[[noreturn]] void fail(int line, std::string what) {
    throw Fault{{line, std::move(what)}};
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A value as the message shows it: quoted, bytes that are not plain text as \xNN, cut short.
std::string shown(std::string_view text) {
    // Counts bytes of input, not of output: 40 escaped bytes take 160 characters in the message.
    constexpr std::size_t longest = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        // A plain char may be negative, and byte C3 would then be formatted from FFFFFFC3 instead
        // of C3.
        const auto c = static_cast<unsigned char>(text[i]);
        // A quote comes out as \x22 and a backslash as \x5C, so neither can be mistaken for the
        // closing quote or the start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, std::size(escaped), "\\x%02X", c);
            out += escaped;
        }
    }
    if (text.size() > longest) out += "...";
    return out + "\"";
}

std::string hexText(std::uint8_t value) {
    char text[4];
    std::snprintf(text, std::size(text), "%02X", value);
    return text;
}

bool isDigits(std::string_view text) {
    // Empty text is not a number; this is what refuses "12." and ".5" in kilohertz and a missing
    // port in shareAddress.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits only, at most `longest` of them.
std::optional<long> wholeNumber(std::string_view text, std::size_t longest = 9) {
    // Nine digits stay below 2^31, so the conversion cannot overflow even a 32-bit long and its
    // result needs no check. Leading zeros count towards the length: with a limit of 3, "007"
    // gives 7 and "0007" gives nothing.
    if (!isDigits(text) || text.size() > longest) return std::nullopt;
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Takes one or two hex digits bare, after 0x or before h: "5E", "0x5E" and "5Eh" all give 94. Only
// one of the two marks is removed, so "0x5Eh" keeps its h and is refused.
std::uint8_t address(const Entry& entry, std::string_view key) {
    std::string_view digits = entry.value;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H'))
        digits.remove_suffix(1);
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops without an error at the first foreign character, so the end is compared
    // too; otherwise "5G" would pass as 5.
    if (digits.empty() || digits.size() > 2 || error != std::errc{} ||
        end != digits.data() + digits.size())
        fail(entry.line,
             std::string(key) + " " + shown(entry.value) + " is not a hex address 01 to EF");
    // Two hex digits give FF at most, so the casts to one byte here and below lose nothing.
    if (value < 0x01 || value > 0xEF)
        fail(entry.line, std::string(key) + " " + hexText(static_cast<std::uint8_t>(value)) +
                             " is outside 01 to EF (00 and F0 to FF are the bus's own)");
    return static_cast<std::uint8_t>(value);
}

int speed(const Entry& entry) {
    // Six digits at most, so the casts to int keep the value whole.
    const auto value = wholeNumber(entry.value, 6);
    if (!value || !civ::isLineSpeed(static_cast<int>(*value))) {
        std::string speeds;
        for (int baud : civ::lineSpeeds) {
            speeds += ' ';
            speeds += std::to_string(baud);
        }
        fail(entry.line, "speed " + shown(entry.value) + " is not one of" + speeds);
    }
    return static_cast<int>(*value);
}

// Kilohertz as "digits" or "digits.digits" with at most two decimals (10 Hz).
std::optional<float> kilohertz(std::string_view text) {
    const std::size_t point = text.find('.');
    // Without a point, find gives npos and substr takes the whole text, so "30" and "30.00" share
    // this path.
    const std::string_view whole = text.substr(0, point);
    // The form is checked by hand because from_chars for a float would also take "1e5" or "inf".
    // Once it has passed, the conversion below cannot fail.
    if (!isDigits(whole) || whole.size() > 7) return std::nullopt;
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        if (!isDigits(fraction) || fraction.size() > 2) return std::nullopt;
    }
    float value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The highest kHz a frequency of so many bytes holds: packed BCD hertz, 4 bytes to
// 99.999999 MHz, 5 bytes to 9.999999999 GHz (whole kilohertz there: a single-precision number
// that large no longer holds hundredths).
float highestEncodable(int frequencyBytes) {
    // "99999.99" in the file rounds to the same float as this literal, so the highest allowed
    // value still passes the comparison in applyCoverage.
    return frequencyBytes == 4 ? 99999.99f : 9999999.0f;
}

std::optional<ShareAddress> shareAddress(std::string_view text) {
    std::string_view host;
    std::string_view port;
    // An IPv6 address has colons of its own, so it must stand in brackets to be told from the
    // port.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        // In "[::1]:4532" the closing bracket is at index 4: the host is the 3 characters from
        // index 1, "::1", and the port starts at index 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (host.empty()) return std::nullopt;
        for (char c : host)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == ':' || c == '.'))
                return std::nullopt;
    } else {
        // Splits at the last colon. The host check below refuses further colons, so "::1:80"
        // without brackets gives nothing.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.empty() || host.size() > 253) return std::nullopt;
        for (char c : host)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '-' || c == '_'))
                return std::nullopt;
    }
    const auto number = wholeNumber(port, 5);
    // The range is checked before the cast to 16 bits, which would turn 65537 into 1.
    if (!number || *number < 1 || *number > 65535) return std::nullopt;
    return ShareAddress{std::string(host), static_cast<std::uint16_t>(*number)};
}

// Takes the two words in lower case only; "On" or "yes" is a fault and does not count as off.
bool onOff(const Entry& entry, std::string_view key) {
    if (entry.value == "on") return true;
    if (entry.value == "off") return false;
    fail(entry.line, std::string(key) + " " + shown(entry.value) + " is not on or off");
}

// Every key's entry, found by its key.
class Entries {
  public:
    const std::optional<Entry>& operator[](Key key) const {
        return entries_[static_cast<std::size_t>(key)];
    }
    void put(std::size_t index, std::string_view key, Entry entry) {
        if (entries_[index])
            fail(entry.line, std::string(key) + " given twice (first on line " +
                                 std::to_string(entries_[index]->line) + ")");
        if (entry.value.empty()) fail(entry.line, std::string(key) + " has no value");
        entries_[index] = entry;
    }
    void putCivPort(Entry entry) {
        if (entry.value.empty()) fail(entry.line, "civ_port has no value");
        if (civPorts_.size() == mostCivPorts)
            fail(entry.line, "more than " + std::to_string(mostCivPorts) + " civ_port lines");
        civPorts_.push_back(entry);
    }
    const std::vector<Entry>& civPorts() const { return civPorts_; }
    // The first of `keys` the file gives, for a fault of several lines together.
    int lineOfFirst(std::initializer_list<Key> keys) const {
        for (Key key : keys)
            if (const auto& e = (*this)[key]) return e->line;
        return 0;
    }

  private:
    std::array<std::optional<Entry>, keyNames.size()> entries_;
    std::vector<Entry> civPorts_;
};

void checkLineBytes(std::string_view line, int lineNumber) {
    if (line.size() > longestOptionsLine)
        fail(lineNumber, "line longer than " + std::to_string(longestOptionsLine) + " bytes");
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 80 up pass, so a comment may hold UTF-8 text. A carriage return in the middle
        // of a line does not, as readEntries removes only one at the end.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            fail(lineNumber, "byte " + hexText(byte) + "h is not text");
    }
}

// The value after "=", without a trailing "# comment" (a # after a blank).
std::string_view valueOf(std::string_view afterEquals) {
    // Starts at 1 because each # is judged by the character before it: " on # usual" gives "on",
    // while " a#b" stays whole.
    for (std::size_t i = 1; i < afterEquals.size(); ++i) {
        if (afterEquals[i] == '#' && isBlank(afterEquals[i - 1]))
            return trimmed(afterEquals.substr(0, i));
    }
    return trimmed(afterEquals);
}

void takeLine(std::string_view line, int lineNumber, Entries& entries) {
    checkLineBytes(line, lineNumber);
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == '#' || content.front() == ';') return;

    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos || trimmed(content.substr(0, equals)).empty())
        fail(lineNumber, "expected \"key = value\", found " + shown(content));
    const std::string_view key = trimmed(content.substr(0, equals));
    if (key == civPortKey) {
        entries.putCivPort(Entry{lineNumber, valueOf(content.substr(equals + 1))});
        return;
    }
    std::size_t index = 0;
    while (index < keyNames.size() && keyNames[index].name != key) ++index;
    if (index == keyNames.size()) fail(lineNumber, "unknown key " + shown(key));
    entries.put(index, key, Entry{lineNumber, valueOf(content.substr(equals + 1))});
}

Entries readEntries(std::string_view text) {
    Entries entries;
    int lineNumber = 0;
    std::size_t start = 0;
    // A newline at the end of the text opens no further line, and empty text gives no entries,
    // which leaves every option at its default.
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; start then moves past the end and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Removed before takeLine, whose byte check would refuse it as a control character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        takeLine(line, lineNumber, entries);
    }
    return entries;
}

void applyRig(const Entries& entries, civ::RigProfile& profile) {
    if (const auto& rig = entries[Key::rig]) {
        const civ::RigProfile* found = civ::findRigProfile(rig->value);
        if (!found)
            fail(rig->line, "unknown rig " + shown(rig->value) + " (rigdx --list-rigs names them)");
        // Copies the whole profile, so anything set in it earlier would be lost; the overrides
        // that follow change the copy, not the table's entry.
        profile = *found;
    }
}

void applyAddresses(const Entries& entries, civ::RigProfile& profile) {
    if (const auto& e = entries[Key::rigAddress]) profile.rigAddress = address(*e, "rig_address");
    if (const auto& e = entries[Key::controllerAddress])
        profile.controllerAddress = address(*e, "controller_address");
    // Compares the final addresses, so it also catches a single override that equals the rig's own
    // other address. The line named is that of controller_address when it is given, then
    // rig_address, then rig.
    if (profile.rigAddress == profile.controllerAddress)
        fail(entries.lineOfFirst({Key::controllerAddress, Key::rigAddress, Key::rig}),
             "rig_address and controller_address are both " + hexText(profile.rigAddress));
}

void applyLineFacts(const Entries& entries, civ::RigProfile& profile) {
    if (const auto& e = entries[Key::speed]) profile.baud = speed(*e);
    if (const auto& e = entries[Key::frequencyBytes]) {
        // Compared as text, so "04" or "5.0" is a fault.
        if (e->value != "4" && e->value != "5")
            fail(e->line, "frequency_bytes " + shown(e->value) + " is not 4 or 5");
        profile.frequencyBytes = e->value == "4" ? 4 : 5;
    }
    if (const auto& e = entries[Key::memories]) {
        const auto value = wholeNumber(e->value, 3);
        if (!value || *value < 1 || *value > 99)
            fail(e->line, "memories " + shown(e->value) + " is not a number 1 to 99");
        profile.memoryChannels = static_cast<int>(*value);
    }
}

void applyCoverage(const Entries& entries, civ::RigProfile& profile) {
    if (const auto& e = entries[Key::coverage]) {
        const std::size_t dash = e->value.find('-');
        const auto lowest = kilohertz(trimmed(e->value.substr(0, dash)));
        const auto highest = dash == std::string_view::npos
                                 ? std::nullopt
                                 : kilohertz(trimmed(e->value.substr(dash + 1)));
        if (!lowest || !highest)
            fail(e->line, "coverage_khz " + shown(e->value) +
                              " is not lowest-highest in kHz, such as 30-74800");
        if (*lowest > *highest)
            fail(e->line, "coverage_khz " + shown(e->value) + " has its lowest above its highest");
        profile.lowestKilohertz = *lowest;
        profile.highestKilohertz = *highest;
        // The operator's own span replaces the rig's bands as a whole.
        profile.bands = {};
    }
    if (profile.highestKilohertz > highestEncodable(profile.frequencyBytes)) {
        char highest[32];
        const auto end = std::to_chars(highest, highest + std::size(highest),
                                       profile.highestKilohertz, std::chars_format::fixed)
                             .ptr;
        fail(entries.lineOfFirst({Key::coverage, Key::frequencyBytes, Key::rig}),
             "coverage up to " + std::string(highest, end) + " kHz does not fit " +
                 std::to_string(profile.frequencyBytes) + " frequency bytes");
    }
}

void applyShare(const Entries& entries, StationOptions& options) {
    if (const auto& e = entries[Key::share]) {
        // Stored before it is checked; on a fault the throw discards the whole object that parse
        // was building.
        options.share = shareAddress(e->value);
        if (!options.share)
            fail(e->line, "share " + shown(e->value) + " is not host:port, such as 127.0.0.1:4532");
    }
}

// A listener's or a destination's HOST:PORT, or a port alone, which is on loopback.
std::optional<ShareAddress> addressOrPort(std::string_view text) {
    if (isDigits(text)) {
        const auto number = wholeNumber(text, 5);
        if (!number || *number < 1 || *number > 65535) return std::nullopt;
        return ShareAddress{"127.0.0.1", static_cast<std::uint16_t>(*number)};
    }
    return shareAddress(text);
}

void applyPrograms(const Entries& entries, StationOptions& options) {
    const std::array<std::pair<Key, std::optional<ShareAddress>*>, 3> addresses{{
        {Key::flrig, &options.flrig},
        {Key::radioinfo, &options.radioinfo},
        {Key::stateJson, &options.stateJson},
    }};
    for (const auto& [key, target] : addresses) {
        const auto& e = entries[key];
        if (!e) continue;
        *target = addressOrPort(e->value);
        if (!*target)
            fail(e->line, std::string(keyNames[static_cast<std::size_t>(key)].name) + " " +
                              shown(e->value) + " is not host:port, such as 127.0.0.1:12345");
    }
    for (const Entry& e : entries.civPorts()) {
        if (!isPlainPortName(e.value))
            fail(e.line, "civ_port " + shown(e.value) +
                             " is not a plain name in the station folder (letters, digits, "
                             "- _ . ; not COMn, not a file of the station)");
        for (const std::string& earlier : options.civPorts)
            if (earlier == e.value) fail(e.line, "civ_port " + shown(e.value) + " given twice");
        options.civPorts.emplace_back(e.value);
    }
}

// "tcp://HOST:PORT" or "rfc2217://HOST:PORT", HOST as the share key takes it.
std::optional<NetworkPort> networkPort(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, NetworkProtocol>, 2> schemes{{
        {"tcp://", NetworkProtocol::raw},
        {"rfc2217://", NetworkProtocol::rfc2217},
    }};
    for (const auto& [scheme, protocol] : schemes) {
        // substr shortens itself when the text is shorter than the scheme, so the comparison
        // simply fails.
        if (text.substr(0, scheme.size()) != scheme) continue;
        const auto address = shareAddress(text.substr(scheme.size()));
        if (!address) return std::nullopt;
        return NetworkPort{protocol, address->host, address->port};
    }
    return std::nullopt;
}

void applyNetworkPorts(const Entries& entries, StationOptions& options) {
    // Index 0 is com1 and index 1 is com2; networkPortOf relies on the same shift by one.
    constexpr std::array<Key, 2> keys{Key::com1, Key::com2};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& e = entries[keys[i]];
        if (!e) continue;
        options.networkPorts[i] = networkPort(e->value);
        if (!options.networkPorts[i])
            fail(e->line, "com" + std::to_string(i + 1) + " " + shown(e->value) +
                              " is not tcp://HOST:PORT or rfc2217://HOST:PORT");
    }
}

void applyControlLines(const Entries& entries, StationOptions& options) {
    // Must run before applyTransmit, which may force one of these levels off and would otherwise
    // be overwritten.
    if (const auto& e = entries[Key::dtr]) options.dtr = onOff(*e, "dtr");
    if (const auto& e = entries[Key::rts]) options.rts = onOff(*e, "rts");
}

std::optional<PttMethod> pttMethod(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, PttMethod>, 4> methods{{
        {"cat", PttMethod::cat},
        {"rts", PttMethod::rts},
        {"dtr", PttMethod::dtr},
        {"none", PttMethod::none},
    }};
    // "none" is a method of its own; an empty result means that the word is not known.
    for (const auto& [name, method] : methods)
        if (text == name) return method;
    return std::nullopt;
}

// A line that keys the transmitter is held off except while transmitting: "on" written out
// for it is a contradiction, and left unwritten it is off, never the usual on.
void holdKeyingLineOff(const Entries& entries, const Entry& ptt, StationOptions& options) {
    const bool onRts = options.ptt == PttMethod::rts;
    // With cat or none no control line keys the transmitter, so both levels stay as they are.
    if (!onRts && options.ptt != PttMethod::dtr) return;
    const std::string_view key = onRts ? "rts" : "dtr";
    const auto& written = entries[onRts ? Key::rts : Key::dtr];
    bool& level = onRts ? options.rts : options.dtr;
    // The level may be on merely by default, so the entry is needed to tell whether the operator
    // wrote it. With ptt = rts, the line rts = on is a fault, while rts = off or no rts line ends
    // with the level off.
    if (written && level)
        fail(ptt.line, "ptt " + std::string(key) + " keys the transmitter on " +
                           (onRts ? "RTS" : "DTR") + ", which " + std::string(key) +
                           " = on (line " + std::to_string(written->line) + ") would hold on");
    level = false;
}

void applyTransmit(const Entries& entries, StationOptions& options) {
    if (const auto& e = entries[Key::pttPort]) {
        if (e->value != "COM1" && e->value != "COM2")
            fail(e->line, "ptt_port " + shown(e->value) + " is not COM1 or COM2");
        options.pttPort = e->value == "COM1" ? 1 : 2;
    }
    if (const auto& e = entries[Key::txTimeout]) {
        const auto value = wholeNumber(e->value, 3);
        if (!value || *value < 1 || *value > longestTxTimeoutSeconds)
            fail(e->line, "tx_timeout " + shown(e->value) + " is not a number of seconds 1 to " +
                              std::to_string(longestTxTimeoutSeconds));
        options.txTimeoutSeconds = static_cast<int>(*value);
    }
    if (const auto& e = entries[Key::ptt]) {
        options.ptt = pttMethod(e->value);
        if (!options.ptt) fail(e->line, "ptt " + shown(e->value) + " is not cat, rts, dtr or none");
        holdKeyingLineOff(entries, *e, options);
        // Raw TCP carries bytes only: a line keyed there would key nothing while saying it did.
        const bool byLine = options.ptt == PttMethod::rts || options.ptt == PttMethod::dtr;
        const auto network = networkPortOf(options, options.pttPort);
        if (byLine && network && network->protocol == NetworkProtocol::raw)
            fail(e->line, "ptt " + std::string(e->value) + " keys a control line, which COM" +
                              std::to_string(options.pttPort) +
                              " over raw tcp:// cannot carry (rfc2217:// can)");
    }
}

StationOptions parse(std::span<const std::uint8_t> bytes) {
    const Entries entries =
        readEntries(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    StationOptions options;
    applyRig(entries, options.profile);
    applyAddresses(entries, options.profile);
    applyLineFacts(entries, options.profile);
    applyCoverage(entries, options.profile);
    applyShare(entries, options);
    applyControlLines(entries, options);
    applyNetworkPorts(entries, options);
    applyTransmit(entries, options);
    applyPrograms(entries, options);
    return options;
}

}  // namespace

bool isPlainPortName(std::string_view name) {
    if (name.empty() || name.size() > 32 || name.front() == '.' || name.front() == '-')
        return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '.' || c == '-' || c == '_'))
            return false;
    // The ports rigdx itself opens by name, and the station's own files.
    if (name.size() >= 4 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com") &&
        isDigits(name.substr(3)))
        return false;
    const auto upper = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    };
    const std::string big = upper(name);
    if (big.substr(0, 6) == "RIGDX." || (big.size() > 4 && big.substr(big.size() - 4) == ".SCR"))
        return false;
    return true;
}

std::variant<StationOptions, OptionsFault> parseStationOptions(
    std::span<const std::uint8_t> bytes) {
    // Only Fault becomes a value; other exceptions, such as a failed allocation, go on to the
    // caller.
    try {
        return parse(bytes);
    } catch (const Fault& fault) {
        return fault.fault;
    }
}

std::string faultMessage(const OptionsFault& fault) {
    std::string message = stationOptionsFileName;
    if (fault.line > 0) message += " line " + std::to_string(fault.line);
    return message + ": " + fault.what;
}

std::optional<NetworkPort> networkPortOf(const StationOptions& options, int portNumber) {
    // Covers the 0 that portNumberOf gives when a setting ends in no usable digit, as well as
    // numbers beyond the array. An empty result also means that the port has no network address
    // set.
    if (portNumber < 1 || portNumber > static_cast<int>(options.networkPorts.size()))
        return std::nullopt;
    return options.networkPorts[static_cast<std::size_t>(portNumber - 1)];
}

// Judges the text alone and looks up no names, so another name for this machine gives false.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // The prefix is not enough, since "127.example" may be a host name; the loop checks every
    // part.
    if (host.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::size_t start = 0;
    // Runs once more when start equals the size, so the empty part after a final dot is seen and
    // refused.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string::npos) end = host.size();
        const auto value = wholeNumber(std::string_view(host).substr(start, end - start), 3);
        if (!value || *value > 255) return false;
        ++parts;
        start = end + 1;
    }
    // Short forms such as "127.1" do not count.
    return parts == 4;
}

std::optional<std::variant<StationOptions, OptionsFault>> readStationOptionsFile(
    const std::filesystem::path& path) {
    std::error_code error;
    // Looks at the link itself, so a dangling link counts as present and becomes a fault below
    // instead of passing for an absent file. A link to a regular file is accepted, as the next
    // check follows it.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return std::nullopt;
    if (!std::filesystem::is_regular_file(path, error))
        return OptionsFault{0, "not a regular file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return OptionsFault{0, "cannot be read"};
    constexpr std::size_t most = stationOptionsFileLimit;
    std::vector<std::uint8_t> bytes;
    // Lets in one byte more than the limit, which is enough to notice a file that is too long
    // without reading all of it.
    for (std::istreambuf_iterator<char> at(in), end; at != end && bytes.size() <= most; ++at)
        bytes.push_back(static_cast<std::uint8_t>(*at));
    if (bytes.size() > most)
        return OptionsFault{0, "longer than " + std::to_string(most) + " bytes"};
    return parseStationOptions(bytes);
}

// Holds the defaults until a load succeeds; resetRecords puts them back through this reference.
StationOptions& stationOptions() {
    return theOptions;
}

void loadStationOptions() {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = console::devices().files->readFile(stationOptionsFileName, stationOptionsFileLimit);
    } catch (const console::Failure& failure) {
        // An absent file is no error: it gives the defaults, and their profile must still reach
        // rigProfile() to replace that of an earlier load.
        if (console::fileAbsent(failure)) {
            theOptions = StationOptions{};
            rigProfile() = theOptions.profile;
            return;
        }
        // The file store says the same of both.
        throw OptionsError({0, failure.condition() == console::Condition::badFileMode
                                   ? "not a regular file, or longer than " +
                                         std::to_string(stationOptionsFileLimit) + " bytes"
                                   : std::string("cannot be read: ") + failure.what()});
    }
    // Parsed into a local first, so a fault leaves the earlier options and profile in place.
    const auto result = parseStationOptions(bytes);
    if (const auto* fault = std::get_if<OptionsFault>(&result)) throw OptionsError(*fault);
    theOptions = std::get<StationOptions>(result);
    // This is a copy: later changes made through rigProfile() do not reach the profile inside
    // theOptions.
    rigProfile() = theOptions.profile;
}

}  // namespace records
