// Answers of the shared control port in rigctld's forms: the plain form (values one a line,
// "RPRT n" for a set or a fault) and the extended forms (the command echoed by its long name,
// "Key: value" records, "RPRT n" last, each record ended by the client's separator).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "share/requests.h"

namespace share {

struct Value {
    const char* key;   // the record's name in the extended forms, e.g. "Frequency"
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
Answer checkVfoAnswer();
Answer lockModeAnswer();
Answer stateAnswer(std::string dump);
// A set carried out, or any request refused with its code.
Answer doneAnswer();
Answer faultAnswer(Reply reply);

// The fixed passband this rig reports for a mode: SSB, CW and RTTY 2.4 kHz, AM 8, FM 15.
long passbandOf(std::uint8_t modeCode);

// Hertz as the protocol writes a frequency: a whole number.
std::string hertzText(std::int64_t hertz);

// The protocol's name of a VFO: "VFOA" or "VFOB".
const char* vfoName(Vfo vfo);

}  // namespace share
