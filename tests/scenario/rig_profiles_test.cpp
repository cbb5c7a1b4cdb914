// Other rigs through RIGDX.INI, whole commands against the simulated rig run as that rig: the
// frames byte for byte at another address and with 5-byte frequencies, the replies read with
// and without a filter byte, each profile's coverage, channels and modes, the line set-up of
// the port, and a 7-digit frequency on row 25.
#include "civ/rig_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/station_options.h"
#include "shell/command_loop.h"
#include "tests/support/fakes.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/screen_text.h"

namespace {

using Strings = std::vector<std::string>;

TEST(RigProfiles, AFourByteRigAtAnotherAddress) {
    ProfileHarness h("rig = IC-735\nrig_address = 94\ncontroller_address = E0\n", "IC-735");
    EXPECT_TRUE(h.run(riglink::requestStatus));
    EXPECT_EQ(h.frames(), (Strings{"FE FE 94 E0 03 FD", "FE FE 94 E0 04 FD"}));
    // The reply FE FE E0 94 03 00 00 25 14 FD reads as the frequency.
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    EXPECT_TRUE(h.run(commands::enterFrequency, "7045.01\r"));
    EXPECT_EQ(h.frames().at(2), "FE FE 94 E0 05 10 50 04 07 FD");
    EXPECT_EQ(records::statusLine().vfoText, " 7045.01 KHz");
}

TEST(RigProfiles, AFiveByteRigBothWays) {
    ProfileHarness h("rig = IC-7300\n", "IC-7300");
    EXPECT_TRUE(h.run(riglink::requestStatus));
    EXPECT_EQ(h.frames(), (Strings{"FE FE 94 E0 03 FD", "FE FE 94 E0 04 FD"}));
    // Replies FE FE E0 94 03 00 00 25 14 00 FD and FE FE E0 94 04 01 01 FD (with its filter).
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    EXPECT_TRUE(h.run(commands::enterFrequency, "50100\r"));
    EXPECT_EQ(h.frames().at(2), "FE FE 94 E0 05 00 00 10 50 00 FD");
    EXPECT_EQ(h.rig.rig.operating().frequencyHz, 50100000u);
    EXPECT_EQ(records::statusLine().vfoText, " 50100 KHz");
}

TEST(RigProfiles, ParsersReadTheProfilesReplies) {
    struct Case {
        const char* ini;
        const char* reply;
        const char* shown;
    };
    const Case frequencies[] = {
        {"rig = IC-7300\n", "FE FE E0 94 03 00 00 25 14 00 FD", " 14250 KHz"},
        {"rig = IC-9700\n", "FE FE E0 A2 03 00 00 00 96 12 FD", " 1296000 KHz"},
        {"rig = IC-R8600\n", "FE FE E0 96 03 00 00 00 00 30 FD", " 3000000 KHz"},
        {"rig = IC-735\nrig_address = 94\ncontroller_address = E0\n",
         "FE FE E0 94 03 00 00 25 14 FD", " 14250 KHz"},
    };
    for (const Case& c : frequencies) {
        SCOPED_TRACE(c.ini);
        fakes::FakeStation station;
        station.files.put("RIGDX.INI", c.ini);
        records::loadStationOptions();
        EXPECT_EQ(riglink::parseFrequencyReply(fakes::unhex(c.reply)), c.shown);
    }
    fakes::FakeStation station;
    station.files.put("RIGDX.INI", "rig = IC-7300\n");
    records::loadStationOptions();
    for (const char* reply : {"FE FE E0 94 04 03 FD", "FE FE E0 94 04 03 02 FD"})
        EXPECT_EQ(riglink::parseModeReply(fakes::unhex(reply)), "CW  ") << reply;
}

TEST(RigProfiles, CoverageRefusalsFollowTheProfile) {
    struct Case {
        const char* ini;
        const char* simulated;
        std::uint32_t startHz;
        const char* typed;
        const char* frame;  // nullptr: refused, nothing sent
    };
    const Case cases[] = {
        {"", "IC-735", 14250000, "50100", nullptr},
        {"", "IC-735", 14250000, "29999.99", "FE FE 04 02 05 90 99 99 29 FD"},
        {"rig = IC-7300\n", "IC-7300", 14250000, "74800", "FE FE 94 E0 05 00 00 80 74 00 FD"},
        {"rig = IC-7300\n", "IC-7300", 14250000, "74801", nullptr},
        {"rig = IC-7300\n", "IC-7300", 14250000, "29.99", nullptr},
        {"rig = IC-9700\n", "IC-9700", 144300000, "14250", nullptr},
        {"rig = IC-9700\n", "IC-9700", 144300000, "1296000", "FE FE A2 E0 05 00 00 00 96 12 FD"},
        {"rig = IC-7300\ncoverage_khz = 1800-2000\n", "IC-7300", 1850000, "3550", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + c.typed);
        ProfileHarness h(c.ini, c.simulated, c.startHz);
        // A refused answer is asked again; an empty one leaves.
        EXPECT_TRUE(h.run(commands::enterFrequency, std::string(c.typed) + "\r\r"));
        if (c.frame) {
            ASSERT_FALSE(h.frames().empty());
            EXPECT_EQ(h.frames().front(), c.frame);
            EXPECT_EQ(h.errorTones(), 0);
        } else {
            EXPECT_TRUE(h.frames().empty());
            EXPECT_EQ(h.errorTones(), 1);
        }
    }
}

TEST(RigProfiles, MemoryChannelsFollowTheProfile) {
    {
        ProfileHarness h("rig = IC-7300\n", "IC-7300");
        EXPECT_TRUE(h.run(commands::enterMemoryChannel, "42\r"));
        EXPECT_EQ(h.frames().front(), "FE FE 94 E0 08 42 FD");
    }
    {
        ProfileHarness h("", "IC-735");
        EXPECT_TRUE(h.run(commands::enterMemoryChannel, "42\r\r"));
        EXPECT_TRUE(h.frames().empty());
        EXPECT_EQ(h.errorTones(), 1);
    }
}

TEST(RigProfiles, AModeTheRigLacksIsNoChoice) {
    ProfileHarness h("rig = IC-7200\n", "IC-7200");  // no FM
    EXPECT_TRUE(h.run(commands::chooseMode, "FU"));
    EXPECT_EQ(h.frames().front(), "FE FE 76 E0 06 01 FD");
}

TEST(RigProfiles, ThePortOpensAtTheProfilesSpeedWithTheLinesAsSet) {
    ProfileHarness h("rig = IC-7300\nspeed = 115200\nrts = off\n", "IC-7300");
    ASSERT_FALSE(h.station.ports.setups.empty());
    EXPECT_EQ(h.station.ports.setups.back(), (console::LineSetup{115200, true, false}));
    // The terminal port keeps the first build's set-up.
    h.station.terminalOn(2);
    riglink::openPort(2);
    EXPECT_EQ(h.station.ports.setups.back(), (console::LineSetup{1200, true, true}));
}

TEST(RigProfiles, ASevenDigitFrequencyFitsRow25AndTheFieldsKeepTheirColumns) {
    ProfileHarness h("rig = IC-9700\n", "IC-9700", 1296000000);
    EXPECT_TRUE(h.run(riglink::requestStatus));
    records::statusLine().sourceText = "MEMORY ";
    records::statusLine().selectedMemory = 99;
    console::clearWindow();
    shell::drawStatusLine();
    const std::string row = console::rowText(25);
    // Columns 1-23, then blanks up to the source field at 26, the mode at 45, the memory
    // item ending in column 80: nothing overlaps and the window does not scroll.
    EXPECT_EQ(row.substr(0, 25), " VFO FREQ-> 1296000 KHz  ");
    EXPECT_EQ(row.substr(25, 19), " SOURCE-> MEMORY   ");
    EXPECT_EQ(row.substr(44, 13), " MODE-> USB  ");
    EXPECT_EQ(row.substr(58, 22), " SELECTED MEMORY-> 99 ");
    EXPECT_EQ(console::rowText(24), std::string(80, ' '));
}

}  // namespace
