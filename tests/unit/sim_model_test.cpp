// The simulated transceiver's model: its answers to every command as literal CI-V frames,
// refusals, damaged replies, frames split across reads and noise on the bus, transceive frames
// and the front-panel actions; plus the bus echo and line error as the fake port carries them.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "civ/rig_profiles.h"
#include "sim/model/front_panel.h"
#include "sim/model/rig_model.h"
#include "tests/support/fakes.h"

namespace {

using fakes::hex;
using fakes::unhex;

// Feeds hex text to the rig and returns its replies as hex, joined in order; an empty string means
// it sent nothing. The rig keeps its state between calls, including the start of an unfinished
// frame.
std::string answer(sim::RigModel& rig, const std::string& input) {
    return hex(rig.receive(unhex(input)));
}

// One front-panel line, the simulator's answer to it and whether it was understood.
struct PanelStep {
    const char* line;
    const char* message;
    bool understood;
};

// The steps run in order on one rig, so each line meets the state the earlier ones left. A refused
// line has to return its message with understood false.
void expectPanel(sim::RigModel& rig, std::span<const PanelStep> steps) {
    for (const PanelStep& s : steps) {
        const sim::PanelOutcome outcome = sim::frontPanel(rig, s.line);
        EXPECT_EQ(outcome.message, s.message) << s.line;
        EXPECT_EQ(outcome.understood, s.understood) << s.line;
    }
}

// One row of the table for the default rig. Several frames in the input are answered one after
// another, and the replies are compared as a single string, so a missing, extra or reordered reply
// fails the row.
struct Exchange {
    const char* what;
    const char* input;     // frames from the controller, as one burst
    const char* expected;  // everything the rig answers
};

// Start state: VFO A 14250 kHz USB (active), VFO B 7040 kHz LSB, all memories blank.
constexpr Exchange exchanges[] = {
    {"read frequency", "FE FE 04 02 03 FD", "FE FE 02 04 03 00 00 25 14 FD"},
    {"read mode", "FE FE 04 02 04 FD", "FE FE 02 04 04 01 FD"},
    {"answers go to the asking controller", "FE FE 04 E0 03 FD", "FE FE E0 04 03 00 00 25 14 FD"},
    {"set frequency, read back", "FE FE 04 02 05 10 50 04 07 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FB FD FE FE 02 04 03 10 50 04 07 FD"},
    {"lowest frequency 30 kHz", "FE FE 04 02 05 00 00 03 00 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FB FD FE FE 02 04 03 00 00 03 00 FD"},
    {"highest frequency 30 MHz", "FE FE 04 02 05 00 00 00 30 FD", "FE FE 02 04 FB FD"},
    {"29.999 kHz refused, frequency kept", "FE FE 04 02 05 99 99 02 00 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FA FD FE FE 02 04 03 00 00 25 14 FD"},
    {"30000.001 kHz refused", "FE FE 04 02 05 01 00 00 30 FD", "FE FE 02 04 FA FD"},
    {"frequency not BCD refused", "FE FE 04 02 05 00 0A 25 14 FD", "FE FE 02 04 FA FD"},
    {"frequency of three bytes refused", "FE FE 04 02 05 00 25 14 FD", "FE FE 02 04 FA FD"},
    {"set mode FM, read back", "FE FE 04 02 06 05 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FB FD FE FE 02 04 04 05 FD"},
    {"mode 06h refused, mode kept", "FE FE 04 02 06 06 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FA FD FE FE 02 04 04 01 FD"},
    {"mode without data refused", "FE FE 04 02 06 FD", "FE FE 02 04 FA FD"},
    {"VFO B", "FE FE 04 02 07 01 FD FE FE 04 02 03 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FB FD FE FE 02 04 03 00 00 04 07 FD FE FE 02 04 04 00 FD"},
    {"VFO 02h refused", "FE FE 04 02 07 02 FD", "FE FE 02 04 FA FD"},
    {"tuning VFO B leaves VFO A alone",
     "FE FE 04 02 07 01 FD FE FE 04 02 05 00 00 10 21 FD FE FE 04 02 07 00 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 03 00 00 25 14 FD"},
    {"memory write, retune, memory mode reads the channel",
     "FE FE 04 02 08 12 FD FE FE 04 02 09 FD FE FE 04 02 05 00 00 00 07 FD "
     "FE FE 04 02 08 FD FE FE 04 02 03 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 FB FD "
     "FE FE 02 04 FB FD FE FE 02 04 03 00 00 25 14 FD FE FE 02 04 04 01 FD"},
    {"channel select alone stays on the VFO", "FE FE 04 02 08 05 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FB FD FE FE 02 04 03 00 00 25 14 FD"},
    {"blank channel in memory mode reads 0 Hz and LSB",
     "FE FE 04 02 08 03 FD FE FE 04 02 08 FD FE FE 04 02 03 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 03 00 00 00 00 FD FE FE 02 04 04 00 FD"},
    {"channels 0, 13 and 0Ah refused",
     "FE FE 04 02 08 00 FD FE FE 04 02 08 13 FD FE FE 04 02 08 0A FD",
     "FE FE 02 04 FA FD FE FE 02 04 FA FD FE FE 02 04 FA FD"},
    {"memory to VFO copies the channel",
     "FE FE 04 02 08 07 FD FE FE 04 02 09 FD FE FE 04 02 07 01 FD FE FE 04 02 0A FD "
     "FE FE 04 02 03 FD FE FE 04 02 04 FD",
     "FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 FB FD "
     "FE FE 02 04 03 00 00 25 14 FD FE FE 02 04 04 01 FD"},
    {"memory to VFO from a blank channel refused", "FE FE 04 02 08 04 FD FE FE 04 02 0A FD",
     "FE FE 02 04 FB FD FE FE 02 04 FA FD"},
    {"tuning in memory mode returns to the VFO",
     "FE FE 04 02 08 FD FE FE 04 02 05 00 00 00 21 FD FE FE 04 02 03 FD",
     "FE FE 02 04 FB FD FE FE 02 04 FB FD FE FE 02 04 03 00 00 00 21 FD"},
    {"unknown command refused", "FE FE 04 02 1A 00 FD", "FE FE 02 04 FA FD"},
    {"read frequency with data refused", "FE FE 04 02 03 01 FD", "FE FE 02 04 FA FD"},
    {"frame for another address ignored", "FE FE 10 02 03 FD", ""},
    {"noise before and between frames skipped",
     "00 FD 11 FE 11 FE FE 04 02 04 FD 0D 0A FE FE 04 02 03 FD",
     "FE FE 02 04 04 01 FD FE FE 02 04 03 00 00 25 14 FD"},
    {"extra preamble bytes", "FE FE FE FE 04 02 04 FD", "FE FE 02 04 04 01 FD"},
    {"frame cut by a new preamble is dropped", "FE FE 04 02 05 00 50 FE FE 04 02 03 FD",
     "FE FE 02 04 03 00 00 25 14 FD"},
    {"too short to be a frame", "FE FE 04 FD FE FE 04 02 FD", ""},
    {"the rig's own frames are not questions", "FE FE 02 04 03 00 00 25 14 FD", ""},
};

// A frame is FE FE, receiver, sender, command, data and FD; a reply swaps the two addresses.
// Frequencies are BCD with the lowest digit pair first: 10 50 04 07 reads backwards as 07 04 50
// 10, which is 7045010 Hz. A set is answered FB when taken and FA when refused.
TEST(SimModel, AnswersEveryCommand) {
    for (const Exchange& e : exchanges) {
        // A new rig for each row, so no row depends on the retuning, mode or memory writes of
        // another. The reads that follow a set within a row show whether the set took effect or
        // the old value was kept.
        sim::RigModel rig;
        EXPECT_EQ(answer(rig, e.input), e.expected) << e.what;
    }
}

// A row for a named rig, shared by the three profile tables. The name has to be one that
// findRigProfile knows, because the tests dereference its result at once. Addresses in the frames
// must match that profile, or the rig stays silent.
struct ProfileExchange {
    const char* rig;
    const char* what;
    const char* input;
    const char* expected;
};

// Start state as above; a profile's coverage and answers as its rig's.
constexpr ProfileExchange profileExchanges[] = {
    {"IC-7300", "5-byte frequency", "FE FE 94 E0 03 FD", "FE FE E0 94 03 00 00 25 14 00 FD"},
    {"IC-7300", "mode with filter byte", "FE FE 94 E0 04 FD", "FE FE E0 94 04 01 01 FD"},
    {"IC-7300", "set 6 m, read back", "FE FE 94 E0 05 00 00 10 50 00 FD FE FE 94 E0 03 FD",
     "FE FE E0 94 FB FD FE FE E0 94 03 00 00 10 50 00 FD"},
    {"IC-7300", "4 bytes refused by a 5-byte rig", "FE FE 94 E0 05 00 00 10 50 FD",
     "FE FE E0 94 FA FD"},
    {"IC-7300", "past 74.8 MHz refused", "FE FE 94 E0 05 00 00 00 75 00 FD", "FE FE E0 94 FA FD"},
    {"IC-7300", "mode with and without filter",
     "FE FE 94 E0 06 03 02 FD FE FE 94 E0 04 FD FE FE 94 E0 06 05 FD FE FE 94 E0 04 FD",
     "FE FE E0 94 FB FD FE FE E0 94 04 03 02 FD FE FE E0 94 FB FD FE FE E0 94 04 05 02 FD"},
    {"IC-7300", "filter 04h refused", "FE FE 94 E0 06 01 04 FD", "FE FE E0 94 FA FD"},
    {"IC-7300", "channel 99 taken", "FE FE 94 E0 08 99 FD", "FE FE E0 94 FB FD"},
    {"IC-7300", "the old address is another rig's", "FE FE 04 E0 03 FD", ""},
    {"IC-7300", "read transceiver ID", "FE FE 94 E0 19 00 FD", "FE FE E0 94 19 00 94 FD"},
    {"IC-7300", "read transceiver ID of everyone", "FE FE 00 E0 19 00 FD",
     "FE FE E0 94 19 00 94 FD"},
    {"IC-7300", "nothing else to everyone is answered", "FE FE 00 E0 03 FD", ""},
    {"IC-735", "no ID: refused when asked, silent to everyone",
     "FE FE 04 E0 19 00 FD FE FE 00 E0 19 00 FD", "FE FE E0 04 FA FD"},
    {"IC-735", "no filter byte taken", "FE FE 04 E0 06 01 01 FD", "FE FE E0 04 FA FD"},
    {"IC-9700", "23 cm, seven kHz digits", "FE FE A2 E0 05 00 00 00 96 12 FD FE FE A2 E0 03 FD",
     "FE FE E0 A2 FB FD FE FE E0 A2 03 00 00 00 96 12 FD"},
    {"IC-9700", "20 m is outside", "FE FE A2 E0 05 00 00 25 14 00 FD", "FE FE E0 A2 FA FD"},
    {"IC-718", "no FM", "FE FE 5E E0 06 05 FD FE FE 5E E0 06 04 FD",
     "FE FE E0 5E FA FD FE FE E0 5E FB FD"},
    {"IC-725", "channel 27 refused, 26 taken", "FE FE 28 E0 08 27 FD FE FE 28 E0 08 26 FD",
     "FE FE E0 28 FA FD FE FE E0 28 FB FD"},
};

// The profile decides the address, the number of frequency bytes, the filter byte and the
// coverage. The IC-7300 sends 14250000 Hz as 00 00 25 14 00, one byte more than the default rig,
// and refuses a set of four bytes. A mode set without a filter keeps the filter in use: after 03
// 02, a plain 05 reads back as 05 02. Address 00 reaches every rig, but only the ID read is
// answered there.
TEST(SimModel, AnswersAsTheProfilesRig) {
    for (const ProfileExchange& e : profileExchanges) {
        sim::RigModel rig;
        rig.facts = sim::factsOf(*civ::findRigProfile(e.rig));
        // Written straight into the state, so the profile's coverage is not applied. For the
        // IC-9700 this start lies outside its bands; its rows here therefore set a frequency
        // before reading one, or expect a refusal.
        rig.state.vfo[0].frequencyHz = 14250000;
        EXPECT_EQ(answer(rig, e.input), e.expected) << e.rig << ": " << e.what;
    }
}

// The newer commands, each on a rig that has it and on one that lacks it. Start state as above:
// VFO A 14250 kHz USB FIL1 in use, VFO B 7040 kHz LSB; for the IC-9700, VFO A 145 MHz.
constexpr ProfileExchange newerExchanges[] = {
    {"IC-7300", "split read, set, read", "FE FE 94 E0 0F FD FE FE 94 E0 0F 01 FD FE FE 94 E0 0F FD",
     "FE FE E0 94 0F 00 FD FE FE E0 94 FB FD FE FE E0 94 0F 01 FD"},
    {"IC-7300", "split 02h refused", "FE FE 94 E0 0F 02 FD", "FE FE E0 94 FA FD"},
    {"IC-761", "no split", "FE FE 1E E0 0F FD FE FE 1E E0 0F 01 FD",
     "FE FE E0 1E FA FD FE FE E0 1E FA FD"},
    {"IC-7300", "transmit on, read, off",
     "FE FE 94 E0 1C 00 01 FD FE FE 94 E0 1C 00 FD FE FE 94 E0 1C 00 00 FD FE FE 94 E0 1C 00 FD",
     "FE FE E0 94 FB FD FE FE E0 94 1C 00 01 FD FE FE E0 94 FB FD FE FE E0 94 1C 00 00 FD"},
    {"IC-7300", "1C 01 is not transmit", "FE FE 94 E0 1C 01 FD", "FE FE E0 94 FA FD"},
    {"IC-706MkIIG", "no transmit command", "FE FE 58 E0 1C 00 01 FD", "FE FE E0 58 FA FD"},
    {"IC-7300", "S-meter of a quiet band", "FE FE 94 E0 15 02 FD", "FE FE E0 94 15 02 00 00 FD"},
    {"IC-7300", "S-meter with data refused", "FE FE 94 E0 15 02 01 FD", "FE FE E0 94 FA FD"},
    {"IC-706", "no S-meter", "FE FE 48 E0 15 02 FD", "FE FE E0 48 FA FD"},
    {"IC-7300", "data mode on with FIL2, read back by 1A 06, 04h and 26h",
     "FE FE 94 E0 1A 06 01 02 FD FE FE 94 E0 1A 06 FD FE FE 94 E0 04 FD FE FE 94 E0 26 00 FD",
     "FE FE E0 94 FB FD FE FE E0 94 1A 06 01 02 FD FE FE E0 94 04 01 02 FD "
     "FE FE E0 94 26 00 01 01 02 FD"},
    {"IC-7300", "data mode off reads with filter 00h",
     "FE FE 94 E0 1A 06 01 01 FD FE FE 94 E0 1A 06 00 00 FD FE FE 94 E0 1A 06 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FB FD FE FE E0 94 1A 06 00 00 FD"},
    {"IC-7300", "no data mode in CW", "FE FE 94 E0 06 03 FD FE FE 94 E0 1A 06 01 01 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FA FD"},
    {"IC-7300", "data mode 02h and filter 04h refused",
     "FE FE 94 E0 1A 06 02 01 FD FE FE 94 E0 1A 06 01 04 FD",
     "FE FE E0 94 FA FD FE FE E0 94 FA FD"},
    {"IC-7200", "1A 06 is not its data mode", "FE FE 76 E0 1A 06 FD", "FE FE E0 76 FA FD"},
    {"IC-7200", "its data mode is 1A 04 with the filter",
     "FE FE 76 E0 1A 04 01 02 FD FE FE 76 E0 1A 04 FD",
     "FE FE E0 76 FB FD FE FE E0 76 1A 04 01 02 FD"},
    {"IC-756ProIII", "a data mode without filter",
     "FE FE 6E E0 1A 06 01 FD FE FE 6E E0 1A 06 FD FE FE 6E E0 1A 06 00 01 FD",
     "FE FE E0 6E FB FD FE FE E0 6E 1A 06 01 FD FE FE E0 6E FA FD"},
    {"IC-7300", "25h reads the selected and the unselected VFO",
     "FE FE 94 E0 25 00 FD FE FE 94 E0 25 01 FD",
     "FE FE E0 94 25 00 00 00 25 14 00 FD FE FE E0 94 25 01 00 00 04 07 00 FD"},
    {"IC-7300", "25h sets the unselected VFO, the selected stays",
     "FE FE 94 E0 25 01 56 34 12 07 00 FD FE FE 94 E0 07 01 FD FE FE 94 E0 03 FD "
     "FE FE 94 E0 25 01 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FB FD FE FE E0 94 03 56 34 12 07 00 FD "
     "FE FE E0 94 25 01 00 00 25 14 00 FD"},
    {"IC-7300", "25h outside the coverage, with 4 bytes, or VFO 02h refused",
     "FE FE 94 E0 25 00 00 00 00 75 00 FD FE FE 94 E0 25 00 00 00 25 14 FD FE FE 94 E0 25 02 FD",
     "FE FE E0 94 FA FD FE FE E0 94 FA FD FE FE E0 94 FA FD"},
    {"IC-7300", "26h sets mode, data and filter of each VFO",
     "FE FE 94 E0 26 01 00 01 03 FD FE FE 94 E0 26 00 03 FD FE FE 94 E0 26 01 FD "
     "FE FE 94 E0 26 00 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FB FD FE FE E0 94 26 01 00 01 03 FD "
     "FE FE E0 94 26 00 03 00 01 FD"},
    {"IC-7300", "26h refuses data in CW and filter 00h",
     "FE FE 94 E0 26 00 03 01 01 FD FE FE 94 E0 26 00 01 00 00 FD",
     "FE FE E0 94 FA FD FE FE E0 94 FA FD"},
    {"IC-7410", "no 25h or 26h", "FE FE 80 E0 25 00 FD FE FE 80 E0 26 00 FD",
     "FE FE E0 80 FA FD FE FE E0 80 FA FD"},
    {"IC-7800", "main and sub are its two VFOs",
     "FE FE 6A E0 07 D1 FD FE FE 6A E0 03 FD FE FE 6A E0 07 D0 FD FE FE 6A E0 03 FD",
     "FE FE E0 6A FB FD FE FE E0 6A 03 00 00 04 07 00 FD FE FE E0 6A FB FD "
     "FE FE E0 6A 03 00 00 25 14 00 FD"},
    {"IC-7610", "main and sub each have VFO A and B: tuning the sub leaves the main's alone",
     "FE FE 98 E0 07 D1 FD FE FE 98 E0 05 00 40 07 07 00 FD FE FE 98 E0 07 01 FD "
     "FE FE 98 E0 05 00 20 10 10 00 FD FE FE 98 E0 07 D0 FD FE FE 98 E0 03 FD "
     "FE FE 98 E0 07 01 FD FE FE 98 E0 03 FD FE FE 98 E0 07 D1 FD FE FE 98 E0 03 FD",
     "FE FE E0 98 FB FD FE FE E0 98 FB FD FE FE E0 98 FB FD FE FE E0 98 FB FD "
     "FE FE E0 98 FB FD FE FE E0 98 03 00 00 25 14 00 FD FE FE E0 98 FB FD "
     "FE FE E0 98 03 00 00 04 07 00 FD FE FE E0 98 FB FD FE FE E0 98 03 00 20 10 10 00 FD"},
    {"IC-7300", "no main and sub", "FE FE 94 E0 07 D1 FD", "FE FE E0 94 FA FD"},
    {"IC-706MkIIG", "exchange the VFOs", "FE FE 58 E0 07 B0 FD FE FE 58 E0 03 FD FE FE 58 E0 04 FD",
     "FE FE E0 58 FB FD FE FE E0 58 03 00 00 04 07 00 FD FE FE E0 58 04 00 01 FD"},
    {"IC-725", "no exchange", "FE FE 28 E0 07 B0 FD", "FE FE E0 28 FA FD"},
    {"IC-7300", "channel in two bytes, and in one",
     "FE FE 94 E0 08 00 42 FD FE FE 94 E0 08 07 FD FE FE 94 E0 08 01 00 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FB FD FE FE E0 94 FA FD"},
    {"IC-706MkIIG", "two bytes refused by a 2-digit rig", "FE FE 58 E0 08 00 42 FD",
     "FE FE E0 58 FA FD"},
    {"IC-9700", "25h with seven kHz digits",
     "FE FE A2 E0 25 00 67 45 17 32 04 FD FE FE A2 E0 03 FD",
     "FE FE E0 A2 FB FD FE FE E0 A2 03 67 45 17 32 04 FD"},
};

// Command 25h and 26h data starts with 00 for the selected VFO or 01 for the other, so the same
// number means another VFO after a switch. In the row that sets 7123456 Hz with 25 01 while VFO A
// is selected, the value lands in VFO B; once B is selected, 03h reads it and 25 01 reads the
// 14250 kHz of A.
TEST(SimModel, AnswersTheNewerCommandsAsTheProfilesRig) {
    for (const ProfileExchange& e : newerExchanges) {
        // The IC-7610 row needs one rig throughout its ten frames: main and sub each keep their
        // own two frequencies and their own choice of VFO. Main returns on its VFO A at 14250 kHz
        // although sub was left on B, and sub later returns on its B at 10102 kHz.
        sim::RigModel rig;
        rig.facts = sim::factsOf(*civ::findRigProfile(e.rig));
        // The IC-9700 does not cover 14250 kHz, so it starts at 145 MHz. The literal is wrapped in
        // std::string because comparing two char pointers would compare addresses, not text.
        rig.state.vfo[0].frequencyHz = e.rig == std::string("IC-9700") ? 145000000 : 14250000;
        EXPECT_EQ(answer(rig, e.input), e.expected) << e.rig << ": " << e.what;
    }
}

// Modes above 05h, bands with gaps, filter widths, blank channels and the rigs' own ways.
constexpr ProfileExchange rigFacts[] = {
    {"IC-7300", "CW-R and RTTY-R taken, then USB",
     "FE FE 94 E0 06 07 FD FE FE 94 E0 04 FD FE FE 94 E0 06 08 01 FD FE FE 94 E0 04 FD "
     "FE FE 94 E0 06 01 FD FE FE 94 E0 04 FD",
     "FE FE E0 94 FB FD FE FE E0 94 04 07 01 FD FE FE E0 94 FB FD FE FE E0 94 04 08 01 FD "
     "FE FE E0 94 FB FD FE FE E0 94 04 01 01 FD"},
    {"IC-7300", "PSK and WFM refused", "FE FE 94 E0 06 12 FD FE FE 94 E0 06 06 FD",
     "FE FE E0 94 FA FD FE FE E0 94 FA FD"},
    {"IC-7800", "PSK taken", "FE FE 6A E0 06 12 FD FE FE 6A E0 04 FD",
     "FE FE E0 6A FB FD FE FE E0 6A 04 12 01 FD"},
    {"IC-R75", "S-AM and filter 00h taken, VFO A refused, VFO mode taken",
     "FE FE 5A E0 06 11 00 FD FE FE 5A E0 04 FD FE FE 5A E0 07 00 FD FE FE 5A E0 07 FD",
     "FE FE E0 5A FB FD FE FE E0 5A 04 11 00 FD FE FE E0 5A FA FD FE FE E0 5A FB FD"},
    {"IC-R75", "reads its ID", "FE FE 5A E0 19 00 FD", "FE FE E0 5A 19 00 5A FD"},
    {"IC-705", "300 MHz is in the gap, 433 MHz is not",
     "FE FE A4 E0 05 00 00 00 00 03 FD FE FE A4 E0 05 00 00 00 33 04 FD",
     "FE FE E0 A4 FA FD FE FE E0 A4 FB FD"},
    {"IC-9700", "1000 MHz is in the gap", "FE FE A2 E0 05 00 00 00 00 10 FD", "FE FE E0 A2 FA FD"},
    {"IC-7300", "1A 03: FIL1's 3 kHz in USB, set to 2.4 kHz, CW FIL2's 500 Hz",
     "FE FE 94 E0 1A 03 FD FE FE 94 E0 1A 03 28 FD FE FE 94 E0 1A 03 FD "
     "FE FE 94 E0 06 03 02 FD FE FE 94 E0 1A 03 FD",
     "FE FE E0 94 1A 03 34 FD FE FE E0 94 FB FD FE FE E0 94 1A 03 28 FD "
     "FE FE E0 94 FB FD FE FE E0 94 1A 03 09 FD"},
    {"IC-7300", "1A 03 in AM reads 200 Hz steps; FM has no index",
     "FE FE 94 E0 06 02 01 FD FE FE 94 E0 1A 03 FD FE FE 94 E0 06 05 FD FE FE 94 E0 1A 03 FD",
     "FE FE E0 94 FB FD FE FE E0 94 1A 03 44 FD FE FE E0 94 FB FD FE FE E0 94 FA FD"},
    {"IC-7300", "1A 03 index past 40 refused in USB", "FE FE 94 E0 1A 03 41 FD",
     "FE FE E0 94 FA FD"},
    {"IC-7200", "its width as 1A 02", "FE FE 76 E0 1A 02 FD", "FE FE E0 76 1A 02 34 FD"},
    {"IC-706MkIIG", "no 1A 03", "FE FE 58 E0 1A 03 FD", "FE FE E0 58 FA FD"},
    {"IC-7300", "a blank channel reads FFh",
     "FE FE 94 E0 08 00 05 FD FE FE 94 E0 08 FD FE FE 94 E0 03 FD",
     "FE FE E0 94 FB FD FE FE E0 94 FB FD FE FE E0 94 03 FF FD"},
    {"IC-735", "the 1 Hz digit is not taken", "FE FE 04 E0 05 57 34 12 07 FD FE FE 04 E0 03 FD",
     "FE FE E0 04 FB FD FE FE E0 04 03 50 34 12 07 FD"},
};

// Filter widths are sent as a BCD index whose step depends on the mode. In USB, index 34 is 3 kHz
// and 28 is 2.4 kHz, 100 Hz a step; AM counts in 200 Hz steps, and FM has no index, so the read is
// refused. Each mode and filter has its own width: after USB FIL1 is narrowed, CW FIL2 still reads
// 09, its 500 Hz.
TEST(SimModel, ModesBandsFiltersAndChannelsAsTheProfilesRig) {
    for (const ProfileExchange& e : rigFacts) {
        sim::RigModel rig;
        // Bands come with the profile, gaps included: the IC-705 refuses 300 MHz but takes 433
        // MHz. Frequency resolution does too: the IC-735 is sent 7123457 Hz, accepts it and reads
        // back 7123450, with the last digit dropped.
        rig.facts = sim::factsOf(*civ::findRigProfile(e.rig));
        rig.state.vfo[0].frequencyHz = e.rig == std::string("IC-9700") ? 145000000 : 14250000;
        EXPECT_EQ(answer(rig, e.input), e.expected) << e.rig << ": " << e.what;
    }
}

TEST(SimModel, ARigThatSendsNoAcknowledgementsIsSilentToASet) {
    sim::RigModel rig;
    // This is a trait of the rig, kept in its facts, while options.acknowledge is a switch on the
    // simulator. Either one holds back FB, and reads are still answered.
    rig.facts.acknowledges = false;
    EXPECT_EQ(answer(rig, "FE FE 04 02 05 00 00 25 14 FD FE FE 04 02 03 FD"),
              "FE FE 02 04 03 00 00 25 14 FD");
}

// A default RigModel has none of the later commands, and has to answer each with a plain FA,
// neither ignoring it nor carrying it out.
TEST(SimModel, TheFirstRigRefusesEveryNewerCommand) {
    sim::RigModel rig;
    // One rig takes all the frames in turn. That works because each is refused, and it lets the
    // description below show that none of them changed anything.
    for (const char* input :
         {"FE FE 04 02 0F FD", "FE FE 04 02 0F 01 FD", "FE FE 04 02 1C 00 FD",
          "FE FE 04 02 1C 00 01 FD", "FE FE 04 02 15 02 FD", "FE FE 04 02 1A 06 FD",
          "FE FE 04 02 1A 06 01 01 FD", "FE FE 04 02 25 00 FD", "FE FE 04 02 26 00 FD",
          "FE FE 04 02 07 D0 FD", "FE FE 04 02 07 B0 FD", "FE FE 04 02 08 00 05 FD"})
        EXPECT_EQ(answer(rig, input), "FE FE 02 04 FA FD") << input;
    // The line leaves out split, transmit and S-meter, which it does show for the IC-7300 once
    // they are set from the front panel.
    EXPECT_EQ(sim::describeState(rig),
              "VFO A 14250.000 kHz USB, VFO B 7040.000 kHz LSB, VFO A, memory 1; echo on, ack on, "
              "silent off, transceive off");
}

TEST(SimModel, TheFrontPanelsSMeterTransmitAndSplit) {
    sim::RigModel rig;
    rig.facts = sim::factsOf(*civ::findRigProfile("IC-7300"));
    // The S-meter takes 0 to 255, so 256 and -1 are refused on either side of the range. The
    // refused lines come after accepted ones, so the reads that follow also show that they left
    // the earlier settings alone.
    const PanelStep steps[] = {
        {"smeter 120", "S-meter 120", true},
        {"smeter 256", "smeter: a reading from 0 to 255", false},
        {"smeter -1", "smeter: a reading from 0 to 255", false},
        {"ptt on", "transmit on", true},
        {"split on", "split on", true},
        {"ptt maybe", "ptt: on or off", false},
    };
    expectPanel(rig, steps);
    // What the panel set has to be what the controller reads. The meter is sent as two BCD bytes,
    // so 120 appears as 01 20, and transmit and split each read 01.
    EXPECT_EQ(answer(rig, "FE FE 94 E0 15 02 FD FE FE 94 E0 1C 00 FD FE FE 94 E0 0F FD"),
              "FE FE E0 94 15 02 01 20 FD FE FE E0 94 1C 00 01 FD FE FE E0 94 0F 01 FD");
    // Only the effect matters here: with data mode on, the description names the mode USB-D.
    answer(rig, "FE FE 94 E0 1A 06 01 01 FD");
    EXPECT_EQ(sim::describeState(rig),
              "VFO A 14250.000 kHz USB-D, VFO B 7040.000 kHz LSB, VFO A, split on, transmit on, "
              "S-meter 120, memory 1; echo on, ack on, silent off, transceive off");
}

// Transceive frames go to address 00, which is everyone, with command 00 for a frequency and 01
// for a mode. Their data is laid out as in the profile's replies: five frequency bytes here, and a
// filter byte after the mode.
TEST(SimModel, TransceiveFramesFollowTheProfile) {
    sim::RigModel rig;
    rig.facts = sim::factsOf(*civ::findRigProfile("IC-9700"));
    rig.options.transceive = true;
    EXPECT_EQ(hex(rig.turnDial(1296000000)), "FE FE 00 A2 00 00 00 00 96 12 FD");
    EXPECT_EQ(hex(rig.pressMode(0x03)), "FE FE 00 A2 01 03 01 FD");
    EXPECT_EQ(hex(rig.turnDial(14250000)), "");  // outside its coverage: nothing changes
    // The refused 14250 kHz left the last accepted dial value in place, so the empty frame above
    // means no change and not just no report.
    EXPECT_EQ(rig.operating().frequencyHz, 1296000000u);
    // The text gives only the outer edges. The gaps between the bands, such as the one around 1000
    // MHz, do not appear in it.
    EXPECT_EQ(sim::coverageText(rig.facts), "144 MHz to 1300 MHz");
}

// A serial read can end anywhere, even between the two preamble bytes, so the model has to keep
// what it has until FD arrives.
TEST(SimModel, FrameSplitAcrossReadsIsAnsweredWhenComplete) {
    sim::RigModel rig;
    const std::vector<std::string> pieces = {"FE", "FE 04", "02 05 00", "50 25", "14"};
    for (const std::string& piece : pieces) EXPECT_EQ(answer(rig, piece), "") << piece;
    // This piece ends one frame and starts the next. The first is answered at once, and the
    // leftover FE FE 04 has to survive for the next call to complete.
    EXPECT_EQ(answer(rig, "FD FE FE 04"), "FE FE 02 04 FB FD");
    EXPECT_EQ(answer(rig, "02 03 FD"), "FE FE 02 04 03 00 50 25 14 FD");
    // Both frames are logged once each, however many pieces they came in. The size is asserted
    // because the lines below index into the list.
    ASSERT_EQ(rig.framesReceived().size(), 2u);
    EXPECT_EQ(rig.framesReceived()[0].command, 0x05);
    // The logged data is only what lies between the command and FD; addresses and framing are left
    // out.
    EXPECT_EQ(hex(rig.framesReceived()[0].data), "00 50 25 14");
    rig.forgetFrames();
    EXPECT_TRUE(rig.framesReceived().empty());
}

TEST(SimModel, SwitchesSilenceAcknowledgementsAndReplies) {
    sim::RigModel rig;
    // This holds back refusals as well as confirmations: the mode set would get FB and channel 13
    // would get FA, yet only the read is answered. Its 03 shows that the mode set was still
    // carried out.
    rig.options.acknowledge = false;
    EXPECT_EQ(answer(rig, "FE FE 04 02 06 03 FD FE FE 04 02 08 13 FD FE FE 04 02 04 FD"),
              "FE FE 02 04 04 03 FD");
    // Silence outranks the acknowledge switch, which is turned back on here, and it also stops the
    // answers to reads.
    rig.options.silent = true;
    rig.options.acknowledge = true;
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD FE FE 04 02 05 00 00 10 21 FD"), "");
    // A silent rig is as good as switched off: it carried nothing out.
    EXPECT_EQ(rig.operating().frequencyHz, 14250000u);
    // A silent rig returns no replies at all, not a list holding an empty one.
    EXPECT_EQ(rig.receiveFrames(unhex("FE FE 04 02 04 FD")).size(), 0u);
    rig.options.silent = false;
    // Unlike receive, which joins everything, this returns one entry per reply frame, in the order
    // of the questions.
    const std::vector<sim::Bytes> replies =
        rig.receiveFrames(unhex("FE FE 04 02 03 FD FE FE 04 02 04 FD"));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(hex(replies[0]), "FE FE 02 04 03 00 00 25 14 FD");
    EXPECT_EQ(hex(replies[1]), "FE FE 02 04 04 03 FD");
}

TEST(SimModel, DamagedReplies) {
    sim::RigModel rig;
    rig.options.damage = sim::Damage::cutShort;
    // The last three bytes are lost: two data bytes of the frequency and FD.
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD"), "FE FE 02 04 03 00 00");
    // Three bytes are lost whatever the length. The mode reply is shorter, so here the command
    // byte goes too and only the preamble and the addresses remain.
    EXPECT_EQ(answer(rig, "FE FE 04 02 04 FD"), "FE FE 02 04");

    rig.options.damage = sim::Damage::corrupt;
    // One byte garbled (XOR 5Ah), a different position each time.
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD"), "FE A4 02 04 03 00 00 25 14 FD");
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD"), "FE FE 58 04 03 00 00 25 14 FD");
    EXPECT_EQ(answer(rig, "FE FE 04 02 04 FD"), "FE FE 02 5E 04 01 FD");
}

TEST(SimModel, FrontPanelSendsTransceiveFramesOnlyWhenAsked) {
    sim::RigModel rig;
    // With transceive off the dial still tunes the rig, as the read below shows; it only keeps
    // quiet about it.
    EXPECT_EQ(hex(rig.turnDial(14255000)), "");
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD"), "FE FE 02 04 03 00 50 25 14 FD");

    rig.options.transceive = true;
    // Holds the bytes an action returned, not the action itself, so the front panel has already
    // been worked by the time the rows are compared.
    struct Case {
        const char* what;
        sim::Bytes sent;
        const char* expected;
    };
    // The actions run while this array is being filled, and a braced list is evaluated from first
    // to last, so the order of the rows is the order of events. Choosing a VFO or a memory sends
    // two frames, frequency and then mode, since both may have changed. The blank channel reports
    // 0 Hz and LSB.
    const Case cases[] = {
        {"dial", rig.turnDial(7045010), "FE FE 00 04 00 10 50 04 07 FD"},
        {"mode key", rig.pressMode(0x04), "FE FE 00 04 01 04 FD"},
        {"VFO B", rig.selectVfo(1), "FE FE 00 04 00 00 00 04 07 FD FE FE 00 04 01 00 FD"},
        {"blank memory", rig.selectMemory(2), "FE FE 00 04 00 00 00 00 00 FD FE FE 00 04 01 00 FD"},
        {"dial outside coverage", rig.turnDial(29999), ""},
        {"unknown mode code", rig.pressMode(0x06), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(c.sent), c.expected) << c.what;
    // The dial outside the coverage and the unknown mode changed nothing; the dial and the mode
    // key had left memory mode for VFO B.
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD FE FE 04 02 04 FD"),
              "FE FE 02 04 03 00 00 00 00 FD FE FE 02 04 04 00 FD");
    rig.options.silent = true;
    // 3500 kHz is inside the coverage and transceive is still on, so silence alone explains the
    // missing frame.
    EXPECT_EQ(hex(rig.turnDial(3500000)), "");
}

// The meaning is read from the frame alone, without a rig. Data after the command tells a value
// from a question: 03 by itself is "read frequency", and with digits it is a frequency, in four
// bytes or five. Data that does not fit is named as such, an unlisted mode is shown by its code,
// and bytes without the closing FD are "not a frame".
TEST(SimModel, FrameMeanings) {
    const std::pair<const char*, const char*> cases[] = {
        {"FE FE 04 02 03 FD", "read frequency"},
        {"FE FE 04 02 04 FD", "read mode"},
        {"FE FE 02 04 03 00 50 25 14 FD", "frequency 14255.000 kHz"},
        {"FE FE 02 04 04 04 FD", "mode RTTY"},
        {"FE FE 04 02 05 10 50 04 07 FD", "set frequency 7045.010 kHz"},
        {"FE FE 04 02 05 00 0A 25 14 FD", "set frequency (not BCD)"},
        {"FE FE 04 02 06 01 FD", "set mode USB"},
        {"FE FE 04 02 06 07 FD", "set mode CW-R"},
        {"FE FE 04 02 06 09 FD", "set mode code 09h"},
        {"FE FE 04 02 07 01 FD", "select VFO B"},
        {"FE FE 04 02 08 12 FD", "select memory 12"},
        {"FE FE 04 02 08 FD", "memory mode"},
        {"FE FE 04 02 09 FD", "memory write"},
        {"FE FE 04 02 0A FD", "memory to VFO"},
        {"FE FE 02 04 FB FD", "ok"},
        {"FE FE 02 04 FA FD", "refused"},
        {"FE FE 00 04 01 05 FD", "transceive mode FM"},
        {"FE FE 04 02 1A 05 FD", "command 1Ah"},
        {"FE FE 94 E0 0F FD", "read split"},
        {"FE FE 94 E0 0F 01 FD", "split on"},
        {"FE FE 94 E0 1C 00 01 FD", "transmit on"},
        {"FE FE E0 94 1C 00 00 FD", "transmit off"},
        {"FE FE 94 E0 15 02 FD", "read S-meter"},
        {"FE FE E0 94 15 02 01 20 FD", "S-meter 120"},
        {"FE FE 94 E0 1A 06 01 02 FD", "data mode on filter 02"},
        {"FE FE 94 E0 25 01 FD", "read unselected VFO frequency"},
        {"FE FE E0 94 25 00 00 40 07 07 00 FD", "selected VFO frequency 7074.000 kHz"},
        {"FE FE E0 94 26 00 01 01 02 FD", "selected VFO mode USB data on filter 02"},
        {"FE FE 98 E0 07 D1 FD", "select sub"},
        {"FE FE 58 E0 07 B0 FD", "exchange VFOs"},
        {"FE FE 94 E0 08 00 42 FD", "select memory 0042"},
        {"FE FE 94 E0 25 02 FD", "command 25h with unexpected data"},
        {"FE FE 04 02 09 01 FD", "command 09h with unexpected data"},
        {"FE FE 02 04 03 00", "not a frame"},
    };
    for (const auto& [frame, meaning] : cases) EXPECT_EQ(sim::meaningOf(unhex(frame)), meaning);
}

// The table is searched in both directions, by name and by code, so a duplicate of either would
// make one entry unreachable.
TEST(SimModel, ModeNamesAreUniqueAndFoundInAnyCase) {
    for (std::size_t i = 0; i < sim::modeNames.size(); ++i)
        for (std::size_t j = i + 1; j < sim::modeNames.size(); ++j) {
            EXPECT_NE(sim::modeNames[i].code, sim::modeNames[j].code);
            EXPECT_NE(sim::modeNames[i].name, sim::modeNames[j].name);
        }
    EXPECT_EQ(sim::modeCode("rtty"), 0x04);
    EXPECT_EQ(sim::modeCode("Usb"), 0x01);
    // Case is ignored but blanks are not: the trailing space makes the name unknown. The front
    // panel accepts "  MODE  cw " because it deals with the spaces before it looks up the mode.
    EXPECT_EQ(sim::modeCode("FM "), std::nullopt);
    EXPECT_EQ(sim::modeCode(""), std::nullopt);
}

// A number with a decimal point is in kHz. A whole number is kHz below 100000 and Hz from there
// on, so 99999 gives 99999000 Hz while 100000 stays 100000 Hz. A fourth decimal would be finer
// than 1 Hz and is refused, as are a comma, a missing leading digit, an empty text and
// 12345678901, which does not fit 32 bits.
TEST(SimFrontPanel, DialReadings) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"14255.00", 14255000},
        {"14255", 14255000},
        {"14255000", 14255000},
        {"7045.01", 7045010},
        {"100000", 100000},
        {"99999", 99999000},
        {"3.5", 3500},
        {"14255.0001", {}},
        {"14,255", {}},
        {"", {}},
        {".5", {}},
        {"12345678901", {}},
    };
    for (const auto& [text, hertz] : cases) EXPECT_EQ(sim::parseDialHz(text), hertz) << text;
}

