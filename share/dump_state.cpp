// The state dump. Every line is short (the client reads lines of at most 96 bytes in older
// releases) and each list ends with its terminator line, which the client looks for.
#include "share/dump_state.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "share/answers.h"

namespace share {
namespace {

// Hamlib's bits of the mode table's modes (AM 1, CW 2, USB 4, LSB 8, RTTY 10h, FM 20h), and of
// their data modes (PKTLSB 400h, PKTUSB 800h, PKTAM 400000h, PKTFM 1000h).
struct ModeBits {
    std::uint64_t plain;
    std::uint64_t data;
};
constexpr std::uint64_t bit(int n) {
    return std::uint64_t{1} << n;
}
constexpr ModeBits bitsOf[] = {{bit(3), bit(10)}, {bit(2), bit(11)}, {bit(0), bit(22)},
                               {bit(1), 0},       {bit(4), 0},       {bit(5), bit(12)}};

// VFO A and VFO B.
constexpr const char* bothVfos = "0x3";

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

const civ::RigProfile& profileOf(const RigFacts& facts) {
    return facts.profile ? *facts.profile : civ::firstRig;
}

bool hasDataModes(const civ::RigProfile& profile) {
    return profile.commands.dataMode || profile.commands.selectedVfo;
}

std::string range(const RigFacts& facts) {
    // start, end (Hz), modes, lowest and highest power (-1: not known), VFOs, antennas.
    return hertzText(facts.lowestHz) + ".000000 " + hertzText(facts.highestHz) + ".000000 " +
           hex(modeBits(profileOf(facts))) + " -1 -1 " + bothVfos + " 0x0\n";
}

// Hamlib's way of writing a passband: "500.0 Hz", "2.4000 kHz".
std::string widthText(long hertz) {
    char text[32];
    if (hertz >= 1000)
        std::snprintf(text, sizeof text, "%.4f kHz", static_cast<double>(hertz) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.1f Hz", static_cast<double>(hertz));
    return text;
}

// Hamlib's bits of the modes beyond the menu's six that it names: WFM, CWR, RTTYR, AMS.
std::uint64_t moreModeBit(const civ::Mode& mode) {
    const std::string_view name = mode.protocolName;
    if (name == "WFM") return bit(6);
    if (name == "CWR") return bit(7);
    if (name == "RTTYR") return bit(8);
    if (name == "AMS") return bit(9);
    return 0;
}

std::uint64_t bitOf(const civ::Mode& mode, bool data) {
    if (mode.code < civ::modeTable.size())
        return data ? bitsOf[mode.code].data : bitsOf[mode.code].plain;
    return moreModeBit(mode);
}

// Each mode the rig takes with its data mode after it, then those beyond the menu's six that
// Hamlib names.
template <class Each>
void forEachMode(const civ::RigProfile& profile, Each each) {
    for (const civ::Mode& mode : civ::modeTable) {
        if (!civ::takesMode(profile, mode)) continue;
        each(mode, false);
        if (hasDataModes(profile) && bitsOf[mode.code].data) each(mode, true);
    }
    for (const civ::Mode& mode : civ::allModes)
        if (mode.code >= civ::modeTable.size() && moreModeBit(mode) &&
            civ::takesModeCode(profile, mode.code))
            each(mode, false);
}

}  // namespace

std::uint64_t modeBits(const civ::RigProfile& profile) {
    std::uint64_t bits = 0;
    forEachMode(profile, [&](const civ::Mode& mode, bool data) { bits |= bitOf(mode, data); });
    return bits;
}

std::string modesText(const civ::RigProfile& profile) {
    std::string names;
    std::string widths = "Bandwidths:";
    forEachMode(profile, [&](const civ::Mode& mode, bool data) {
        const char* name = data ? mode.dataProtocolName : mode.protocolName;
        names += std::string(names.empty() ? "" : " ") + name;
        const long normal = civ::passbandOf(profile, mode.code, civ::filterNormal);
        const long narrow = profile.modeFilterByte
                                ? civ::passbandOf(profile, mode.code, civ::filterNarrow)
                                : normal;
        const long wide =
            profile.modeFilterByte ? civ::passbandOf(profile, mode.code, civ::filterWide) : normal;
        widths += std::string("\n\t") + name + "\tNormal: " + widthText(normal) +
                  ",\tNarrow: " + widthText(narrow) + ",\tWide: " + widthText(wide);
    });
    return names + "\n" + widths;
}

// CRC-32's reversed polynomial (EDB88320h).
constexpr std::uint32_t crcPolynomial = 3988292384u;

std::uint32_t crc32Of(std::string_view text) {
    std::uint32_t crc = ~0u;
    for (const char c : text) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (crcPolynomial & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string capsText(const RigFacts& facts, const civ::RigProfile& profile) {
    std::string levels;
    for (const LevelName& level : levelNames())
        if (facts.levelsRead & level.bit) levels += std::string(level.name) + "(0..0/0) ";
    std::string modes;
    forEachMode(profile, [&](const civ::Mode& mode, bool data) {
        modes += std::string(data ? mode.dataProtocolName : mode.protocolName) + " ";
    });
    std::string text = "Caps dump for model: 2\n";
    text += std::string("Model name:\t") + profile.name + "\n";
    text += "Mfg name:\tIcom\n";
    text += "Backend version:\trigdx\n";
    text += std::string("Rig type:\t") + (facts.transmit ? "Transceiver" : "Receiver") + "\n";
    text += std::string("PTT type:\t") + (facts.transmit ? "Rig capable" : "None") + "\n";
    text += "Port type:\tNetwork link\n";
    text += "Has targetable VFO: Y\n";
    const char* rit = facts.ritXit ? "-9.999kHz/+9.999kHz" : "-0.0kHz/+0.0kHz";
    text += std::string("Max RIT: ") + rit + "\n";
    text += std::string("Max XIT: ") + rit + "\n";
    text += "Get level: " + levels + "\n";
    text += "Mode list: " + modes + "\n";
    text += "VFO list: VFOA VFOB MEM \n";
    text += "RX ranges #1:\n\t" + hertzText(facts.lowestHz) + " Hz - " +
            hertzText(facts.highestHz) + " Hz\n";
    return text;
}

std::string dumpState(const RigFacts& facts) {
    std::string text;
    text += "1\n";  // protocol version
    text += "2\n";  // rig model: the network rig
    text += "0\n";  // ITU region (no longer used)
    text += range(facts);
    text += "0 0 0 0 0 0 0\n";  // end of receive ranges
    text += range(facts);
    text += "0 0 0 0 0 0 0\n";  // end of transmit ranges
    const civ::RigProfile& profile = profileOf(facts);
    const std::uint64_t modes = modeBits(profile);
    text += hex(modes) + " " + (profile.frequencyBytes > 4 ? "1" : "10") + "\n";  // tuning step
    text += "0 0\n";
    // Filters: each mode's passbands, the normal one first, as the rig reports them.
    // The modes of one width on one line; the normal filter first, then narrow and wide.
    for (const std::uint8_t filter : {civ::filterNormal, civ::filterNarrow, civ::filterWide}) {
        if (!profile.modeFilterByte && filter != civ::filterNormal) continue;
        std::vector<std::pair<long, std::uint64_t>> widths;
        forEachMode(profile, [&](const civ::Mode& mode, bool data) {
            const std::uint64_t modeBit = bitOf(mode, data);
            const long width = civ::passbandOf(profile, mode.code, filter);
            const auto same = std::find_if(widths.begin(), widths.end(),
                                           [&](const auto& w) { return w.first == width; });
            if (same == widths.end())
                widths.emplace_back(width, modeBit);
            else
                same->second |= modeBit;
        });
        for (const auto& [width, bits] : widths)
            text += hex(bits) + " " + std::to_string(width) + "\n";
    }
    text += "0 0\n";
    text += facts.ritXit ? "9999\n" : "0\n";  // largest RIT
    text += facts.ritXit ? "9999\n" : "0\n";  // largest XIT
    text += "0\n";                            // largest IF shift
    text += "0\n";                            // announcements
    text += "\n";                             // preamplifiers: none
    text += "\n";                             // attenuators: none
    // Functions RIT (bit 24) and XIT (bit 31).
    const char* functions = facts.ritXit ? "0x81000000" : "0x0";
    text += std::string(functions) + "\n";  // functions read
    text += std::string(functions) + "\n";  // functions set
    const std::uint64_t strength = std::uint64_t{1} << 30;
    text += hex(facts.levelsRead | (facts.sMeter ? strength : 0)) + "\n";  // levels read
    text += hex(facts.levelsSet) + "\n";                                   // levels set
    text += "0x0\n";                                                       // parameters read
    text += "0x0\n";                                                       // parameters set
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
