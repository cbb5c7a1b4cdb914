// Answers of the shared control port in rigctld's forms: the plain form (values one a line,
// "RPRT n" for a set or a fault) and the extended forms (the command echoed by its long name,
// "Key: value" records, "RPRT n" last, each record ended by the client's separator).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "share/requests.h"

namespace share {

// The readings and settings of the newer rigs, by what they are, not by their codes.
enum class Control {
    sMeter,
    powerMeter,
    swrMeter,
    alcMeter,
    compMeter,
    rfPower,
    afGain,
    keySpeed,
    ritOffset,
    ritOn,
    xitOn,
};

struct Value {
    // The record's name in the extended forms, e.g. "Frequency"; null: the value stands alone.
    const char* key;
    std::string text;  // the value, e.g. "7074000"
};

struct Answer {
    Reply reply = Reply::ok;
    std::vector<Value> values;  // none for a set command
    // A block sent as it stands in every form (the state dump), after the values.
    std::string block;
};

std::string formatAnswer(const Request& request, const Answer& answer);

// The answers of the served gets, with the record names rigctld gives them.
Answer frequencyAnswer(std::int64_t hertz);
// With `data`, the mode's data name (PKTUSB) where it has one.
Answer modeAnswer(std::uint8_t modeCode, long passbandHz, bool data = false);
Answer splitFrequencyAnswer(std::int64_t hertz);
Answer splitModeAnswer(std::uint8_t modeCode, long passbandHz, bool data);
Answer levelAnswer(int value);
Answer vfoAnswer(Vfo vfo);
Answer splitAnswer(bool split, Vfo transmitVfo);
Answer pttAnswer(int ptt);
Answer powerStatusAnswer(bool on);
// Off until the client asks for the VFO mode (\set_vfo_opt 1).
Answer checkVfoAnswer(bool vfoMode = false);
Answer lockModeAnswer(bool locked = false);
Answer stateAnswer(std::string dump);
// Hamlib's levels served where the rig has them: name, what is read, whether a client may set
// it, and its bit in the state dump's level masks.
struct LevelName {
    const char* name;
    Control control;
    bool settable;
    std::uint64_t bit;
};
const LevelName* levelNamed(std::string_view name);
std::span<const LevelName> levelNames();
// A reading as the level's value, in the form rigctld prints it ("-18", "0.501961").
std::string levelText(const LevelName& level, int reading);
// The reading a client's value stands for; none outside the level's range.
std::optional<int> readingOf(const LevelName& level, double value);
// Hamlib's calibration of a meter: the value at each reading, straight between them.
double calibrated(std::span<const std::pair<int, double>> table, int reading);
Answer levelValueAnswer(std::string text);

// A set carried out, or any request refused with its code.
Answer doneAnswer();
Answer faultAnswer(Reply reply);

// The fixed passband this rig reports for a mode: SSB, CW and RTTY 2.4 kHz, AM 8, FM 15.
long passbandOf(std::uint8_t modeCode);
// The protocol's name of a mode, or of its data mode.
const char* protocolNameOf(std::uint8_t modeCode, bool data);

// Hertz as the protocol writes a frequency: a whole number.
std::string hertzText(std::int64_t hertz);

// The protocol's name of a VFO: "VFOA" or "VFOB".
const char* vfoName(Vfo vfo);

}  // namespace share
