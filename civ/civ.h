// The CI-V protocol facts: frame bytes, addresses, command codes, the modes, and the profile of
// the transceiver (addresses, speed, frequency bytes, memory channels, coverage). Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace civ {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 2> preamble{0xFE, 0xFE};
inline constexpr std::uint8_t endOfMessage = 0xFD;
inline constexpr std::uint8_t ack = 0xFB;  // the transceiver's "done"
inline constexpr std::uint8_t nak = 0xFA;  // the transceiver's "refused"
inline constexpr std::uint8_t broadcastAddress = 0x00;
// The controller address the newer rigs expect by default.
inline constexpr std::uint8_t newerControllerAddress = 0xE0;

enum class Command : std::uint8_t {
    transferFrequency = 0x00,  // the transceiver's own report of a new frequency
    transferMode = 0x01,       // the transceiver's own report of a new mode
    readBandEdges = 0x02,
    readFrequency = 0x03,
    readMode = 0x04,
    setFrequency = 0x05,
    setMode = 0x06,
    selectVfo = 0x07,     // data 00h VFO A, 01h VFO B; no data: VFO mode
    selectMemory = 0x08,  // data the channel in two BCD digits; no data: memory mode
    memoryWrite = 0x09,
    memoryToVfo = 0x0A,
    split = 0x0F,              // data 00h off, 01h on; no data: read
    level = 0x14,              // sub-command the level, then 0000 to 0255
    meter = 0x15,              // sub-command the meter, then 0000 to 0255
    function = 0x16,           // sub-command the function, then 00h off / 01h on
    sendCw = 0x17,             // CW text, up to 30 characters; FFh stops
    power = 0x18,              // 00h off, 01h on (with a wake-up preamble)
    readTransceiverId = 0x19,  // data 00h; newer rigs answer it sent to everyone
    various = 0x1A,            // memory contents, filter width, data mode and the rest
    transceiveLines = 0x1C,    // sub-command 00h transmit, then 00h / 01h
    ritXit = 0x21,             // sub-command 00h offset, 01h RIT on/off, 02h XIT on/off
    vfoFrequency = 0x25,       // 00h the selected VFO, 01h the unselected one; then the field
    vfoMode = 0x26,            // 00h / 01h, then mode, data flag, filter
};

// The sub-commands of the commands above, each named once.
namespace sub {
inline constexpr std::uint8_t vfoA = 0x00, vfoB = 0x01, vfoExchange = 0xB0, mainBand = 0xD0,
                              subBand = 0xD1;                         // after 07h
inline constexpr std::uint8_t transmit = 0x00;                        // after 1Ch
inline constexpr std::uint8_t transmitOff = 0x00, transmitOn = 0x01;  // after 1C 00h
inline constexpr std::uint8_t splitOff = 0x00, splitOn = 0x01;        // after 0Fh
inline constexpr std::uint8_t sMeter = 0x02, powerMeter = 0x11, swrMeter = 0x12, alcMeter = 0x13,
                              compMeter = 0x14;                                 // after 15h
inline constexpr std::uint8_t afLevel = 0x01, rfPower = 0x0A, keySpeed = 0x0C;  // after 14h
inline constexpr std::uint8_t filterWidth = 0x03, dataMode = 0x06;              // after 1Ah
inline constexpr std::uint8_t ritOffset = 0x00, ritOn = 0x01, xitOn = 0x02;     // after 21h
inline constexpr std::uint8_t transceiverId = 0x00;                             // after 19h
inline constexpr std::uint8_t ifFilterWidth = 0x02;  // after 1Ah on the rig whose 03h is else
inline constexpr std::uint8_t selectedVfo = 0x00, unselectedVfo = 0x01;  // after 25h, 26h
inline constexpr std::uint8_t cwStop = 0xFF;                             // after 17h
}  // namespace sub

constexpr std::uint8_t code(Command command) {
    return static_cast<std::uint8_t>(command);
}

// One bit per key of the mode menu, in its order: L U A C R F.
inline constexpr std::uint8_t modeLsb = 0x01, modeUsb = 0x02, modeAm = 0x04, modeCw = 0x08,
                              modeRtty = 0x10, modeFm = 0x20;
inline constexpr std::uint8_t allMenuModes = 0x3F;

// The bus's jammer: a rig that hears two talkers at once sends it in place of its frame.
inline constexpr std::uint8_t jammer = 0xFC;

