// The state dump. Every line is short (the client reads lines of at most 96 bytes in older
// releases) and each list ends with its terminator line, which the client looks for.
#include "share/dump_state.h"

#include "share/answers.h"

namespace share {
namespace {

// Hamlib's mode bits: AM 1, CW 2, USB 4, LSB 8, RTTY 10h, FM 20h.
constexpr const char* allModes = "0x3f";
// VFO A and VFO B.
constexpr const char* bothVfos = "0x3";
// Hamlib's level bit of the S-meter (STRENGTH).
constexpr const char* strengthBit = "0x40000000";

std::string range(const RigFacts& facts) {
    // start, end (Hz), modes, lowest and highest power (-1: not known), VFOs, antennas.
    return hertzText(facts.lowestHz) + ".000000 " + hertzText(facts.highestHz) + ".000000 " +
           allModes + " -1 -1 " + bothVfos + " 0x0\n";
}

}  // namespace

std::string dumpState(const RigFacts& facts) {
    std::string text;
    text += "1\n";  // protocol version
    text += "2\n";  // rig model: the network rig
    text += "0\n";  // ITU region (no longer used)
    text += range(facts);
    text += "0 0 0 0 0 0 0\n";  // end of receive ranges
    text += range(facts);
    text += "0 0 0 0 0 0 0\n";                // end of transmit ranges
    text += std::string(allModes) + " 10\n";  // tuning step: 10 Hz, the entry's finest
    text += "0 0\n";
    // Filters: the rig's fixed passband per mode (SSB, CW and RTTY 2.4 kHz, AM 8, FM 15).
    text += "0x1e 2400\n";
    text += "0x1 8000\n";
    text += "0x20 15000\n";
    text += "0 0\n";
    text += "0\n";                                                   // largest RIT
    text += "0\n";                                                   // largest XIT
    text += "0\n";                                                   // largest IF shift
    text += "0\n";                                                   // announcements
    text += "\n";                                                    // preamplifiers: none
    text += "\n";                                                    // attenuators: none
    text += "0x0\n";                                                 // functions read
    text += "0x0\n";                                                 // functions set
    text += std::string(facts.sMeter ? strengthBit : "0x0") + "\n";  // levels read
    text += "0x0\n";                                                 // levels set
    text += "0x0\n";                                                 // parameters read
    text += "0x0\n";                                                 // parameters set
    text += "vfo_ops=0x0\n";
    // Keyed through the rig's own command (or its line), else by VOX or a line of the client's.
    text += std::string("ptt_type=") + (facts.transmit ? "0x1" : "0x0") + "\n";
    // Frequency and mode "targetable": else an opening client switches the rig to VFO B and
    // back to read it. Without VFO mode the request names no VFO and reads the current one.
    text += "targetable_vfo=0x3\n";
    text += "has_set_vfo=1\n";
    text += "has_get_vfo=1\n";
    text += "has_set_freq=1\n";
    text += "has_get_freq=1\n";
    text += "has_set_conf=0\n";
    text += "has_get_conf=0\n";
    text += "has_power2mW=0\n";
    text += "has_mW2power=0\n";
    text += "timeout=" + std::to_string(facts.timeoutMs) + "\n";
    text += "rig_model=2\n";
    text += "rigctld_version=rigdx\n";
    text += "done\n";
    return text;
}

}  // namespace share