TEST(SimFrontPanel, ActionsChangeTheRig) {
    sim::RigModel rig;
    // The lines build on each other. Dial and mode change VFO A, then the rig moves to VFO B and
    // to the blank channel 12, and the refused lines in between leave it there. "vfo a" then finds
    // 14255 kHz and CW as they were left, which shows that each VFO keeps its own settings.
    const PanelStep steps[] = {
        {"dial 14255.00", "now 14255.000 kHz USB", true},
        {"  MODE  cw ", "now 14255.000 kHz CW", true},
        {"vfo b", "now 7040.000 kHz LSB", true},
        {"memory 12", "now 0.000 kHz LSB", true},
        {"memory 13", "memory: a channel from 1 to 12", false},
        {"memory 1x", "memory: a channel from 1 to 12", false},
        {"dial 30000.01", "dial: outside 30 kHz to 30 MHz", false},
        {"dial fast", "dial: give kHz (14255.00) or Hz (14255000)", false},
        {"mode XYZ", "mode: one of LSB USB AM CW RTTY FM", false},
        {"vfo C", "vfo: A or B", false},
        {"echo off", "echo off", true},
        {"silent maybe", "silent: on or off", false},
        {"transceive on", "transceive on", true},
        {"vfo a", "now 14255.000 kHz CW", true},
        {"", "", true},
    };
    expectPanel(rig, steps);
    // Read straight from the options, because the echo belongs to the bus: the model's own replies
    // never contain it.
    EXPECT_FALSE(rig.options.echo);
    // The controller has to see the same state as the panel messages reported. In the description
    // below, channel 12 is still named although the rig is back on VFO A.
    EXPECT_EQ(answer(rig, "FE FE 04 02 03 FD FE FE 04 02 04 FD"),
              "FE FE 02 04 03 00 50 25 14 FD FE FE 02 04 04 03 FD");
    EXPECT_EQ(sim::describeState(rig),
              "VFO A 14255.000 kHz CW, VFO B 7040.000 kHz LSB, VFO A, memory 12; echo off, ack "
              "on, silent off, transceive on");
    // Transceive was switched on by one of the steps, so a panel action now returns the frame to
    // send along with its message.
    EXPECT_EQ(hex(sim::frontPanel(rig, "mode fm").transceive), "FE FE 00 04 01 05 FD");
    // The panel only raises a flag for these two; ending the program or breaking the line is left
    // to the caller. An extra word, as in "quit now", makes the whole line not understood.
    EXPECT_TRUE(sim::frontPanel(rig, "quit").quit);
    EXPECT_TRUE(sim::frontPanel(rig, "break").hangUp);
    EXPECT_FALSE(sim::frontPanel(rig, "quit now").understood);
}

