// RFC 2217's client side from literal bytes: the requests as a COM port server reads them, and
// the server's stream (a real ser2net 4 greeting and answers) taken apart into data, replies and
// what the far end took.
#include "serial/rfc2217.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace {

namespace rfc = serial::rfc2217;
using test_support::hex;
using test_support::unhex;

struct Decoded {
    std::string data;
    std::string replies;
};

Decoded decodeIn(rfc::Decoder& decoder, const std::string& hexText) {
    rfc::Bytes data;
    rfc::Bytes replies;
    decoder.decode(unhex(hexText), data, replies);
    return {hex(data), hex(replies)};
}

TEST(Rfc2217Requests, BytesOnTheWire) {
    const struct {
        rfc::Bytes bytes;
        const char* expected;
    } cases[] = {
        {rfc::offers(), "FF FB 00 FF FD 00 FF FB 2C"},
        {rfc::setBaudrate(1200), "FF FA 2C 01 00 00 04 B0 FF F0"},
        {rfc::setBaudrate(115200), "FF FA 2C 01 00 01 C2 00 FF F0"},
        // A value byte of FF is doubled inside the subnegotiation too.
        {rfc::setBaudrate(0x0000FFFF), "FF FA 2C 01 00 00 FF FF FF FF FF F0"},
        {rfc::command(rfc::Command::setDataSize, 8), "FF FA 2C 02 08 FF F0"},
        {rfc::setControl(rfc::Control::noFlowControl), "FF FA 2C 05 01 FF F0"},
        {rfc::setControlLines(true, true), "FF FA 2C 05 08 FF F0 FF FA 2C 05 0B FF F0"},
        {rfc::setControlLines(false, false), "FF FA 2C 05 09 FF F0 FF FA 2C 05 0C FF F0"},
        // The line going off first: never both on for a moment.
        {rfc::setControlLines(true, false), "FF FA 2C 05 0C FF F0 FF FA 2C 05 08 FF F0"},
        {rfc::setControlLines(false, true), "FF FA 2C 05 09 FF F0 FF FA 2C 05 0B FF F0"},
        {rfc::lineSetup(19200, true, false),
         "FF FA 2C 01 00 00 4B 00 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 "
         "FF FA 2C 04 01 FF F0 FF FA 2C 05 01 FF F0 FF FA 2C 05 0C FF F0 FF FA 2C 05 08 FF F0"},
        {rfc::escaped(unhex("FE FE 04 FF FD FF FF")), "FE FE 04 FF FF FD FF FF FF FF"},
        {rfc::escaped({}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(c.bytes), c.expected);
}

TEST(Rfc2217Decoder, Ser2netGreetingIsAnsweredOnceAndCarriesNoData) {
    rfc::Decoder decoder;
    // WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT.
    const Decoded first =
        decodeIn(decoder, "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C");
    EXPECT_EQ(first.data, "");
    // DO SGA, WILL SGA, DONT ECHO; the offers already said yes to binary and COM port control,
    // and a DONT for what was never on needs no answer.
    EXPECT_EQ(first.replies, "FF FD 03 FF FB 03 FF FE 01");
    EXPECT_EQ(decoder.negotiation().comPort, rfc::Answer::accepted);
    EXPECT_EQ(decoder.negotiation().binary, rfc::Answer::accepted);
    // The same requests again change nothing, so nothing is answered: no loop.
    EXPECT_EQ(decodeIn(decoder, "FF FB 03 FF FD 03 FF FB 01 FF FD 2C").replies, "");
}

TEST(Rfc2217Decoder, OptionsTheClientDoesNotSpeakAreRefused) {
    rfc::Decoder decoder;
    const Decoded d = decodeIn(decoder, "FF FD 18 FF FB 1F FF FC 05 FF FE 2C");
    EXPECT_EQ(d.replies, "FF FC 18 FF FE 1F FF FC 2C");
    EXPECT_EQ(decoder.negotiation().comPort, rfc::Answer::refused);
}

TEST(Rfc2217Decoder, AnswersAreNotedAndDataComesThroughWhole) {
    rfc::Decoder decoder;
    EXPECT_EQ(decoder.negotiation().baud, std::nullopt);
    // Modem state notice, then the answers to a line set-up at 19200 (none for DTR and RTS, as
    // ser2net on a pseudo-terminal gives), with the rig's bytes between them.
    const Decoded d = decodeIn(decoder,
                               "FF FA 2C 6B 00 FF F0 FE FE 02 FF FF FD "
                               "FF FA 2C 65 00 00 4B 00 FF F0 FF FA 2C 66 08 FF F0 "
                               "FF FA 2C 67 01 FF F0 FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0 "
                               "FF F1 0D");  // NOP, then a CR that is data in binary mode
    EXPECT_EQ(d.data, "FE FE 02 FF FD 0D");
    EXPECT_EQ(d.replies, "");
    const rfc::Negotiation& n = decoder.negotiation();
    EXPECT_EQ(n.baud, 19200u);
    EXPECT_EQ(n.dataSize, 8);
    EXPECT_EQ(n.parity, 1);
    EXPECT_EQ(n.stopSize, 1);
    EXPECT_EQ(n.controls, (std::vector<std::uint8_t>{1}));
}

TEST(Rfc2217Decoder, SequencesSplitAcrossReadsAreJoined) {
    const std::string stream = "41 FF FF 42 FF FA 2C 65 00 01 C2 00 FF F0 43 FF FD 18 44";
    const rfc::Bytes bytes = unhex(stream);
    // Every split point, byte by byte included.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        rfc::Decoder decoder;
        rfc::Bytes data;
        rfc::Bytes replies;
        decoder.decode(std::span(bytes).first(cut), data, replies);
        decoder.decode(std::span(bytes).subspan(cut), data, replies);
        EXPECT_EQ(hex(data), "41 FF 42 43 44") << cut;
        EXPECT_EQ(hex(replies), "FF FC 18") << cut;
        EXPECT_EQ(decoder.negotiation().baud, 115200u) << cut;
    }
}

TEST(Rfc2217Decoder, MalformedSubnegotiationsAreDroppedWithoutHarm) {
    rfc::Decoder decoder;
    // Too short, another option's, an endless one cut by the next command, then good data.
    const Decoded d = decodeIn(decoder, "FF FA 2C FF F0 FF FA 18 01 FF F0 FF FA 2C 65 " +
                                            std::string(300, '0') + " FF F0 41");
    EXPECT_EQ(d.data, "41");
    EXPECT_EQ(decoder.negotiation().baud, std::nullopt);
}

}  // namespace