// One stretch of a rig's receive coverage in hertz, both ends included.
struct Band {
    std::int64_t lowestHz;
    std::int64_t highestHz;
};

// The passbands in hertz of FIL1, FIL2 and FIL3 per kind of mode, as a DSP rig's 1A 03 reads
// them at their factory settings.
struct FilterWidths {
    std::array<int, 3> ssb, cw, rtty, am, fm, ssbData;
};

// The commands a rig has beyond the first rig's 03h to 0Ah, and how it answers.
struct RigCommands {
    bool acknowledges = false;  // FB after a command carried out, FA for one refused
    bool transmit = false;      // 1C 00: transmit on and off
    bool split = false;         // 0F 00 / 0F 01
    bool selectedVfo = false;   // 25h / 26h: the selected (00) and unselected (01) VFO's
                                // frequency and mode, with data mode and filter
    bool dataMode = false;      // 1A 06: data mode with its filter
    bool sMeter = false;        // 15 02: the S-meter, 0000 to 0255
    bool mainSub = false;       // 07 D0 / D1: main and sub receiver in place of 07 00 / 01
    bool exchange = false;      // 07 B0: exchange the two VFOs
    int memoryDigits = 2;       // digits of the channel number after 08h: 2, or 4 in two bytes
    // How the data mode goes: 1A's sub-command (06h, 04h on some rigs), and whether the filter
    // byte follows on/off (1A 06 01 02) or on/off stands alone (1A 06 01).
    std::uint8_t dataModeSub = 0x06;
    bool dataModeFilter = true;
};

// What the controller needs to know about one transceiver model.
struct RigProfile {
    const char* name;
    std::uint8_t rigAddress;
    std::uint8_t controllerAddress;
    int baud;
    int frequencyBytes;
    int memoryChannels;  // numbered from 1
    // Both bounds included. Single precision: an operator's typed number is held that way.
    float lowestKilohertz;
    float highestKilohertz;
    bool modeFilterByte = false;  // its 04h answer carries a filter byte after the mode
    bool transceiverId = false;   // it answers "read transceiver ID" (19h 00h)
    std::uint8_t menuModes = allMenuModes;
    RigCommands commands{};
    // Bit n: the rig takes mode code n (00h to 22h); the first rig takes 00h to 05h.
    std::uint64_t modes = 0x3F;
    // Bit i: besides `baud`, the rig follows a controller at lineSpeeds[i]; none for a rig
    // whose rate is set on the rig alone.
    std::uint16_t followedSpeeds = 0;
    // Within the bounds above, the stretches it receives; empty: the whole span.
    std::span<const Band> bands{};
    // 1A 03: the filter widths it reads and sets; null where it has none.
    const FilterWidths* filterWidths = nullptr;
    std::uint8_t filterWidthSub = 0x03;
    // Main and sub receivers, each with a VFO A and B of its own.
    bool vfosPerReceiver = false;
    // 07 00 / 07 01 select VFO A and B; without, 07 alone (VFO mode) is all it takes.
    bool vfoAB = true;
    // The lowest filter byte after a mode: 01h (FIL1), 00h on a rig that has one more.
    std::uint8_t lowestFilter = 0x01;
    // It sends FB/FA to every command, whether or not the controller waits for them.
    bool sendsAcknowledgements = true;
    // The smallest step of a frequency it takes: the lower digits are dropped.
    int resolutionHz = 1;
};

inline constexpr RigProfile firstRig{"IC-735", 0x04, 0x02, 1200, 4, 12, 100.0f, 29999.99f};

// A single-precision value passes exactly as it is, so a float and a double caller compare
// against the same bounds; within them, a frequency in a gap between the rig's bands fails.
bool withinCoverage(const RigProfile& profile, double kilohertz);
// The same for whole hertz.
bool withinCoverageHz(const RigProfile& profile, std::int64_t hertz);
// "100 to 29999.99 kHz"
std::string coverageText(const RigProfile& profile);
// The shortest text that reads back as the same single-precision kilohertz: "29999.99".
std::string kilohertzText(float kilohertz);

// Hertz as kilohertz with up to `decimals` (0 to 3) decimals, rounded, trailing zeros left
// off: "14250", "7040.5", "432174.57".
std::string kilohertzOfHertz(std::int64_t hertz, int decimals = 3);

