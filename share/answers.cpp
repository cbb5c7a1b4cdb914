// The answer formatter. Its forms are those rigctld writes, byte for byte, so that Hamlib's
// NET rigctl backend and scripts written for rigctld read them unchanged.
#include "share/answers.h"

#include <charconv>

#include "civ/civ.h"

namespace share {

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

Answer modeAnswer(std::uint8_t modeCode, long passbandHz) {
    const civ::Mode* mode = civ::modeForCode(modeCode);
    return {Reply::ok,
            {{"Mode", mode ? mode->protocolName : ""}, {"Passband", std::to_string(passbandHz)}},
            {}};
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

// VFO mode off: clients send their commands without a VFO argument.
Answer checkVfoAnswer() {
    return {Reply::ok, {{"ChkVFO", "0"}}, {}};
}

// The frequency is never locked against clients.
Answer lockModeAnswer() {
    return {Reply::ok, {{"Locked", "0"}}, {}};
}

Answer stateAnswer(std::string dump) {
    return {Reply::ok, {}, std::move(dump)};
}

Answer doneAnswer() {
    return {};
}

Answer faultAnswer(Reply reply) {
    return {reply, {}, {}};
}

long passbandOf(std::uint8_t modeCode) {
    const civ::Mode* mode = civ::modeForCode(modeCode);
    return mode ? mode->passbandHz : civ::modeTable[0].passbandHz;
}

namespace {

std::string reportLine(Reply reply) {
    return "RPRT " + std::to_string(static_cast<int>(reply)) + "\n";
}

}  // namespace

std::string formatAnswer(const Request& request, const Answer& answer) {
    // Quitting is acknowledged alike in every form.
    if (request.command == Command::quit) return reportLine(answer.reply);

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

    std::string text = std::string(request.longName) + ":";
    for (const std::string& argument : request.arguments) text += " " + argument;
    text += sep;
    if (answer.reply == Reply::ok) {
        for (const Value& v : answer.values) text += std::string(v.key) + ": " + v.text + sep;
        text += answer.block;
    }
    return text + reportLine(answer.reply);
}

}  // namespace share
