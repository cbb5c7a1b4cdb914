// The rigs' modes beyond the menu's six on the status line and in the rig state: read by the
// poll and taken from a broadcast where the profile has them, refused where it has not.
#include <gtest/gtest.h>

#include "link/rig_status.h"
#include "link/status_poll.h"
#include "tests/support/profile_fixture.h"

namespace {

TEST(RigModes, ThePollShowsAModeBeyondTheMenuWhereTheRigHasIt) {
    struct Case {
        const char* rig;
        std::uint8_t code;
        const char* shown;
    };
    const Case cases[] = {
        {"IC-7300", 0x07, "CW-R"},
        {"IC-7300", 0x08, "RTYR"},
        {"IC-7800", 0x12, "PSK "},
        {"IC-9700", 0x17, "DV  "},
    };
    for (const Case& c : cases) {
        ProfileHarness h(std::string("rig = ") + c.rig + "\nspeed = 1200\n", c.rig,
                         c.rig == std::string("IC-9700") ? 145500000 : 14250000);
        h.rig.rig.state.vfo[0].mode = c.code;
        EXPECT_TRUE(h.run([] { riglink::requestStatusQuietly(); }));
        EXPECT_EQ(records::statusLine().modeText, c.shown) << c.rig;
        ASSERT_TRUE(records::rigState().current.mode.has_value()) << c.rig;
        EXPECT_EQ(records::rigState().current.mode->code, c.code) << c.rig;
    }
}

TEST(RigModes, ABroadcastOfAModeTheRigLacksIsNoMode) {
    ProfileHarness h("rig = IC-7300\nspeed = 1200\n", "IC-7300");
    const std::vector<std::vector<std::uint8_t>> psk{
        {0xFE, 0xFE, 0x00, 0x94, 0x01, 0x12, 0x01, 0xFD}};
    const std::vector<std::vector<std::uint8_t>> cwr{
        {0xFE, 0xFE, 0x00, 0x94, 0x01, 0x07, 0x01, 0xFD}};
    records::statusLine().modeText = "USB ";
    riglink::applyBroadcastFrames(psk);
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    riglink::applyBroadcastFrames(cwr);
    EXPECT_EQ(records::statusLine().modeText, "CW-R");
}

}  // namespace
