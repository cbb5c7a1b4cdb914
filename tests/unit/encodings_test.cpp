// Frames, digit pairs, frequency data, the mode table and the two reply parsers, each against
// literal bytes.
#include "link/encodings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include "civ/civ.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/settings_file.h"
#include "tests/support/fakes.h"

namespace {

using fakes::hex;
using fakes::unhex;

// Calls encodeFrequency without a width, so the table that uses this helper pins the default
// four-byte form. An empty optional becomes the word "refused", which lets accepted and rejected
// texts share one table of expected strings.
std::string encoded(const std::string& text) {
    const auto bytes = riglink::encodeFrequency(text);
    return bytes ? hex(fakes::Bytes(bytes->begin(), bytes->end())) : "refused";
}

TEST(Frames, LayoutAndDataPassUnchanged) {
    // With no data the closing FD follows the command byte directly. The replies in the parser
    // tests carry 02 04 where these requests carry 04 02.
    EXPECT_EQ(hex(riglink::buildFrame(civ::Command::readFrequency, {})), "FE FE 04 02 03 FD");
    EXPECT_EQ(hex(riglink::buildFrame(civ::Command::setFrequency, unhex("00 00 25 14"))),
              "FE FE 04 02 05 00 00 25 14 FD");
    // 0D and 0A are carriage return and line feed. They have to come out as they went in, since
    // any line-end translation would alter the data.
    EXPECT_EQ(hex(riglink::buildFrame(civ::Command::setFrequency, unhex("00 00 0D 0A"))),
              "FE FE 04 02 05 00 00 0D 0A FD");
}

TEST(Encodings, BcdPairs) {
    // Tens go in the high four bits and units in the low four, so 12 gives 0x12. Exact halves go
    // to the even neighbour: 5.5 gives 6, but 4.5 gives 4 and 2.5 gives 2.
    const std::pair<double, int> cases[] = {{1, 0x01},   {10, 0x10},  {12, 0x12},
                                            {99, 0x99},  {0, 0x00},   {9, 0x09},
                                            {5.5, 0x06}, {4.5, 0x04}, {2.5, 0x02}};
    for (const auto& [value, byte] : cases) EXPECT_EQ(riglink::encodeBcdPair(value), byte) << value;
}

TEST(Encodings, BcdPairsAreWholeNumbersFirst) {
    // The units digit of 9.5 rounds up into the tens, never to a digit 10 (0Ah).
    const std::pair<double, int> cases[] = {{9.5, 0x10}, {19.5, 0x20}, {9.4, 0x09}, {89.6, 0x90}};
    for (const auto& [value, byte] : cases) EXPECT_EQ(riglink::encodeBcdPair(value), byte) << value;
    // Steps through 0.0 to 99.4 in tenths. It ends there because 99.5 would round to 100, which
    // needs a third digit, and the plain byte returned has no way to say so.
    for (int tenths = 0; tenths <= 994; ++tenths) {
        const std::uint8_t byte = riglink::encodeBcdPair(tenths / 10.0);
        EXPECT_LE(byte >> 4, 9) << tenths;
        EXPECT_LE(byte & 0x0F, 9) << tenths;
    }
}

// Halves go up here, unlike in encodeBcdPair: 2.5 gives channel 3, not 2. The range is judged
// after rounding, so 99.4 still fits as 99 while 99.5 becomes 100 and is refused, as -0.6 is when
// it rounds to -1. NaN gives an empty result too.
TEST(Encodings, ChannelsRoundToAWholeChannelHalvesUpward) {
    const std::pair<double, std::optional<int>> cases[] = {
        {1, 0x01},
        {12, 0x12},
        {2.5, 0x03},
        {9.5, 0x10},
        {10.5, 0x11},
        {11.49, 0x11},
        {0.4, 0x00},
        {0.5, 0x01},
        {99.4, 0x99},
        {99.5, std::nullopt},
        {-0.6, std::nullopt},
        {1e9, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& [channel, byte] : cases) {
        const std::optional<std::uint8_t> got = riglink::encodeChannel(channel);
        EXPECT_EQ(got.has_value(), byte.has_value()) << channel;
        // EXPECT_EQ lets the test go on after a mismatch, so both optionals are checked before
        // either is read.
        if (got && byte) {
            EXPECT_EQ(*got, *byte) << channel;
        }
    }
}

// The text is in kHz and the bytes hold eight decimal digits of Hz, lowest pair first: 7040.5 is
// 07 04 05 00 Hz, sent as 00 05 04 07. Fractions of a Hz are rounded, so 123.4567 ends in 57. A
// minus sign is dropped, and text without a number counts as zero. 100000 kHz needs a ninth digit
// and is refused.
TEST(Encodings, FrequencyData) {
    const std::pair<const char*, const char*> cases[] = {
        {"14250", "00 00 25 14"},    {" 14250", "00 00 25 14"},    {"7040.5", "00 05 04 07"},
        {"100", "00 00 10 00"},      {"29999.99", "90 99 99 29"},  {"512.04", "40 20 51 00"},
        {"123.4567", "57 34 12 00"}, {"-14250", "00 00 25 14"},    {"NET", "00 00 00 00"},
        {"", "00 00 00 00"},         {"99999.999", "99 99 99 99"}, {"100000", "refused"},
        {"1E30", "refused"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(encoded(text), bytes) << text;
}

// A fifth byte adds two digits at the top, so 100000, refused at four bytes, is accepted here. The
// limit moves to 9999999.999 kHz.
TEST(Encodings, FiveByteFrequencyData) {
    const std::pair<const char*, const char*> cases[] = {
        {"14250", "00 00 25 14 00"},       {"50100", "00 00 10 50 00"},
        {"1296000", "00 00 00 96 12"},     {"3000000", "00 00 00 00 30"},
        {"144300.125", "25 01 30 44 01"},  {"100000", "00 00 00 00 01"},
        {"9999999.999", "99 99 99 99 99"}, {"10000000", "refused"},
    };
    for (const auto& [text, bytes] : cases) {
        const auto data = riglink::encodeFrequency(text, 5);
        EXPECT_EQ(data ? hex(fakes::Bytes(data->begin(), data->end())) : "refused", bytes) << text;
    }
}

TEST(Encodings, ModeTable) {
    std::set<char> keys;
    std::set<int> codes;
    // Sets drop duplicates, so the size comparisons after the loop fail if two modes share a key
    // or a code.
    for (const civ::Mode& m : civ::modeTable) {
        keys.insert(m.key);
        codes.insert(m.code);
        EXPECT_EQ(std::string(m.displayName).size(), 4u);
    }
    EXPECT_EQ(keys.size(), civ::modeTable.size());
    EXPECT_EQ(codes.size(), civ::modeTable.size());

    EXPECT_EQ(civ::modeCodeForText("FM"), 0x05);
    // LSB's code is zero, so an unknown name must be reported by an empty optional and not by a
    // zero code.
    EXPECT_EQ(civ::modeCodeForText("LSB"), 0x00);
    EXPECT_EQ(civ::modeCodeForText("RTTY"), 0x04);
    // The lookup is exact in case and length. Even "FM  ", the padded form that parseModeReply
    // returns, is not accepted.
    for (const char* text : {"fm", "FM ", "FM  ", "", "USB "})
        EXPECT_FALSE(civ::modeCodeForText(text).has_value()) << text;
}

// Digit pairs are read back from the last to the first: 00 50 25 14 is 14255000 Hz, shown as 14255
// KHz. A leading request frame is passed over in favour of the reply behind it. The text keeps
// seven significant digits, so 14250.011 shows as 14250.01 and 21000.001 as 21000.
TEST(ReplyParsers, Frequency) {
    const std::pair<const char*, const char*> cases[] = {
        {"FE FE 02 04 03 00 50 25 14 FD", " 14255 KHz"},
        {"FE FE 04 02 03 FD FE FE 02 04 03 00 50 25 14 FD", " 14255 KHz"},
        {"FE FE 02 04 03 10 50 04 07 FD", " 7045.01 KHz"},
        {"FE FE 02 04 03 11 00 25 14 FD", " 14250.01 KHz"},
        {"FE FE 02 04 03 00 50", " 5 KHz"},
        {"FE FE 02 04 03 01 00 00 21 FD", " 21000 KHz"},
        {"FE FE 04 02 03 FD", " NONE"},
        {"", " NONE"},
        {"FE FE 02 04", " NONE"},
        {"FE FE 02 04 03", " NONE"},
        {"FE FE 02 04 03 45 23 E1 12 FD", " NONE"},  // reads as 12E12345: past single precision
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(riglink::parseFrequencyReply(unhex(bytes)), text) << bytes;
}

// A code outside the mode table, such as 07, gives " NONE". That text has five characters and so
// can't be confused with a display name, which has four.
TEST(ReplyParsers, Mode) {
    const std::pair<const char*, const char*> cases[] = {
        {"FE FE 02 04 04 01 FD", "USB "},
        {"FE FE 02 04 04 03 FD", "CW  "},
        {"FE FE 02 04 04 07 FD", " NONE"},
        {"00 FE FE 02 04 04", " NONE"},
        {"FE FE 04 02 04 FD", "RTTY"},
        {"", " NONE"},
        {"FE FE 04 02 04 FD FE FE 02 04 04 05 FD", "FM  "},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(riglink::parseModeReply(unhex(bytes)), text) << bytes;
}

// The digit comes from the number's text, not its value, so 12 gives 2 and 2.5 gives 5.
TEST(Ports, DigitIsTheLastCharacterOfTheNumberText) {
    EXPECT_EQ(records::portNumberOf(1), 1);
    EXPECT_EQ(records::portNumberOf(2), 2);
    EXPECT_EQ(records::portNumberOf(12), 2);
    EXPECT_EQ(records::portNumberOf(0), 0);
    EXPECT_EQ(records::portNumberOf(2.5f), 5);
}

}  // namespace
