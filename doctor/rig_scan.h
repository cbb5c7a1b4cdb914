// The doctor's scan for a transceiver of unknown speed and address: at each common speed it asks
// everyone for the transceiver ID, then each known address for the frequency, and names the
// RIGDX.INI lines that reach what answered. It sends nothing but these questions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doctor {

// The line the scan talks on; the doctor's port, or a simulated one in the tests.
class ScanLine {
  public:
    virtual ~ScanLine() = default;
    // Sets the speed; false when the line cannot take it.
    virtual bool setSpeed(int baud) = 0;
    // Sends one question and gives what arrives within `windowSeconds` of its end.
    virtual std::vector<std::uint8_t> ask(const std::vector<std::uint8_t>& question,
                                          double windowSeconds) = 0;
};

// The speeds tried, most likely first.
std::vector<int> scanSpeeds();

struct ScanFind {
    int baud = 0;
    std::uint8_t address = 0;        // where the rig answered from
    std::optional<std::uint8_t> id;  // its transceiver ID, when it gave one
    int frequencyBytes = 0;          // 4 or 5, from its frequency answer; 0 when not asked
    std::string frequencyKHz;        // "14250", when it answered the frequency question
    std::string rigName;             // the table's row for the ID or the address; may be empty
};

// Tries every speed and address in turn and stops at the first rig that answers. `progress`
// (when given) hears one line per speed tried.
std::optional<ScanFind> scanForRig(ScanLine& line, void (*progress)(const std::string&) = nullptr);

// The RIGDX.INI lines that reach the rig found: rig, then what differs from the row's defaults.
std::vector<std::string> optionsLinesFor(const ScanFind& find);

// How long to listen after a question at `baud`: the answer's own length and a margin.
double answerWindowSeconds(int baud);

}  // namespace doctor