// A frame from the controller to the transceiver.
Bytes frame(const RigProfile& profile, Command command, std::span<const std::uint8_t> data = {});
// How the transceiver's answer to `command` begins: preamble, our address, its address, command.
std::array<std::uint8_t, 5> replyHeader(const RigProfile& profile, Command command);

struct Mode {
    char key;
    std::uint8_t code;
    const char* displayName;
    const char* directoryText;
    // Hamlib's names of the mode and of its data mode ("" where there is none), and the
    // passband a rig of this kind reports for it.
    const char* protocolName;
    const char* dataProtocolName;
    long passbandHz;
};

inline constexpr std::array<Mode, 6> modeTable{{
    {'L', 0x00, "LSB ", "LSB", "LSB", "PKTLSB", 2400},
    {'U', 0x01, "USB ", "USB", "USB", "PKTUSB", 2400},
    {'A', 0x02, "AM  ", "AM", "AM", "PKTAM", 8000},
    {'C', 0x03, "CW  ", "CW", "CW", "", 2400},
    {'R', 0x04, "RTTY", "RTTY", "RTTY", "", 2400},
    {'F', 0x05, "FM  ", "FM", "FM", "PKTFM", 15000},
}};

// Every mode code a rig of the table may have: the six of the menu first, then the rest.
inline constexpr std::array<Mode, 21> allModes{{
    modeTable[0],
    modeTable[1],
    modeTable[2],
    modeTable[3],
    modeTable[4],
    modeTable[5],
    {'\0', 0x06, "WFM ", "WFM", "WFM", "", 230000},
    {'\0', 0x07, "CW-R", "CW-R", "CWR", "", 2400},
    {'\0', 0x08, "RTYR", "RTTY-R", "RTTYR", "", 2400},
    {'\0', 0x11, "S-AM", "S-AM", "AMS", "", 8000},
    {'\0', 0x12, "PSK ", "PSK", "PSK", "", 2400},
    {'\0', 0x13, "PSKR", "PSK-R", "PSKR", "", 2400},
    {'\0', 0x14, "SAML", "S-AM-L", "SAL", "", 8000},
    {'\0', 0x15, "SAMU", "S-AM-U", "SAH", "", 8000},
    {'\0', 0x16, "P25 ", "P25", "P25", "", 12500},
    {'\0', 0x17, "DV  ", "DV", "D-STAR", "", 6000},
    {'\0', 0x18, "DPMR", "DPMR", "DPMR", "", 12500},
    {'\0', 0x19, "NXVN", "NXDN-VN", "NXDN-VN", "", 6250},
    {'\0', 0x20, "NXDN", "NXDN-N", "NXDN-N", "", 12500},
    {'\0', 0x21, "DCR ", "DCR", "DCR", "", 12500},
    {'\0', 0x22, "DD  ", "DD", "DD", "", 150000},
}};

// The mode of a code; null for a code outside the table.
const Mode* modeForCode(std::uint8_t code);
// The same among every mode code: null for one no rig of the table has.
const Mode* anyModeForCode(std::uint8_t code);
// The mode whose Hamlib name is `name` (any letter case); null when there is none.
const Mode* anyModeForProtocolName(std::string_view name);
// Whether the rig takes the mode code, among every mode code.
bool takesModeCode(const RigProfile& profile, std::uint8_t code);
// Whether a mode code the rig reports is one to take: one of the menu's six, or one more the
// rig has.
bool reportsMode(const RigProfile& profile, std::uint8_t code);
// The filter width 1A 03 reads for a channel in `mode` with FIL1 to FIL3 (`filter`) and data
// mode on or off, from a rig's widths; 0 where it has none for it.
int filterWidthHz(const FilterWidths* widths, std::uint8_t mode, std::uint8_t filter, bool data);
// The index 1A 03 carries for a width (00 to 49), and back; nullopt for one it cannot carry.
std::optional<int> filterWidthIndex(std::uint8_t mode, int hertz);
std::optional<int> filterWidthOfIndex(std::uint8_t mode, int index);

const Mode* modeForKey(std::string_view key);
// Whether the rig takes the mode: its code among the rig's menu modes.
bool takesMode(const RigProfile& profile, const Mode& mode);
// The mode whose directory text is exactly `text`.
const Mode* modeForText(std::string_view text);
std::optional<std::uint8_t> modeCodeForText(std::string_view text);

}  // namespace civ
