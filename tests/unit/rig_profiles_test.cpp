// The table of transceivers: one row per name, the first row is the rig of the first build,
// and every row holds facts the link can use.
#include "civ/rig_profiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace {

// Each name is lower-cased in a copy, and set::insert reports false for one already there. Since
// findRigProfile ignores case, two rows that differ only in case would be one name to it.
TEST(RigProfiles, NamesAreUniqueIgnoringCase) {
    std::set<std::string> names;
    for (const civ::RigProfile& profile : civ::rigProfiles) {
        std::string name = profile.name;
        // The inner cast matters: std::tolower is undefined for a negative value other than EOF,
        // which a plain char above 0x7F becomes where char is signed.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(name).second) << profile.name;
    }
}

// Pins the values of row 0, which other tests also use as rigProfiles[0]. Moving another rig to
// the top of the table breaks them together.
TEST(RigProfiles, TheFirstRowIsTodaysRig) {
    const civ::RigProfile& row = civ::rigProfiles.front();
    EXPECT_STREQ(row.name, "IC-735");
    EXPECT_EQ(row.rigAddress, 0x04);
    EXPECT_EQ(row.controllerAddress, 0x02);
    EXPECT_EQ(row.baud, 1200);
    EXPECT_EQ(row.frequencyBytes, 4);
    EXPECT_EQ(row.memoryChannels, 12);
    // The comparison is exact, not within a tolerance. It holds because the expected value is
    // itself a float literal, so both sides are rounded the same way.
    EXPECT_EQ(row.lowestKilohertz, 100.0f);
    EXPECT_EQ(row.highestKilohertz, 29999.99f);
    EXPECT_FALSE(row.modeFilterByte);
    EXPECT_EQ(row.menuModes, 0x3F);  // L U A C R F, as the first build offers them
    // firstRig is a second way to reach the same facts. Comparing a few of its fields with the row
    // catches the two drifting apart when only one is edited.
    EXPECT_STREQ(civ::firstRig.name, row.name);
    EXPECT_EQ(civ::firstRig.rigAddress, row.rigAddress);
    EXPECT_EQ(civ::firstRig.highestKilohertz, row.highestKilohertz);
}

// Rules that a new row has to meet, whatever the rig. SCOPED_TRACE puts the row's name into any
// failure, as the checks themselves print only numbers.
TEST(RigProfiles, EveryRowHoldsUsableFacts) {
    for (const civ::RigProfile& p : civ::rigProfiles) {
        SCOPED_TRACE(p.name);
        // The range keeps clear of 0x00 and of the bytes 0xFD and 0xFE, which end and begin a CI-V
        // message and so can't serve as an address.
        EXPECT_GE(p.rigAddress, 0x01);
        EXPECT_LE(p.rigAddress, 0xEF);
        // Both addresses travel in each message, and with equal ones neither end could tell a
        // request from its own answer.
        EXPECT_NE(p.rigAddress, p.controllerAddress);
        EXPECT_TRUE(civ::isLineSpeed(p.baud));
        // CI-V packs two decimal digits into a byte, so 4 bytes reach 99999999 Hz and 5 bytes
        // reach 9999999999 Hz. A rig that covers 470 MHz therefore needs 5.
        EXPECT_TRUE(p.frequencyBytes == 4 || p.frequencyBytes == 5);
        EXPECT_GE(p.memoryChannels, 1);
        EXPECT_LE(p.memoryChannels, 99);
        EXPECT_LT(p.lowestKilohertz, p.highestKilohertz);
        EXPECT_NE(p.menuModes & civ::modeUsb, 0);
    }
}

TEST(RigProfiles, AddressesAreTheFactoryOnes) {
    struct Case {
        const char* name;
        int address;
        int frequencyBytes;
        float highestKilohertz;
    };
    const Case cases[] = {
        {"IC-7300", 0x94, 5, 74800.0f},      {"IC-705", 0xA4, 5, 470000.0f},
        {"IC-9700", 0xA2, 5, 1300000.0f},    {"IC-7610", 0x98, 5, 60000.0f},
        {"IC-706MkIIG", 0x58, 5, 470000.0f}, {"IC-R8600", 0x96, 5, 3000000.0f},
        {"IC-761", 0x1E, 5, 30000.0f},
    };
    // A row is looked up by name and not by position, so the table may be reordered below its
    // first row without touching these cases.
    for (const Case& c : cases) {
        const civ::RigProfile* profile = civ::findRigProfile(c.name);
        // ASSERT and not EXPECT: a missing row has to end the test here, before the null pointer
        // is followed in the next checks.
        ASSERT_NE(profile, nullptr) << c.name;
        EXPECT_EQ(profile->rigAddress, c.address) << c.name;
        EXPECT_EQ(profile->frequencyBytes, c.frequencyBytes) << c.name;
        EXPECT_EQ(profile->highestKilohertz, c.highestKilohertz) << c.name;
    }
}

