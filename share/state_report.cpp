// The texts of the state datagrams, built from the rig state the link keeps.
#include "share/state_report.h"

#include <cstdio>

#include "civ/civ.h"
#include "share/answers.h"
#include "share/xmlrpc.h"

namespace share {
namespace {

// Builds the XML and JSON texts that describe the rig to other programs, and decides when one is
// due. snapshotOf() copies what the reports need out of the rig state; radioInfoXml() and
// stateJson() then work from that copy alone. Values that are missing become empty text or 0
// rather than being left out. ReportSchedule::due() compares snapshots, so a field added to a
// report must be part of Snapshot and its comparison for a change in it to trigger a report.
const char* yes(bool b) {
    return b ? "True" : "False";
}

const char* json(bool b) {
    return b ? "true" : "false";
}

// N1MM's mode names: the sideband of a data mode is its mode.
std::string radioInfoMode(const std::optional<records::RigMode>& mode) {
    // No mode, or a code beyond modeTable, gives an empty name; the check also guards the index
    // below.
    if (!mode || mode->code >= civ::modeTable.size()) return "";
    return civ::modeTable[mode->code].protocolName;
}

// Hamlib's names, PKTUSB and the rest for the data modes.
std::string hamlibMode(const std::optional<records::RigMode>& mode) {
    if (!mode || mode->code >= civ::modeTable.size()) return "";
    const civ::Mode& m = civ::modeTable[mode->code];
    // A mode with no data name of its own keeps its plain name even when the data flag is set.
    if (mode->data && *m.dataProtocolName != '\0') return m.dataProtocolName;
    return m.protocolName;
}

// Units of 10 Hz, with the last digit cut, not rounded: 14,074,009 Hz gives "1407400". An unknown
// frequency gives "0".
std::string tens(const std::optional<std::int64_t>& hertz) {
    return hertz ? std::to_string(*hertz / 10) : "0";
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and
        // wrongly taken for control characters. They pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < ' ') {
            char escapedByte[8];
            std::snprintf(escapedByte, sizeof escapedByte, "\\u%04X", byte);
            out += escapedByte;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string vfoJson(const char* name, const std::optional<std::int64_t>& hertz,
                    const std::optional<records::RigMode>& mode, bool ptt, bool rx, bool tx) {
    // The width follows from the mode code alone, and is 0 where hamlibMode() gives an empty name.
    const long width = mode && mode->code < civ::modeTable.size() ? passbandOf(mode->code) : 0;
    return std::string("    {\n      \"name\": \"") + name +
           "\",\n      \"freq\": " + std::to_string(hertz.value_or(0)) +
           ",\n      \"mode\": " + jsonText(hamlibMode(mode)) +
           ",\n      \"width\": " + std::to_string(width) + ",\n      \"ptt\": " + json(ptt) +
           ",\n      \"rx\": " + json(rx) + ",\n      \"tx\": " + json(tx) + "\n    }";
}

}  // namespace

Snapshot snapshotOf(const records::RigState& rig) {
    Snapshot s;
    s.frequencyHz = rig.current.frequencyHz;
    s.mode = rig.current.mode;
    s.onB = rig.inUse == records::InUse::vfoB;
    const records::Tuning& other = rig.vfos[s.onB ? 0 : 1];
    // Outside VFO A and B there is no "other" VFO to speak of, so both fields stay empty and
    // transmitHertz() falls back to the frequency in use.
    if (rig.inUse == records::InUse::vfoA || rig.inUse == records::InUse::vfoB) {
        s.otherHz = other.frequencyHz;
        s.otherMode = other.mode;
    }
    s.split = rig.split;
    s.transmitting = rig.transmitting;
    return s;
}

// With split on, 14,074,000 in use and 14,076,000 on the other VFO, this gives 14,076,000; with
// split off or the other unknown, 14,074,000.
std::optional<std::int64_t> transmitHertz(const Snapshot& s) {
    return s.split && s.otherHz ? s.otherHz : s.frequencyHz;
}

std::string radioInfoXml(const Snapshot& s, const std::string& rigName,
                         const std::string& stationName) {
    std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RadioInfo>\r\n";
    // Only the value is escaped; the tag is written as given and must already be a valid name.
    const auto line = [&x](const char* tag, const std::string& value) {
        x += std::string("\t<") + tag + ">" + xmlrpc::escaped(value) + "</" + tag + ">\r\n";
    };
    line("app", "rigdx");
    line("StationName", stationName);
    line("RadioNr", "1");
    line("Freq", tens(s.frequencyHz));
    line("TXFreq", tens(transmitHertz(s)));
    line("Mode", radioInfoMode(s.mode));
    line("OpCall", "");
    line("IsRunning", "False");
    line("FocusEntry", "0");
    line("EntryWindowHwnd", "0");
    line("Antenna", "-1");
    line("Rotors", "");
    line("FocusRadioNr", "1");
    line("IsStereo", "False");
    line("IsSplit", yes(s.split));
    line("ActiveRadioNr", "1");
    line("IsTransmitting", yes(s.transmitting));
    line("FunctionKeyCaption", "");
    line("RadioName", rigName);
    line("AuxAntSelected", "-1");
    line("AuxAntSelectedName", "");
    // "Connected" here means that a frequency is known, the same test that stateJson() uses for
    // "OK" or "Offline".
    line("IsConnected", yes(s.frequencyHz.has_value()));
    x += "</RadioInfo>\r\n";
    return x;
}

std::string stateJson(const Snapshot& s, const std::string& rigName, std::uint32_t sequence,
                      const std::string& utcTime) {
    std::string modes;
    for (const civ::Mode& m : civ::modeTable) {
        modes += m.protocolName;
        modes += ' ';
    }
    // VFO A first, whichever is in use; the receiving one and the transmitting one marked.
    const bool aInUse = !s.onB;
    // Split moves transmission to the VFO not in use. With B in use and split on, aInUse is false
    // and txOnA true: A is marked tx and B rx. Without split both marks fall on B.
    const bool txOnA = s.split ? !aInUse : aInUse;
    std::string j = "{\n  \"app\": \"rigdx\",\n  \"version\": \"1.0.0\",\n  \"seq\": " +
                    std::to_string(sequence) + ",\n  \"time\": " + jsonText(utcTime) +
                    ",\n  \"crc\": 0,\n  \"rig\": {\n    \"id\": " + jsonText(rigName + ":rigdx") +
                    ",\n    \"status\": \"" + (s.frequencyHz ? "OK" : "Offline") +
                    "\",\n    \"errorMsg\": \"\",\n    \"name\": " + jsonText(rigName) +
                    ",\n    \"split\": " + json(s.split) + ",\n    \"splitVfo\": \"" +
                    (txOnA ? "VFOA" : "VFOB") +
                    "\",\n    \"satMode\": false,\n    \"modelist\": " + jsonText(modes) +
                    "\n  },\n  \"vfos\": [\n";
    // The snapshot is kept as "in use" and "other"; here it is sorted back into A and B. In memory
    // mode onB is false, so the memory's frequency appears under VFOA and VFOB shows 0.
    const auto& aHz = aInUse ? s.frequencyHz : s.otherHz;
    const auto& aMode = aInUse ? s.mode : s.otherMode;
    const auto& bHz = aInUse ? s.otherHz : s.frequencyHz;
    const auto& bMode = aInUse ? s.otherMode : s.mode;
    // "ptt" is true only while transmitting, and only on the VFO that transmits.
    j += vfoJson("VFOA", aHz, aMode, s.transmitting && txOnA, aInUse, txOnA) + ",\n";
    j += vfoJson("VFOB", bHz, bMode, s.transmitting && !txOnA, !aInUse, !txOnA) + "\n";
    j += "  ]\n}\n";
    return j;
}

// True for the first snapshot, for any change, and for an unchanged one once reportSeconds have
// passed. A true answer also records the report as sent, so the caller should ask once and then
// send. After a report at 50.0, a change at 50.1 is due at once and the period restarts from 50.1.
bool ReportSchedule::due(const Snapshot& now, double seconds) {
    if (sent_ && *sent_ == now && seconds - sentAt_ < reportSeconds) return false;
    sent_ = now;
    sentAt_ = seconds;
    return true;
}

}  // namespace share
