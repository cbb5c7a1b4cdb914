// The answer formatter. Its forms are those rigctld writes, byte for byte, so that Hamlib's
// NET rigctl backend and scripts written for rigctld read them unchanged.
#include "share/answers.h"

#include <charconv>
#include <cmath>

#include "civ/civ.h"

namespace share {

// std::to_chars ignores the locale and writes no terminator, so the string is built from the end
// pointer it returns. The longest 64-bit value takes 20 characters, so 24 always suffice and the
// error code needs no check.
std::string hertzText(std::int64_t hertz) {
    char text[24];
    const auto result = std::to_chars(std::begin(text), std::end(text), hertz);
    return std::string(text, result.ptr);
}

const char* vfoName(Vfo vfo) {
    return vfo == Vfo::b ? "VFOB" : "VFOA";
}

Answer frequencyAnswer(std::int64_t hertz) {
    return {Reply::ok, {{"Frequency", hertzText(hertz)}}, {}};
}

// A code missing from the mode table gives an empty string, not null, so callers can build a
// string from the result. A mode whose data name is empty keeps its plain name even when data is
// set.
const char* protocolNameOf(std::uint8_t modeCode, bool data) {
    const civ::Mode* mode = civ::anyModeForCode(modeCode);
    if (!mode) return "";
    return data && *mode->dataProtocolName ? mode->dataProtocolName : mode->protocolName;
}

// The order of the two values matters: the plain form sends them without their keys, so a client
// tells mode from passband only by position.
Answer modeAnswer(std::uint8_t modeCode, long passbandHz, bool data) {
    return {Reply::ok,
            {{"Mode", protocolNameOf(modeCode, data)}, {"Passband", std::to_string(passbandHz)}},
            {}};
}

Answer splitFrequencyAnswer(std::int64_t hertz) {
    return {Reply::ok, {{"TX Frequency", hertzText(hertz)}}, {}};
}

Answer splitModeAnswer(std::uint8_t modeCode, long passbandHz, bool data) {
    return {
        Reply::ok,
        {{"TX Mode", protocolNameOf(modeCode, data)}, {"TX Passband", std::to_string(passbandHz)}},
        {}};
}

Answer levelAnswer(int value) {
    return {Reply::ok, {{"Level Value", std::to_string(value)}}, {}};
}

Answer vfoAnswer(Vfo vfo) {
    return {Reply::ok, {{"VFO", vfoName(vfo)}}, {}};
}

Answer splitAnswer(bool split, Vfo transmitVfo) {
    return {Reply::ok, {{"Split", split ? "1" : "0"}, {"TX VFO", vfoName(transmitVfo)}}, {}};
}

Answer pttAnswer(int ptt) {
    return {Reply::ok, {{"PTT", std::to_string(ptt)}}, {}};
}

Answer powerStatusAnswer(bool on) {
    return {Reply::ok, {{"Power Status", on ? "1" : "0"}}, {}};
}

// VFO mode: off, clients send their commands without a VFO argument; on, with one.
Answer checkVfoAnswer(bool vfoMode) {
    return {Reply::ok, {{"ChkVFO", vfoMode ? "1" : "0"}}, {}};
}

// A client's own lock: it stops nothing, as rigctld's does not.
Answer lockModeAnswer(bool locked) {
    return {Reply::ok, {{"Locked", locked ? "1" : "0"}}, {}};
}

// The dump goes in as the block, not as a value, so formatAnswer adds no key, newline or separator
// to it.
Answer stateAnswer(std::string dump) {
    return {Reply::ok, {}, std::move(dump)};
}

namespace {

// Hamlib's level bits.
constexpr std::uint64_t bit(int n) {
    // The one is widened before the shift because the table below uses bits up to 39, beyond a
    // 32-bit int.
    return std::uint64_t{1} << n;
}

using enum Control;

// Two rows read powerMeter, so the control alone does not identify a level; levelText tells these
// two apart by name.
constexpr LevelName levels[] = {
    {"STRENGTH", sMeter, false, bit(30)},
    {"RFPOWER", rfPower, true, bit(12)},
    {"AF", afGain, true, bit(3)},
    {"KEYSPD", keySpeed, true, bit(14)},
    {"SWR", swrMeter, false, bit(28)},
    {"ALC", alcMeter, false, bit(29)},
    {"COMP_METER", compMeter, false, bit(33)},
    {"RFPOWER_METER", powerMeter, false, bit(32)},
    {"RFPOWER_METER_WATTS", powerMeter, false, bit(39)},
};

// The IC-7300's tables, which Hamlib's ICOM driver uses for the rigs of its kind.
constexpr std::pair<int, double> strengthTable[] = {{0, -54},  {10, -48}, {30, -36}, {60, -24},
                                                    {90, -12}, {120, 0},  {241, 64}};
// Serves both power meter levels: as watts directly, and divided by 100 as a fraction, which
// therefore reaches 1.2 at reading 255.
constexpr std::pair<int, double> wattsTable[] = {
    {0, 0},    {21, 5},   {43, 10},  {65, 15},  {83, 20},   {95, 25},  {105, 30},
    {114, 35}, {124, 40}, {143, 50}, {183, 75}, {213, 100}, {255, 120}};
constexpr std::pair<int, double> swrTable[] = {
    {0, 1.0}, {48, 1.5}, {80, 2.0}, {120, 3.0}, {240, 6.0}};
constexpr std::pair<int, double> alcTable[] = {{0, 0}, {120, 1}};
constexpr std::pair<int, double> compTable[] = {{0, 0}, {130, 15}, {241, 30}};

std::string fixedText(double value) {
    char text[48];
    const auto result =
        std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

}  // namespace

// In single precision, as Hamlib computes it, so that its sixth decimal comes out the same.
double calibrated(std::span<const std::pair<int, double>> table, int reading) {
    // The table must be non-empty with its readings in ascending order. Readings outside it are
    // held at the end values, not extrapolated.
    if (reading <= table.front().first) return table.front().second;
    for (std::size_t i = 1; i < table.size(); ++i)
        if (reading < table[i].first) {
            const float lowValue = static_cast<float>(table[i - 1].second);
            const float highValue = static_cast<float>(table[i].second);
            // The step is measured down from the upper point. SWR reading 100 lies between 80
            // (2.0) and 120 (3.0): 20 * 1.0 / 40 = 0.5, so the result is 2.5.
            const float step = static_cast<float>(table[i].first - reading) *
                               (highValue - lowValue) /
                               static_cast<float>(table[i].first - table[i - 1].first);
            return static_cast<double>(highValue - step);
        }
    return table.back().second;
}

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and must not be freed.
const LevelName* levelNamed(std::string_view name) {
    for (const LevelName& level : levels)
        if (name == level.name) return &level;
    return nullptr;
}

std::span<const LevelName> levelNames() {
    return levels;
}

// Key speed: 6 to 48 words a minute over the readings 0 to 255.
constexpr int slowestKeying = 6, fastestKeying = 48;

std::string levelText(const LevelName& level, int reading) {
    switch (level.control) {
        case sMeter:
            return std::to_string(
                static_cast<int>(std::lround(calibrated(strengthTable, reading))));
        case keySpeed:
            // Dividing by 255.0 keeps the fraction until the rounding: reading 128 gives 6 +
            // 21.08, printed as "27".
            return std::to_string(static_cast<int>(
                std::lround(slowestKeying + reading * (fastestKeying - slowestKeying) / 255.0)));
        case swrMeter:
            return fixedText(calibrated(swrTable, reading));
        case alcMeter:
            return fixedText(calibrated(alcTable, reading));
        case compMeter:
            return fixedText(calibrated(compTable, reading));
        case powerMeter:
            if (std::string_view(level.name) == "RFPOWER_METER_WATTS")
                return fixedText(calibrated(wattsTable, reading));
            // Reading 143 is 50 W and prints as "0.500000".
            return fixedText(static_cast<float>(calibrated(wattsTable, reading)) / 100.0f);
        default:
            // Reached by the RF power and AF gain levels, whose readings 0 to 255 become 0 to 1.
            return fixedText(static_cast<float>(reading) / 255.0f);
    }
}

// The settable flag is not consulted here, so a meter level gets a reading too; refusing to set
// one is up to the caller.
std::optional<int> readingOf(const LevelName& level, double value) {
    if (level.control == keySpeed) {
        if (value < slowestKeying || value > fastestKeying) return std::nullopt;
        // The inverse of levelText's key speed: 27 gives 21 * 255 / 42 = 127.5, rounded to 128,
        // which reads back as 27.
        return static_cast<int>(
            std::lround((value - slowestKeying) * 255.0 / (fastestKeying - slowestKeying)));
    }
    if (value < 0 || value > 1) return std::nullopt;
    // Cut, not rounded, as Hamlib's ICOM driver does: 0.5 is 127.
    return static_cast<int>(value * 255.0);
}

// The null key makes the extended forms print the bare text, without a "Key: " prefix.
Answer levelValueAnswer(std::string text) {
    return {Reply::ok, {{nullptr, std::move(text)}}, {}};
}

// A default Answer is ok with no values and no block, which the plain form turns into a report
// line.
Answer doneAnswer() {
    return {};
}

Answer faultAnswer(Reply reply) {
    return {reply, {}, {}};
}

// A code that modeForCode does not know gets the passband of the table's first row, so there is
// always a number to report.
long passbandOf(std::uint8_t modeCode) {
    const civ::Mode* mode = civ::modeForCode(modeCode);
    return mode ? mode->passbandHz : civ::modeTable[0].passbandHz;
}

namespace {

// The enumerator's number goes out on the wire, so renumbering Reply changes the protocol. The
// line ends in a newline whatever separator the client chose.
std::string reportLine(Reply reply) {
    return "RPRT " + std::to_string(static_cast<int>(reply)) + "\n";
}

}  // namespace

std::string formatAnswer(const Request& request, const Answer& answer) {
    // Quitting is acknowledged alike in every form.
    if (request.command == Command::quit) return reportLine(answer.reply);

    // Separator 0 selects the plain form. A fault sends its report alone, and a successful get
    // sends its values or block with no report after them: a frequency answer is just "7074000"
    // and a newline.
    if (request.separator == 0) {
        if (answer.reply != Reply::ok) return reportLine(answer.reply);
        if (answer.values.empty() && answer.block.empty()) return reportLine(Reply::ok);
        std::string text;
        for (const Value& v : answer.values) text += v.text + "\n";
        return text + answer.block;
    }

    const char sep = request.separator;
    // rigctld answers this one with its single record and no report.
    if (request.command == Command::checkVfo && answer.reply == Reply::ok && !answer.values.empty())
        return std::string(answer.values.front().key) + ": " + answer.values.front().text + "\n";

    // With separator ";" a frequency answer is the echoed command and its colon, then ";Frequency:
    // 7074000;" and the report line. A fault keeps the echo and the report but drops the records.
    std::string text = std::string(request.longName) + ":";
    for (const std::string& argument : request.arguments) text += " " + argument;
    text += sep;
    if (answer.reply == Reply::ok) {
        for (const Value& v : answer.values)
            text += (v.key ? std::string(v.key) + ": " : std::string()) + v.text + sep;
        // No separator follows the block, so it has to end its own last line or the report would
        // run into it.
        text += answer.block;
    }
    return text + reportLine(answer.reply);
}

}  // namespace share