// The name that comes back is the table's spelling, not the caller's. Apart from case the match is
// whole: "IC-730" isn't taken as the start of "IC-7300", and a trailing space is not trimmed.
TEST(RigProfiles, NamesAreFoundIgnoringCaseOnly) {
    EXPECT_STREQ(civ::findRigProfile("ic-7300")->name, "IC-7300");
    EXPECT_STREQ(civ::findRigProfile("IC-756PROIII")->name, "IC-756ProIII");
    EXPECT_EQ(civ::findRigProfile("IC-730"), nullptr);
    EXPECT_EQ(civ::findRigProfile("IC-7300 "), nullptr);
    EXPECT_EQ(civ::findRigProfile(""), nullptr);
}

TEST(RigProfiles, TableTextLinesUpAndNamesEveryRow) {
    const std::string text = civ::rigTableText();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "rig          address controller speed  bytes memories coverage_khz    modes  "
              "filter ID");
    // The newline at each end ties the match to one complete row, so a changed width or an extra
    // column fails here. The name column is 13 wide: "IC-735" and seven spaces.
    EXPECT_NE(text.find("\nIC-735       04      02         1200   4     12       100-29999.99    "
                        "LUACRF no     no\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nIC-9700      A2      E0         19200  5     99       144000-1300000  "
                        "LUACRF yes    yes\n"),
              std::string::npos);
    // A mode the menu lacks leaves a dot in its place, here for the final F, so the letters keep
    // their positions and the later columns stay in line.
    EXPECT_NE(text.find("\nIC-718       5E      E0         19200  5     99       30-29999.99     "
                        "LUACR. yes    no\n"),
              std::string::npos);
    // Large whole kilohertz stay whole numbers, never "3e+06".
    EXPECT_NE(text.find(" 10-3000000 "), std::string::npos);
    // The space after the name stops a short name from being found inside a longer one that begins
    // the same way. IC-756ProIII has 12 characters, which leaves just that one space in the
    // column.
    for (const civ::RigProfile& profile : civ::rigProfiles)
        EXPECT_NE(text.find(std::string("\n").append(profile.name).append(" ")), std::string::npos);
}

