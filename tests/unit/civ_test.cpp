// The protocol facts: the coverage check against single-precision bounds, the frames and reply
// headers of a profile.
#include "civ/civ.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace {

TEST(Coverage, BoundsAreTheSinglePrecisionValuesBothIncluded) {
    struct Case {
        double kilohertz;
        bool within;
    };
    // 29999.99 in single precision is 29999.990234375: a double just above 29999.99 passes,
    // one above the float's value does not.
    const Case cases[] = {
        {100, true},         {99.999, false}, {29999.99, true}, {29999.990234375, true},
        {29999.9903, false}, {30000, false},  {14250, true},    {0, false},
        {-14250, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(civ::withinCoverage(civ::firstRig, c.kilohertz), c.within) << c.kilohertz;
    // A typed number held in single precision rounds onto the bound.
    EXPECT_TRUE(civ::withinCoverage(civ::firstRig, 29999.9903f));
    EXPECT_TRUE(civ::withinCoverage(civ::firstRig, 99.999999f));
}

TEST(Coverage, TextNamesTheBoundsAsAnOperatorWritesThem) {
    EXPECT_EQ(civ::coverageText(civ::firstRig), "100 to 29999.99 kHz");
}

TEST(Frames, FollowTheProfileAddresses) {
    civ::RigProfile other = civ::firstRig;
    other.rigAddress = 0x94;
    other.controllerAddress = 0xE0;
    EXPECT_EQ(fakes::hex(civ::frame(other, civ::Command::readFrequency)), "FE FE 94 E0 03 FD");
    const std::uint8_t channel[] = {0x12};
    EXPECT_EQ(fakes::hex(civ::frame(civ::firstRig, civ::Command::selectMemory, channel)),
              "FE FE 04 02 08 12 FD");
    const auto header = civ::replyHeader(other, civ::Command::readMode);
    EXPECT_EQ(fakes::hex({header.begin(), header.end()}), "FE FE E0 94 04");
}

}  // namespace