// The fake serial port carries the model's answers with the bus echo and line errors.
TEST(SimOnFakePort, EchoComesBeforeTheAnswerAndABreakMarksTheAnswer) {
    // The break has to mark the same reply byte with the echo on and off, so both are tried, each
    // on a new station that carries no earlier break.
    for (const bool echo : {true, false}) {
        fakes::FakeStation station;
        fakes::RigEndpoint& rig = station.rigOn(1);
        rig.rig.options.echo = echo;
        // The break is set before the write, because the write makes the rig answer and the answer
        // takes the mark with it.
        rig.rig.breakLine();
        rig.write(unhex("FE FE 04 02 04 FD"));
        sim::Bytes heard;
        std::vector<bool> marks;
        // The bytes are split from their error marks so that the text and the position of the mark
        // can be checked separately. The time in each entry is not used.
        for (const auto& [at, byte] : rig.inFlight) {
            heard.push_back(byte.value);
            marks.push_back(byte.lineError);
        }
        const std::string reply = "FE FE 02 04 04 01 FD";
        EXPECT_EQ(hex(heard), echo ? "FE FE 04 02 04 FD " + reply : reply);
        // The echoed command is six bytes long, so with the echo on the answer starts at index 6;
        // without it the answer starts at 0.
        const std::size_t first = echo ? 6 : 0;
        // Checks every byte, not just the marked one: the echo and the rest of the answer have to
        // arrive without an error.
        for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], i == first) << i;
        EXPECT_FALSE(rig.rig.takeLineError()) << "a break marks one answer only";
    }
}

}  // namespace