TEST(RigProfiles, CommandsOfTheNewerSetAsTheRigsReferencesGiveThem) {
    struct Case {
        const char* name;
        // The cases below fill these flags by position. A new flag has to be added at the same
        // place in each row, or the values after it shift by one without a compile error.
        bool acknowledges, transmit, split, selectedVfo, dataMode, sMeter, mainSub, exchange;
        int memoryDigits;
    };
    const Case cases[] = {
        // The first build's rig uses none of them.
        {"IC-735", false, false, false, false, false, false, false, false, 2},
        {"IC-706MkIIG", true, false, true, false, false, true, false, true, 2},
        {"IC-R75", true, false, false, false, false, true, false, false, 4},
        {"IC-7200", true, true, true, false, true, true, false, true, 4},
        {"IC-756ProIII", true, true, true, false, true, true, true, true, 4},
        {"IC-7300", true, true, true, true, true, true, false, true, 4},
        {"IC-7610", true, true, true, true, true, true, true, true, 4},
        {"IC-9700", true, true, true, true, true, true, true, true, 4},
        {"IC-761", true, false, false, false, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three lambda checks further down use the same lookup, but read the two data mode
        // fields that this list leaves out.
        const civ::RigCommands& has = civ::findRigProfile(c.name)->commands;
        EXPECT_EQ(has.acknowledges, c.acknowledges);
        EXPECT_EQ(has.transmit, c.transmit);
        EXPECT_EQ(has.split, c.split);
        EXPECT_EQ(has.selectedVfo, c.selectedVfo);
        EXPECT_EQ(has.dataMode, c.dataMode);
        EXPECT_EQ(has.sMeter, c.sMeter);
        EXPECT_EQ(has.mainSub, c.mainSub);
        EXPECT_EQ(has.exchange, c.exchange);
        EXPECT_EQ(has.memoryDigits, c.memoryDigits);
    }
    // Data mode as 1A 06 with the filter after on/off, but not on every rig.
    const auto dataMode = [](const char* name) {
        const civ::RigCommands& has = civ::findRigProfile(name)->commands;
        // Both fields are returned as one pair so that a single comparison covers them. The three
        // rigs differ in one field at a time: the IC-7200 in the subcommand, the IC-756ProIII in
        // the filter.
        return std::pair(has.dataModeSub, has.dataModeFilter);
    };
    EXPECT_EQ(dataMode("IC-7300"), std::pair(std::uint8_t{0x06}, true));
    EXPECT_EQ(dataMode("IC-7200"), std::pair(std::uint8_t{0x04}, true));
    EXPECT_EQ(dataMode("IC-756ProIII"), std::pair(std::uint8_t{0x06}, false));
}

TEST(RigProfiles, TheCommandsTableFollowsTheFirstAndExplainsItsLetters) {
    const std::string text = civ::rigTableText();
    const std::size_t second = text.find("\nrig          commands channel_digits\n");
    ASSERT_NE(second, std::string::npos);
    // If the IC-R8600 row were gone, find would return npos, the largest size_t, and this check
    // would fail too.
    EXPECT_GT(second, text.find("\nIC-R8600 "));
    // Each rig's name also starts a row in the first table. Cutting that table off makes the
    // searches below look past it.
    const std::string commands = text.substr(second);
    // The eight places follow the flags of the test above, with a dot for false: the IC-7300 has
    // all but mainSub, hence "ATSVDM.X", then its 4 channel digits. The small d of the
    // IC-756ProIII goes with its data mode having no filter byte.
    for (const char* line : {"\nIC-735       ........ 2\n", "\nIC-7300      ATSVDM.X 4\n",
                             "\nIC-9700      ATSVDMBX 4\n", "\nIC-725       A.S..... 2\n",
                             "\nIC-756ProIII ATS.dMBX 4\n", "\nIC-7200      ATS.DM.X 4\n"})
        EXPECT_NE(commands.find(line), std::string::npos) << line;
    for (const civ::RigProfile& profile : civ::rigProfiles)
        EXPECT_NE(commands.find(std::string("\n").append(profile.name).append(" ")),
                  std::string::npos)
            << profile.name;
    EXPECT_NE(commands.find("X exchange the VFOs (07 B0)"), std::string::npos);
    EXPECT_NE(commands.find("; the IC-7200 has it as 1A 04."), std::string::npos);
}

}  // namespace

