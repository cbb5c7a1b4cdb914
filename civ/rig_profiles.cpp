// Look-ups in the table of transceivers and the texts that show it.
#include "civ/rig_profiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <span>

namespace civ {

namespace {

// Finds transceivers by name, tells which line speeds they hear, and writes the help text that
// shows the whole table. rigTableText joins three tables, each built by walking rigProfiles and
// passing every row through tableRow, with legends between them that explain the columns. The
// smaller functions turn one fact of a profile into the text of one field. Bit masks are read by
// position, so the order of lineSpeeds, of the mode keys and of commandLetters is part of what the
// profiles mean.
char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters of b
    // as a has. Only A to Z are folded, whatever the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerCase(x) == lowerCase(y);
           });
}

}  // namespace

bool isLineSpeed(int baud) {
    return std::find(lineSpeeds.begin(), lineSpeeds.end(), baud) != lineSpeeds.end();
}

// The rig's own speed is tested first, since followedSpeeds need only tell the others. Bit i
// belongs to lineSpeeds[i]: inserting or reordering a speed there changes the meaning of every
// profile's mask.
bool hearsSpeed(const RigProfile& profile, int baud) {
    if (baud == profile.baud) return true;
    for (std::size_t i = 0; i < lineSpeeds.size(); ++i)
        if (lineSpeeds[i] == baud) return ((profile.followedSpeeds >> i) & 1U) != 0;
    return false;
}

// Letter case is ignored but blanks are not, so "ic-735" finds the IC-735 and "IC 735" gives null.
// Of two rows with the same name the first wins.
const RigProfile* findRigProfile(std::string_view name) {
    for (const RigProfile& profile : rigProfiles)
        if (sameName(profile.name, name)) return &profile;
    return nullptr;
}

std::string menuModesText(const RigProfile& profile) {
    static constexpr char keys[] = "LUACRF";
    std::string text;
    // Each key keeps its place: a mask of 3Bh, all but AM, reads "LU.CRF".
    for (int bit = 0; bit < 6; ++bit) text += (profile.menuModes >> bit) & 1 ? keys[bit] : '.';
    return text;
}

std::string coverageKilohertzText(const RigProfile& profile) {
    return kilohertzText(profile.lowestKilohertz) + "-" + kilohertzText(profile.highestKilohertz);
}

std::string commandsText(const RigCommands& commands) {
    // The order must match commandLetters, and dataMode must stay fifth, because its letter is
    // replaced by index below.
    const std::array<bool, 8> has{commands.acknowledges, commands.transmit, commands.split,
                                  commands.selectedVfo,  commands.dataMode, commands.sMeter,
                                  commands.mainSub,      commands.exchange};
    std::string text;
    for (std::size_t i = 0; i < has.size(); ++i) text += has[i] ? commandLetters[i] : '.';
    // Lower case marks a data mode whose on/off byte goes without a filter byte, as the legend in
    // rigTableText explains.
    if (commands.dataMode && !commands.dataModeFilter) text[4] = 'd';
    return text;
}

namespace {

// Each field starts one blank past the widest entry of the column before it.
std::string tableRow(std::span<const std::string> fields, std::span<const std::size_t> widths) {
    // Columns are absolute positions summed from the widths, so one long field does not shift
    // those after it while they still have room. With a first width of 13, "rig" is followed by
    // ten blanks.
    std::string line;
    std::size_t column = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A field that fills or overruns its column gets no blank after it, so a width must be
        // raised when a longer entry joins the table.
        if (line.size() < column) line.append(column - line.size(), ' ');
        line += fields[i];
        // The last field has no width, which lets it be of any length and leaves no blanks at the
        // line's end.
        if (i < widths.size()) column += widths[i];
    }
    return line + '\n';
}

std::string hexText(std::uint8_t value) {
    // Two digits and the terminating null fit, as a byte never needs more than two.
    char text[4];
    std::snprintf(text, std::size(text), "%02X", value);
    return text;
}

std::string factsTable() {
    // One width fewer than the fields of a row. It is static so that the lambda can use it without
    // a capture.
    static constexpr std::array<std::size_t, 9> widths{13, 8, 11, 7, 6, 9, 16, 7, 7};
    const auto row = [](const std::array<std::string, 10>& fields) {
        return tableRow(fields, widths);
    };
    // The headings and the rows below must keep the same order. A field left out still compiles:
    // the later ones move up and the last column stays empty.
    std::string text = row({"rig", "address", "controller", "speed", "bytes", "memories",
                            "coverage_khz", "modes", "filter", "ID"});
    for (const RigProfile& profile : rigProfiles)
        text += row({profile.name, hexText(profile.rigAddress), hexText(profile.controllerAddress),
                     std::to_string(profile.baud), std::to_string(profile.frequencyBytes),
                     std::to_string(profile.memoryChannels), coverageKilohertzText(profile),
                     menuModesText(profile), profile.modeFilterByte ? "yes" : "no",
                     profile.transceiverId ? "yes" : "no"});
    return text;
}

