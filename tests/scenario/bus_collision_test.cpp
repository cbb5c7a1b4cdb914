// The one-wire bus at 1200 baud with transceive on: the dial turns while the status poll asks,
// the rig's broadcast and the question collide, and the rig sends its jammer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

// " 7012.34 KHz": the first rig's text of a frequency at its 10 Hz steps.
std::string statusText(std::uint32_t hertz) {
    std::string text = " ";
    text += std::to_string(hertz / 1000);
    std::string fraction = std::to_string(100 + hertz % 1000 / 10).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
        text += '.';
        text += fraction;
    }
    text += " KHz";
    return text;
}

TEST(BusCollision, ACollisionCostsOneRepeatOfTheQuestionNeverAWrongValue) {
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);
    station.writeStationFiles();
    records::loadSettings();
    riglink::openControllerPort();
    riglink::receiveOff(1);
    rig.rig.options.transceive = true;
    rig.collisions = true;
    int right = 0;
    for (int i = 0; i < 20; ++i) {
        const auto hertz = static_cast<std::uint32_t>(7001230 + i * 10010);
        rig.writes.clear();
        // The dial turns two byte times before the poll asks: its broadcast is on the wire
        // when the question goes out.
        const sim::Bytes broadcast = rig.rig.turnDial(hertz);
        ASSERT_FALSE(broadcast.empty());
        rig.deliver(broadcast, station.clock.now - 2 * fakes::byteSeconds);
        riglink::requestStatus();
        const std::vector<std::string> sent = fakes::frameTexts(rig.writes);
        EXPECT_EQ(sent, (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 03 FD",
                                                  "FE FE 04 02 04 FD"}))
            << i;
        EXPECT_EQ(records::statusLine().vfoText, statusText(hertz)) << i;
        if (records::statusLine().vfoText == statusText(hertz) &&
            records::rigState().current.frequencyHz == std::int64_t{hertz})
            ++right;
        EXPECT_EQ(records::statusLine().modeText, "USB ") << i;
    }
    EXPECT_EQ(rig.collisionCount, 20);
    EXPECT_EQ(right, 20);
}

TEST(BusCollision, WithoutACollisionTheQuestionGoesOnce) {
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);
    station.writeStationFiles();
    records::loadSettings();
    riglink::openControllerPort();
    rig.rig.options.transceive = true;
    rig.collisions = true;
    rig.deliverNow(rig.rig.turnDial(7040000));
    station.clock.now += 1.0;  // the broadcast is long over when the poll asks
    rig.writes.clear();
    riglink::requestStatus();
    EXPECT_EQ(fakes::frameTexts(rig.writes),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    EXPECT_EQ(records::statusLine().vfoText, " 7040 KHz");
    EXPECT_EQ(rig.collisionCount, 0);
}

}  // namespace