namespace {

// Coverage is more than the lowest and highest frequency. The IC-9700 spans 144 to 1300 MHz, yet
// 200 MHz is refused because it falls between the bands 144-148 and 430-450.
TEST(RigProfiles, BandsWithGapsRefuseWhatTheRigCannotReceive) {
    struct Case {
        const char* name;
        // 64 bits are needed: 2999999999 Hz is beyond a signed 32-bit integer.
        std::int64_t hertz;
        bool within;
    };
    const Case cases[] = {
        {"IC-705", 145500000, true},   {"IC-705", 300000000, false},
        {"IC-705", 433000000, true},   {"IC-9700", 1000000000, false},
        {"IC-9700", 200000000, false}, {"IC-9700", 1296050500, true},
        {"IC-7100", 250000000, false}, {"IC-7100", 1296000000, false},
        {"IC-746", 100000000, false},  {"IC-746", 145000000, true},
        {"IC-726", 40000000, false},   {"IC-726", 50100000, true},
        {"IC-7300", 74800000, true},   {"IC-R8600", 2999999999, true},
    };
    for (const Case& c : cases) {
        const civ::RigProfile& profile = *civ::findRigProfile(c.name);
        EXPECT_EQ(civ::withinCoverageHz(profile, c.hertz), c.within) << c.name << " " << c.hertz;
        // The kilohertz form has to agree with the hertz form. Dividing as double keeps single
        // hertz, as in 1296050.5, while a float would round 2999999.999 up to 3000000.
        EXPECT_EQ(civ::withinCoverage(profile, static_cast<double>(c.hertz) / 1000.0), c.within)
            << c.name << " " << c.hertz;
    }
    // The first rig keeps its one span.
    EXPECT_TRUE(civ::rigProfiles[0].bands.empty());
}

TEST(RigProfiles, ModesSpeedsAndFiltersOfTheNewerRigs) {
    const civ::RigProfile& ic7300 = *civ::findRigProfile("IC-7300");
    EXPECT_TRUE(civ::takesModeCode(ic7300, 0x07));
    EXPECT_TRUE(civ::takesModeCode(ic7300, 0x08));
    EXPECT_FALSE(civ::takesModeCode(ic7300, 0x12));
    EXPECT_TRUE(civ::takesModeCode(*civ::findRigProfile("IC-7800"), 0x12));
    EXPECT_TRUE(civ::takesModeCode(*civ::findRigProfile("IC-9700"), 0x17));
    EXPECT_FALSE(civ::takesModeCode(civ::rigProfiles[0], 0x07));
    // Both ends of the IC-7300's range, 4800 and 115200, count as heard. The first rig has a fixed
    // speed of 1200, so 9600 is refused.
    EXPECT_TRUE(civ::hearsSpeed(ic7300, 115200));
    EXPECT_TRUE(civ::hearsSpeed(ic7300, 4800));
    EXPECT_FALSE(civ::hearsSpeed(ic7300, 600));
    EXPECT_TRUE(civ::hearsSpeed(*civ::findRigProfile("IC-9700"), 38400));
    EXPECT_FALSE(civ::hearsSpeed(civ::rigProfiles[0], 9600));
    EXPECT_EQ(civ::filterWidthHz(ic7300.filterWidths, 0x01, 0x01, false), 3000);
    EXPECT_EQ(civ::filterWidthHz(ic7300.filterWidths, 0x01, 0x02, true), 500);
    // The first rig, whose modeFilterByte is false, gives a width of 0.
    EXPECT_EQ(civ::filterWidthHz(civ::rigProfiles[0].filterWidths, 0x01, 0x01, false), 0);
    // 1A 03's index both ways, at the ends of each scale.
    for (const auto& [mode, hertz, index] :
         {std::tuple{0x01, 50, 0}, std::tuple{0x01, 500, 9}, std::tuple{0x01, 600, 10},
          std::tuple{0x03, 3600, 40}, std::tuple{0x02, 200, 0}, std::tuple{0x02, 10000, 49}}) {
        const auto code = static_cast<std::uint8_t>(mode);
        // For modes 0x01 and 0x03 the step is 50 Hz up to 500, then 100 Hz: 500 / 50 - 1 = 9, and
        // 10 + (3600 - 600) / 100 = 40. For mode 0x02 it is 200 Hz throughout: 10000 / 200 - 1 =
        // 49.
        EXPECT_EQ(civ::filterWidthIndex(code, hertz), index) << hertz;
        EXPECT_EQ(civ::filterWidthOfIndex(code, index), hertz) << index;
    }
    // Mode 0x05 has no such scale, so the result is empty. An index of 0 would be wrong, since 0
    // is a real width in the other modes.
    EXPECT_EQ(civ::filterWidthIndex(0x05, 15000), std::nullopt);
    EXPECT_EQ(civ::anyModeForProtocolName("cwr")->code, 0x07);
    EXPECT_EQ(std::string(civ::anyModeForCode(0x17)->protocolName), "D-STAR");
}

}  // namespace

namespace {

TEST(RigProfiles, TheThirdTableShowsSpeedsBandsWidthsAndEveryMode) {
    const std::string text = civ::rigTableText();
    const std::size_t third = text.find("\nrig          follows     bands_khz");
    ASSERT_NE(third, std::string::npos);
    // Rows of the two earlier tables start with the same names, so the search has to begin at the
    // third heading.
    const std::string table = text.substr(third);
    // Three of these are only the start of a row, ended by a space so that a longer number can't
    // match. The IC-9700 row is given to its end, with its bands joined by commas and no spaces.
    for (const char* line :
         {"\nIC-735       fixed       100-29999.99 ", "\nIC-7300      4800-115200 30-74800 ",
          "\nIC-9700      4800-115200 144000-148000,430000-450000,1240000-1300000  1A 03  LSB USB "
          "AM CW RTTY FM CW-R RTTY-R DV DD\n",
          "\nIC-7200      300-19200   30-60000 "})
        EXPECT_NE(table.find(line), std::string::npos) << line;
}

}  // namespace