std::string commandsTable() {
    static constexpr std::array<std::size_t, 2> widths{13, 9};
    const auto row = [](const std::array<std::string, 3>& fields) {
        return tableRow(fields, widths);
    };
    std::string text = row({"rig", "commands", "channel_digits"});
    for (const RigProfile& profile : rigProfiles)
        text += row({profile.name, commandsText(profile.commands),
                     std::to_string(profile.commands.memoryDigits)});
    return text;
}

// "; the IC-7200 has it as 1A 04" for the rows whose data mode has another sub-command.
std::string otherDataModeText() {
    std::string text;
    for (const RigProfile& profile : rigProfiles) {
        const RigCommands& has = profile.commands;
        // 06h is the sub-command the legend already names, so only rigs that differ from it are
        // listed.
        if (!has.dataMode || has.dataModeSub == 0x06) continue;
        // Each piece brings its own leading semicolon, so the result can follow the legend's
        // sentence directly and adds nothing when no rig differs.
        text += std::string("; the ") + profile.name + " has it as 1A " + hexText(has.dataModeSub);
    }
    return text;
}

// "4800-115200" of the speeds a rig follows; "fixed" for one that follows none.
std::string followedText(const RigProfile& profile) {
    // 0 stands for "none found yet". The first set bit gives the lowest speed and the last one the
    // highest, which holds only while lineSpeeds is in ascending order.
    int lowest = 0, highest = 0;
    for (std::size_t i = 0; i < lineSpeeds.size(); ++i) {
        if (((profile.followedSpeeds >> i) & 1U) == 0) continue;
        if (lowest == 0) lowest = lineSpeeds[i];
        highest = lineSpeeds[i];
    }
    if (lowest == 0) return "fixed";
    // Only the ends are shown, so a speed missing between them does not appear, and a single
    // followed speed is written twice, as in "9600-9600".
    return std::to_string(lowest) + "-" + std::to_string(highest);
}

std::string bandsText(const RigProfile& profile) {
    // Without bands the outer bounds are the whole coverage, the same rule withinCoverage applies.
    if (profile.bands.empty()) return coverageKilohertzText(profile);
    std::string text;
    for (const Band& band : profile.bands) {
        if (!text.empty()) text += ',';
        // Three decimals, the default, show every hertz: a band from 7000000 to 7200000 Hz reads
        // "7000-7200".
        text += kilohertzOfHertz(band.lowestHz) + "-" + kilohertzOfHertz(band.highestHz);
    }
    return text;
}

// Goes through takesModeCode, so the text lists exactly the codes that check accepts, in the order
// of allModes. The first rig's mask of 3Fh gives "LSB USB AM CW RTTY FM".
std::string modesText(const RigProfile& profile) {
    std::string text;
    for (const Mode& mode : allModes) {
        if (!takesModeCode(profile, mode.code)) continue;
        if (!text.empty()) text += ' ';
        text += mode.directoryText;
    }
    return text;
}

std::string receptionTable() {
    // The list of modes comes last, without a width, because it contains blanks and varies most in
    // length. 45 has to hold the longest list of bands and a blank.
    static constexpr std::array<std::size_t, 4> widths{13, 12, 45, 7};
    const auto row = [](const std::array<std::string, 5>& fields) {
        return tableRow(fields, widths);
    };
    std::string text = row({"rig", "follows", "bands_khz", "width", "every_mode"});
    for (const RigProfile& profile : rigProfiles)
        text += row({profile.name, followedText(profile), bandsText(profile),
                     profile.filterWidths ? "1A " + hexText(profile.filterWidthSub) : "-",
                     modesText(profile)});
    return text;
}

}  // namespace

// The tables are built anew on each call, so a changed profile shows at once, but the legends are
// fixed text: a new column or command letter needs its explanation added here by hand.
// otherDataModeText goes in before the full stop because it continues the sentence on data mode.
std::string rigTableText() {
    return factsTable() +
           "\n\"rig = NAME\" in RIGDX.INI picks a row; rig_address, controller_address, speed,\n"
           "frequency_bytes, memories and coverage_khz override single facts of it. modes: the\n"
           "keys of the mode menu the rig takes; filter: its 04h answer carries a filter byte;\n"
           "ID: it answers \"read transceiver ID\" (19h 00h).\n\n" +
           commandsTable() +
           "\ncommands: those of the newer CI-V set the rig has, a dot for each it lacks:\n"
           "A it acknowledges (FB done, FA refused), T transmit (1C 00), S split (0F),\n"
           "V selected and unselected VFO (25h/26h), M S-meter (15 02), B main and sub\n"
           "receiver (07 D0/D1), X exchange the VFOs (07 B0), D data mode with its filter\n"
           "(1A 06 01 02), d data mode alone (1A 06 01)" +
           otherDataModeText() +
           ". channel_digits:\nthe channel after 08h in one byte (2) or two (4).\n\n" +
           receptionTable() +
           "\nfollows: where its CI-V rate is Auto, the lowest and highest of its menu's speeds, "
           "each\n"
           "of which it hears besides its own;\n"
           "bands_khz: what it receives (F refuses the gaps between); width: the command of its\n"
           "filter width; every_mode: the mode codes it takes, beyond the menu's keys.\n";
}

}  // namespace civ
