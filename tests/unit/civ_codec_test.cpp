// The one BCD codec and the frame reader, from literal bytes.
#include <gtest/gtest.h>

#include "civ/bcd.h"
#include "civ/frame.h"
#include "tests/support/hex.h"

namespace {

using civ::DigitOrder;
using Bytes = std::vector<std::uint8_t>;

// Checks packed decimal fields in both directions, then the lookup of frames in a run of bytes.
// Frequency fields put the lowest digit pair first, while channels and meters put the highest
// first. Values or bytes that do not fit give an empty result rather than a rounded or partial
// one.
TEST(BcdCodec, FrequencyFieldsBothWays) {
    struct Case {
        std::int64_t hertz;
        int byteCount;
        const char* field;
    };
    // Digit pairs run from the low end: 14250000 splits into 14 25 00 00 and is stored as 00 00 25
    // 14.
    const Case cases[] = {
        {14250000, 4, "00 00 25 14"},     {1296123456, 5, "56 34 12 96 12"},
        {432065250, 5, "50 52 06 32 04"}, {99999999, 4, "99 99 99 99"},
        {0, 5, "00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        const Bytes field = test_support::unhex(c.field);
        EXPECT_EQ(civ::encodeFrequencyField(c.hertz, c.byteCount), field) << c.field;
        EXPECT_EQ(civ::decodeFrequencyField(field, c.byteCount), c.hertz) << c.field;
    }
}

TEST(BcdCodec, RefusesWhatNoFieldCarries) {
    EXPECT_FALSE(civ::encodeFrequencyField(100000000, 4));  // nine digits in eight
    EXPECT_FALSE(civ::encodeFrequencyField(-1, 5));
    // A field is read only with the profile's exact length and decimal digits throughout.
    EXPECT_FALSE(civ::decodeFrequencyField(test_support::unhex("00 00 06"), 4));
    // A surplus byte is refused even though all its digits are decimal.
    EXPECT_FALSE(civ::decodeFrequencyField(test_support::unhex("00 00 25 14 00"), 4));
    // Here the low half of a byte is not a decimal digit; in the next case it is the high half.
    EXPECT_FALSE(civ::decodeFrequencyField(test_support::unhex("00 0A 25 14"), 4));
    EXPECT_FALSE(civ::decodeFrequencyField(test_support::unhex("A0 00 25 14"), 4));
}

TEST(BcdCodec, HighDigitsFirstForChannelsAndMeters) {
    EXPECT_EQ(civ::encodeBcd(12, 1, DigitOrder::highFirst), test_support::unhex("12"));
    // A value shorter than its field is padded with leading zeros.
    EXPECT_EQ(civ::encodeBcd(99, 2, DigitOrder::highFirst), test_support::unhex("00 99"));
    EXPECT_EQ(civ::decodeBcd(test_support::unhex("01 20"), DigitOrder::highFirst), 120);
    EXPECT_EQ(civ::bcdByte(100), std::nullopt);
    EXPECT_EQ(civ::bcdValue(0x9A), std::nullopt);
}

TEST(FrameReader, NamedFieldsOfAWholeFrame) {
    // An echoed request followed by its answer, as both arrive on one line.
    const Bytes bytes = test_support::unhex("FE FE 04 02 03 FD FE FE 02 04 03 00 50 25 14 FD");
    const auto echo = civ::readFrame(bytes);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->to, 0x04);
    EXPECT_EQ(echo->whole.size(), 6u);
    EXPECT_TRUE(echo->data.empty());
    // The arguments are sender, recipient and command, the reverse of the address order within a
    // frame. This is why the echo, sent from 02 to 04, is passed over.
    const auto answer = civ::findFrame(bytes, 0x04, 0x02, 0x03);
    ASSERT_TRUE(answer);
    EXPECT_EQ(Bytes(answer->data.begin(), answer->data.end()), test_support::unhex("00 50 25 14"));
}

TEST(FrameReader, CutOrUnendedFramesAreNone) {
    for (const char* text : {"", "FE FE 02 04 03 00 50", "FE FE 02 04 FD", "FE 02 04 03 FD",
                             "FE FE 02 04 03 00 FE FE 02 04 03 FD"}) {
        const auto frame = civ::readFrame(test_support::unhex(text));
        // A shorter frame inside the text may still be returned; what must not happen is that the
        // whole text counts as one frame. In the last text a new preamble starts before the first
        // frame has ended.
        EXPECT_FALSE(frame && frame->whole.size() == test_support::unhex(text).size()) << text;
    }
    EXPECT_FALSE(civ::findFrame(test_support::unhex("FE FE 02 04 03 00 50"), 0x04, 0x02, 0x03));
}

}  // namespace
