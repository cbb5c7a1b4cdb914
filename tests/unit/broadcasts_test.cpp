// The broadcast filter: the transceiver's own reports are taken out of the bytes it sends,
// whole and only whole, whatever the reads cut them into; every other byte passes in order.
#include "link/broadcasts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint8_t rig = 0x04;

struct Split {
    Bytes passed;
    std::vector<Bytes> broadcasts;
};

// Feeds the bytes one read of `chunk` bytes at a time.
Split filtered(const Bytes& bytes, std::size_t chunk = 1000) {
    riglink::BroadcastFilter filter;
    Split out;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        filter.take(std::span(bytes).subspan(at, n), rig, out.passed, out.broadcasts);
    }
    filter.release(out.passed);
    return out;
}

const Bytes frequencyReport{0xFE, 0xFE, 0x00, 0x04, 0x00, 0x00, 0x30, 0x07, 0x07, 0xFD};
const Bytes modeReport{0xFE, 0xFE, 0x00, 0x04, 0x01, 0x01, 0xFD};
const Bytes frequencyAnswer{0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00, 0x03, 0x07, 0xFD};
const Bytes echo{0xFE, 0xFE, 0x04, 0x02, 0x03, 0xFD};

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(BroadcastFilter, ReportsAreTakenOutAndAnswersPassInOrderHoweverTheReadsCutThem) {
    const Bytes line = joined({echo, frequencyReport, frequencyAnswer, modeReport});
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 1000u}) {
        const Split s = filtered(line, chunk);
        EXPECT_EQ(s.passed, joined({echo, frequencyAnswer})) << chunk;
        EXPECT_EQ(s.broadcasts, (std::vector<Bytes>{frequencyReport, modeReport})) << chunk;
    }
}

TEST(BroadcastFilter, FramesThatOnlyLookLikeReportsPass) {
    const std::vector<Bytes> cases = {
        {0xFE, 0xFE, 0x00, 0x58, 0x00, 0x00, 0x30, 0x07, 0x07, 0xFD},  // another rig's report
        {0xFE, 0xFE, 0x00, 0x04, 0x03, 0x00, 0xFD},                    // not a report command
        {0xFE, 0xFE, 0x00, 0x04, 0x00, 0xFD},                          // no data
        {0xFE, 0xFE, 0x00, 0x04, 0x01, 0x01, 0x02, 0x03, 0xFD},        // mode data too long
        {0xFE, 0xFE, 0x00, 0x04, 0x00, 1, 2, 3, 4, 5, 6, 0xFD},        // frequency too long
        {0xFE, 0x00, 0x04, 0x00, 0x00, 0x30, 0x07, 0x07, 0xFD},        // one preamble byte
    };
    for (const Bytes& c : cases) {
        const Split s = filtered(c, 1);
        EXPECT_EQ(s.passed, c);
        EXPECT_TRUE(s.broadcasts.empty());
    }
}

TEST(BroadcastFilter, AReportCutShortByANewFrameLeavesTheNewFrameWhole) {
    const Bytes cut{0xFE, 0xFE, 0x00, 0x04, 0x00, 0x00};
    const Split s = filtered(joined({cut, frequencyAnswer, modeReport}), 1);
    EXPECT_EQ(s.passed, joined({cut, frequencyAnswer}));
    EXPECT_EQ(s.broadcasts, std::vector<Bytes>{modeReport});
    // The three-preamble-byte start of a real report.
    const Split t = filtered(joined({Bytes{0xFE}, frequencyReport}), 1);
    EXPECT_EQ(t.passed, Bytes{0xFE});
    EXPECT_EQ(t.broadcasts, std::vector<Bytes>{frequencyReport});
}

TEST(BroadcastFilter, OnlyAPossibleStartIsHeldBack) {
    riglink::BroadcastFilter filter;
    Bytes passed;
    std::vector<Bytes> broadcasts;
    filter.take(Bytes{0x12, 0xFE, 0xFE, 0x00}, rig, passed, broadcasts);
    EXPECT_EQ(passed, Bytes{0x12});
    EXPECT_EQ(filter.held(), 3u);
    filter.take(Bytes{0x02}, rig, passed, broadcasts);  // addressed to a controller: passes
    EXPECT_EQ(passed, (Bytes{0x12, 0xFE, 0xFE, 0x00, 0x02}));
    EXPECT_EQ(filter.held(), 0u);
}

TEST(BroadcastFilter, ReportedFrequenciesInFourAndFiveBytes) {
    EXPECT_EQ(riglink::broadcastHertz(frequencyReport), 7073000);
    EXPECT_EQ(riglink::broadcastHertz(
                  Bytes{0xFE, 0xFE, 0x00, 0x94, 0x00, 0x00, 0x50, 0x25, 0x14, 0x00, 0xFD}),
              14255000);
    EXPECT_EQ(riglink::broadcastHertz(Bytes{0xFE, 0xFE, 0x00, 0x04, 0x00, 0x0A, 0xFD}), -1);
}

}  // namespace
