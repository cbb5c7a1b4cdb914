// The RIGDX.INI reader: the forms a hand-written file may take, the profile facts it resolves
// to, and the one line it gives for each kind of fault.
#include "records/station_options.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/scratch_folder.h"

namespace {

using records::OptionsFault;
using records::StationOptions;

// The bytes are copied over the string's whole length, so a NUL inside the text reaches the parser
// instead of ending it.
std::variant<StationOptions, OptionsFault> parse(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return records::parseStationOptions(bytes);
}

// For texts that must parse. A fault is recorded as a test failure with its message, and a default
// StationOptions is returned so the test runs on instead of throwing from std::get.
StationOptions options(const std::string& text) {
    const auto result = parse(text);
    if (const auto* fault = std::get_if<OptionsFault>(&result)) {
        ADD_FAILURE() << records::faultMessage(*fault);
        return {};
    }
    return std::get<StationOptions>(result);
}

// The counterpart of options() for texts that should be refused. A text that parses gives a fixed
// phrase, so good and bad texts can stand in one table of expected messages.
std::string message(const std::string& text) {
    const auto result = parse(text);
    if (const auto* fault = std::get_if<OptionsFault>(&result))
        return records::faultMessage(*fault);
    return "(no fault)";
}

TEST(StationOptions, AnEmptyFileIsTheFirstRigWithBothLinesOn) {
    // Three ways to set nothing: no bytes, blank lines alone, and both comment signs with CRLF
    // ends and a line of blanks and tabs.
    for (const char* text : {"", "\n\n", "# nothing set\r\n; nor here\r\n   \t\r\n"}) {
        const StationOptions o = options(text);
        EXPECT_STREQ(o.profile.name, "IC-735");
        EXPECT_EQ(o.profile.rigAddress, 0x04);
        EXPECT_EQ(o.profile.controllerAddress, 0x02);
        EXPECT_EQ(o.profile.baud, 1200);
        EXPECT_EQ(o.profile.frequencyBytes, 4);
        EXPECT_EQ(o.profile.memoryChannels, 12);
        EXPECT_EQ(o.profile.lowestKilohertz, 100.0f);
        EXPECT_EQ(o.profile.highestKilohertz, 29999.99f);
        EXPECT_FALSE(o.share.has_value());
        EXPECT_TRUE(o.dtr);
        EXPECT_TRUE(o.rts);
    }
}

TEST(StationOptions, TheDocumentedExampleReadsAsWritten) {
    // Every value here is followed by blanks and a comment, so the test also shows that both are
    // stripped. The address 94 is read as hex, giving 0x94 and not decimal 94.
    const StationOptions o = options(
        "# RIGDX.INI: lines \"key = value\"\n"
        "rig = IC-7300                 # a profile from `rigdx --list-rigs`\n"
        "rig_address = 94              # hex, 01 to EF (not 00, FD, FE)\n"
        "controller_address = E0       # hex, 01 to EF, not the rig's\n"
        "speed = 19200                 # 300 600 1200 ...\n"
        "frequency_bytes = 5           # 4 or 5 bytes of packed BCD\n"
        "memories = 99                 # memory channels, 1 to 99\n"
        "coverage_khz = 30-74800       # lowest-highest kHz\n"
        "share = 127.0.0.1:4532        # serve Hamlib's NET rigctl protocol there\n"
        "dtr = on                      # on or off\n"
        "rts = off                     # off where the interface keys on RTS\n");
    EXPECT_STREQ(o.profile.name, "IC-7300");
    EXPECT_EQ(o.profile.rigAddress, 0x94);
    EXPECT_EQ(o.profile.controllerAddress, 0xE0);
    EXPECT_EQ(o.profile.baud, 19200);
    EXPECT_EQ(o.profile.frequencyBytes, 5);
    EXPECT_EQ(o.profile.memoryChannels, 99);
    EXPECT_EQ(o.profile.lowestKilohertz, 30.0f);
    EXPECT_EQ(o.profile.highestKilohertz, 74800.0f);
    // No key in the text names this field, so it shows that the rig's profile supplies what the
    // file leaves out.
    EXPECT_TRUE(o.profile.modeFilterByte);
    // ASSERT ends the test here, because the next lines dereference the optional.
    ASSERT_TRUE(o.share.has_value());
    EXPECT_EQ(o.share->host, "127.0.0.1");
    EXPECT_EQ(o.share->port, 4532);
    EXPECT_TRUE(o.dtr);
    EXPECT_FALSE(o.rts);
}

TEST(StationOptions, OverridesWinWhateverTheOrderOfLines) {
    // The speed stands before the rig on purpose: if the profile were applied when its line is
    // reached, it would overwrite the 115200 already read. The rig is also written in lower case
    // between tabs, and must still resolve to the profile's own spelling.
    const StationOptions o = options(
        "speed=115200\n"
        "\trig\t=\tic-9700\t\n"
        "rig_address = 0x7e\n"
        "memories = 5\n");
    EXPECT_STREQ(o.profile.name, "IC-9700");
    EXPECT_EQ(o.profile.rigAddress, 0x7E);
    EXPECT_EQ(o.profile.controllerAddress, 0xE0);
    EXPECT_EQ(o.profile.baud, 115200);
    EXPECT_EQ(o.profile.memoryChannels, 5);
    EXPECT_EQ(o.profile.lowestKilohertz, 144000.0f);
    EXPECT_EQ(o.profile.highestKilohertz, 1300000.0f);
}

TEST(StationOptions, ValueFormsAccepted) {
    // Hex addresses may end in h, have a single digit or use lower case; the 0x prefix is tested
    // with the overrides above.
    EXPECT_EQ(options("rig_address = 5Eh\n").profile.rigAddress, 0x5E);
    EXPECT_EQ(options("rig_address = 1\n").profile.rigAddress, 0x01);
    EXPECT_EQ(options("rig_address = ef\n").profile.rigAddress, 0xEF);
    // A # with no blank before it belongs to the value; a blank then # starts a comment.
    EXPECT_EQ(options("memories = 42 #forty-two\n").profile.memoryChannels, 42);
    // Blanks around the hyphen are allowed, as are decimals. Comparing floats exactly works
    // because the expected literal rounds to the same float as the parsed text should.
    const StationOptions o = options("coverage_khz = 1800.5 - 29999.99\n");
    EXPECT_EQ(o.profile.lowestKilohertz, 1800.5f);
    EXPECT_EQ(o.profile.highestKilohertz, 29999.99f);
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
    // are not part of the stored host.
    const auto v6 = options("share = [::1]:4532\n").share;
    ASSERT_TRUE(v6.has_value());
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 4532);
    EXPECT_EQ(options("share = shack-pc.local:4532\n").share->host, "shack-pc.local");
    // Restating the profile's width must not raise a fault. Coverage to 470000 kHz is 470000000
    // Hz, nine digits, which 5 bytes of packed BCD hold (ten digits) and 4 bytes do not (eight).
    EXPECT_EQ(options("rig = IC-705\nfrequency_bytes = 5\n").profile.highestKilohertz, 470000.0f);
    // 4 bytes of BCD hertz reach 99.999999 MHz.
    EXPECT_EQ(options("coverage_khz = 30-99999.99\n").profile.highestKilohertz, 99999.99f);
}

TEST(StationOptions, EachFaultGivesItsLineAndWhatIsWrong) {
    // The whole message is compared, so a change of wording in the reader must be made here too.
    // Where two lines are at odds, the line number matters as much as the words: a repeated key is
    // reported at its second line and names the first.
    struct Case {
        std::string text;
        std::string expected;
    };
    // Some near pairs get different messages: 9G and 194 are not two-digit hex, while 00 and FE
    // are but lie outside the range. 100000 kHz is 100000000 Hz, nine digits, one more than 4
    // bytes hold. A # after a blank leaves rts without a value, but a ; inside a value stays part
    // of it. A comment of 201 bytes is still too long. The binary texts give their length because
    // a NUL would end them, and their literals are split so that the next characters do not join
    // the escape. A UTF-8 byte order mark is not skipped; it becomes part of the key.
    const std::vector<Case> cases = {
        {"rig = IC-7300\nbaud = 9600\n", "RIGDX.INI line 2: unknown key \"baud\""},
        {"Speed = 9600\n", "RIGDX.INI line 1: unknown key \"Speed\""},
        {"rig_address = 9G\n",
         "RIGDX.INI line 1: rig_address \"9G\" is not a hex address 01 to EF"},
        {"rig_address = 194\n",
         "RIGDX.INI line 1: rig_address \"194\" is not a hex address 01 to EF"},
        {"controller_address = 00\n",
         "RIGDX.INI line 1: controller_address 00 is outside 01 to EF (00 and F0 to FF are the "
         "bus's own)"},
        {"rig_address = FE\n",
         "RIGDX.INI line 1: rig_address FE is outside 01 to EF (00 and F0 to FF are the bus's "
         "own)"},
        {"rig = IC-7300\ncontroller_address = 94\n",
         "RIGDX.INI line 2: rig_address and controller_address are both 94"},
        {"\nspeed = 1234\n",
         "RIGDX.INI line 2: speed \"1234\" is not one of 300 600 1200 2400 4800 9600 19200 38400 "
         "57600 115200"},
        {"speed = 19200.0\n",
         "RIGDX.INI line 1: speed \"19200.0\" is not one of 300 600 1200 2400 4800 9600 19200 "
         "38400 57600 115200"},
        {"coverage_khz = 74800-30\n",
         "RIGDX.INI line 1: coverage_khz \"74800-30\" has its lowest above its highest"},
        {"coverage_khz = 30\n",
         "RIGDX.INI line 1: coverage_khz \"30\" is not lowest-highest in kHz, such as 30-74800"},
        {"coverage_khz = 30-7480.001\n",
         "RIGDX.INI line 1: coverage_khz \"30-7480.001\" is not lowest-highest in kHz, such as "
         "30-74800"},
        {"coverage_khz = 30-1300000\n",
         "RIGDX.INI line 1: coverage up to 1300000 kHz does not fit 4 frequency bytes"},
        {"rig = IC-9700\nfrequency_bytes = 4\n",
         "RIGDX.INI line 2: coverage up to 1300000 kHz does not fit 4 frequency bytes"},
        {"coverage_khz = 30-100000\n",
         "RIGDX.INI line 1: coverage up to 100000 kHz does not fit 4 frequency bytes"},
        {"rig = IC-R8600\ncoverage_khz = 10-10000000\n",
         "RIGDX.INI line 2: coverage_khz \"10-10000000\" is not lowest-highest in kHz, such as "
         "30-74800"},
        {"frequency_bytes = 6\n", "RIGDX.INI line 1: frequency_bytes \"6\" is not 4 or 5"},
        {"memories = 100\n", "RIGDX.INI line 1: memories \"100\" is not a number 1 to 99"},
        {"memories = 0\n", "RIGDX.INI line 1: memories \"0\" is not a number 1 to 99"},
        {"rig = IC-9999\n",
         "RIGDX.INI line 1: unknown rig \"IC-9999\" (rigdx --list-rigs names them)"},
        {"speed = 9600\nspeed = 19200\n", "RIGDX.INI line 2: speed given twice (first on line 1)"},
        {"rts =\n", "RIGDX.INI line 1: rts has no value"},
        {"rts = # off\n", "RIGDX.INI line 1: rts has no value"},
        {"dtr = yes\n", "RIGDX.INI line 1: dtr \"yes\" is not on or off"},
        {"dtr = OFF\n", "RIGDX.INI line 1: dtr \"OFF\" is not on or off"},
        {"share = 4532\n",
         "RIGDX.INI line 1: share \"4532\" is not host:port, such as 127.0.0.1:4532"},
        {"share = 127.0.0.1:0\n",
         "RIGDX.INI line 1: share \"127.0.0.1:0\" is not host:port, such as 127.0.0.1:4532"},
        {"share = a;rm -rf:4532\n",
         "RIGDX.INI line 1: share \"a;rm -rf:4532\" is not host:port, such as 127.0.0.1:4532"},
        {"rig IC-7300\n", "RIGDX.INI line 1: expected \"key = value\", found \"rig IC-7300\""},
        {"= 5\n", "RIGDX.INI line 1: expected \"key = value\", found \"= 5\""},
        {"speed = 9600\n" + std::string(1'000'000, 'x') + "\n",
         "RIGDX.INI line 2: line longer than 200 bytes"},
        {std::string(201, '#'), "RIGDX.INI line 1: line longer than 200 bytes"},
        {std::string("rig = IC-7300\n\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     24),
         "RIGDX.INI line 2: byte 7Fh is not text"},
        {std::string("speed = 96\0"
                     "00\n",
                     15),
         "RIGDX.INI line 1: byte 00h is not text"},
        {"\xef\xbb\xbfrig = IC-7300\n", "RIGDX.INI line 1: unknown key \"\\xEF\\xBB\\xBFrig\""},
    };
    // On failure only the first 60 bytes are shown, as one of the texts is over a million bytes
    // long.
    for (const Case& c : cases) EXPECT_EQ(message(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(StationOptions, ALineOfExactlyTheLongestIsTaken) {
    std::string line = "memories = 7";
    // The setting takes 12 bytes and the comment 2, so with the limit of 200 that the fault
    // message names, 186 blanks lie between. Together with the 201-byte case above, this pins the
    // limit from both sides.
    line += std::string(records::longestOptionsLine - line.size() - 2, ' ') + "#x";
    ASSERT_EQ(line.size(), records::longestOptionsLine);
    // The CRLF is added after the size was checked: line ends do not count towards the limit, or
    // this line would be refused.
    EXPECT_EQ(options(line + "\r\n").profile.memoryChannels, 7);
}

TEST(StationOptions, AFileLongerThanAnyGoodOneIsRefusedUnread) {
    // Short lines only: only the file's size is wrong. The good one is exactly the longest.
    const std::string setting = "memories = 7\n";
    // Setting and comment line are 13 bytes each, so at a limit of 65536 the loop stops at 65533
    // bytes. The last comment fills the other 3: a #, one blank and a newline. The loop must leave
    // at least two bytes for the # and the newline; check this if the limit or the comment text
    // changes.
    std::string good = setting;
    while (good.size() + 13 <= records::stationOptionsFileLimit) good += "# a comment\r\n";
    good += '#';
    good.append(records::stationOptionsFileLimit - good.size() - 1, ' ');
    good += '\n';
    ASSERT_EQ(good.size(), records::stationOptionsFileLimit);
    // The refused file is the good one plus a newline. That adds just an empty line, so nothing
    // but the one byte too many can be the cause.
    const struct {
        std::string file;
        bool loads;
    } cases[] = {{good, true}, {good + "\n", false}};
    // The reader of the doctor and the directory tool says the same.
    test_support::ScratchFolder scratch;
    for (const auto& c : cases) {
        scratch.put("RIGDX.INI", c.file);
        // The result has two layers: an optional around the variant of options or fault. A file
        // that is too long still fills the optional and is reported as a fault inside it.
        const auto read = records::readStationOptionsFile(scratch.pathOf("RIGDX.INI"));
        ASSERT_TRUE(read.has_value());
        if (c.loads) {
            EXPECT_EQ(std::get<StationOptions>(*read).profile.memoryChannels, 7);
        } else {
            // The fault concerns the file as a whole, so the message has no line number.
            EXPECT_EQ(records::faultMessage(std::get<OptionsFault>(*read)),
                      "RIGDX.INI: longer than 65536 bytes");
        }
    }
    // The same two files go through the program's own loader, which takes no argument and leaves
    // its result in stationOptions(). The file therefore has to be put into the fake station
    // before the call.
    for (const auto& c : cases) {
        // Names the case by its size, since the contents would flood the output.
        SCOPED_TRACE(c.file.size());
        fakes::FakeStation station;
        station.files.put("RIGDX.INI", c.file);
        if (c.loads) {
            records::loadStationOptions();
            EXPECT_EQ(records::stationOptions().profile.memoryChannels, 7);
            continue;
        }
        try {
            records::loadStationOptions();
            // Reached only when the loader returns normally, which for the long file is the
            // failure.
            ADD_FAILURE() << "no failure raised";
        } catch (const records::OptionsError& error) {
            // The loader raises an exception where the other reader returns a fault, and its
            // wording differs: one message covers both a file that is too long and one that is not
            // regular.
            EXPECT_EQ(std::string(error.what()),
                      "RIGDX.INI: not a regular file, or longer than 65536 bytes");
        }
    }
}

TEST(StationOptions, LongValuesAreCutShortInTheMessage) {
    // The line is 156 bytes, under the line limit, so the fault is the unknown rig and not the
    // length. Of the 150 letters the message keeps 40, followed by three dots.
    const std::string text = "rig = " + std::string(150, 'Q') + "\n";
    EXPECT_EQ(message(text), "RIGDX.INI line 1: unknown rig \"" + std::string(40, 'Q') +
                                 "...\" (rigdx --list-rigs names them)");
}

TEST(StationOptions, LoopbackHosts) {
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "::1"})
        EXPECT_TRUE(records::isLoopbackHost(host)) << host;
    for (const char* host : {"0.0.0.0", "192.168.1.5", "127.0.0", "127.0.0.256", "127.0.0.1.5",
                             "127.example.com", "::", ""})
        EXPECT_FALSE(records::isLoopbackHost(host)) << host;
}

TEST(StationOptions, PortsOverTheNetwork) {
    using records::NetworkPort;
    using records::NetworkProtocol;
    // A file without com1 or com2 gives no network port for either number.
    const StationOptions none = options("");
    EXPECT_FALSE(records::networkPortOf(none, 1).has_value());
    EXPECT_FALSE(records::networkPortOf(none, 2).has_value());

    const StationOptions o = options(
        "com1 = rfc2217://shack.local:3001   # the rig\n"
        "com2 = tcp://[::1]:3002\n");
    // The extra parentheses around NetworkPort are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(records::networkPortOf(o, 1),
              (NetworkPort{NetworkProtocol::rfc2217, "shack.local", 3001}));
    EXPECT_EQ(records::networkPortOf(o, 2), (NetworkPort{NetworkProtocol::raw, "::1", 3002}));
    // Port numbers other than 1 and 2 give an empty result rather than an error.
    EXPECT_FALSE(records::networkPortOf(o, 0).has_value());
    EXPECT_FALSE(records::networkPortOf(o, 3).has_value());
    // Only the port named is over the network.
    const StationOptions second = options("com2 = tcp://10.0.0.7:4001\n");
    EXPECT_FALSE(records::networkPortOf(second, 1).has_value());
    EXPECT_EQ(records::networkPortOf(second, 2),
              (NetworkPort{NetworkProtocol::raw, "10.0.0.7", 4001}));
}

TEST(StationOptions, TransmitKeysAndTheirDefaults) {
    const StationOptions unset = options("");
    EXPECT_FALSE(unset.ptt.has_value());  // the profile decides later
    EXPECT_EQ(unset.pttPort, 1);
    EXPECT_EQ(unset.txTimeoutSeconds, 180);

    const struct {
        const char* text;
        records::PttMethod method;
    } methods[] = {{"ptt = cat\n", records::PttMethod::cat},
                   {"ptt = rts\n", records::PttMethod::rts},
                   {"ptt = dtr\n", records::PttMethod::dtr},
                   {"ptt = none\n", records::PttMethod::none}};
    // ptt is an optional compared with a plain value, so an unset one counts as unequal and fails
    // the check.
    for (const auto& m : methods) EXPECT_EQ(options(m.text).ptt, m.method) << m.text;

    // COM2 is stored as the number 2. 600 and 1 are the ends of the allowed range for the timeout;
    // 0 and 601 are refused in the test of faults below.
    const StationOptions o = options("ptt_port = COM2\ntx_timeout = 600\n");
    EXPECT_EQ(o.pttPort, 2);
    EXPECT_EQ(o.txTimeoutSeconds, 600);
    EXPECT_EQ(options("tx_timeout = 1\n").txTimeoutSeconds, 1);
}

TEST(StationOptions, AKeyingLineIsHeldOffUnlessTheFileSaysOtherwise) {
    // The two flags are the line states after the whole file is read. With ptt = rts alone, rts
    // turns off and dtr keeps its default of on. Writing the keying line as on is not an override
    // but a fault, tested below.
    const struct {
        const char* text;
        bool dtr, rts;
    } cases[] = {
        // Left unwritten, the keying line is off: on would key the rig at every open.
        {"ptt = rts\n", true, false},
        {"ptt = dtr\n", false, true},
        {"ptt = rts\nrts = off\ndtr = off\n", false, false},
        {"dtr = on\nptt = rts\n", true, false},
        {"rts = on\nptt = dtr\n", false, true},
        // CAT keying leaves both lines as written.
        {"ptt = cat\nrts = on\ndtr = on\n", true, true},
        {"ptt = none\n", true, true},
    };
    for (const auto& c : cases) {
        const StationOptions o = options(c.text);
        EXPECT_EQ(o.dtr, c.dtr) << c.text;
        EXPECT_EQ(o.rts, c.rts) << c.text;
    }
}

TEST(StationOptions, NetworkAndTransmitFaults) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"com1 = 127.0.0.1:3001\n",
         "RIGDX.INI line 1: com1 \"127.0.0.1:3001\" is not tcp://HOST:PORT or "
         "rfc2217://HOST:PORT"},
        {"com2 = udp://127.0.0.1:3001\n",
         "RIGDX.INI line 1: com2 \"udp://127.0.0.1:3001\" is not tcp://HOST:PORT or "
         "rfc2217://HOST:PORT"},
        {"com1 = TCP://host:3001\n",
         "RIGDX.INI line 1: com1 \"TCP://host:3001\" is not tcp://HOST:PORT or "
         "rfc2217://HOST:PORT"},
        {"com1 = rfc2217://host:70000\n",
         "RIGDX.INI line 1: com1 \"rfc2217://host:70000\" is not tcp://HOST:PORT or "
         "rfc2217://HOST:PORT"},
        {"com1 = tcp://:3001\n",
         "RIGDX.INI line 1: com1 \"tcp://:3001\" is not tcp://HOST:PORT or rfc2217://HOST:PORT"},
        {"com1 = tcp://a b:3001\n",
         "RIGDX.INI line 1: com1 \"tcp://a b:3001\" is not tcp://HOST:PORT or "
         "rfc2217://HOST:PORT"},
        {"com3 = tcp://host:3001\n", "RIGDX.INI line 1: unknown key \"com3\""},
        {"com1 = tcp://a:1\ncom1 = tcp://b:2\n",
         "RIGDX.INI line 2: com1 given twice (first on line 1)"},
        {"ptt = vox\n", "RIGDX.INI line 1: ptt \"vox\" is not cat, rts, dtr or none"},
        {"ptt = RTS\n", "RIGDX.INI line 1: ptt \"RTS\" is not cat, rts, dtr or none"},
        {"ptt_port = COM3\n", "RIGDX.INI line 1: ptt_port \"COM3\" is not COM1 or COM2"},
        {"ptt_port = 1\n", "RIGDX.INI line 1: ptt_port \"1\" is not COM1 or COM2"},
        {"tx_timeout = 0\n",
         "RIGDX.INI line 1: tx_timeout \"0\" is not a number of seconds 1 to 600"},
        {"tx_timeout = 601\n",
         "RIGDX.INI line 1: tx_timeout \"601\" is not a number of seconds 1 to 600"},
        {"tx_timeout = 90s\n",
         "RIGDX.INI line 1: tx_timeout \"90s\" is not a number of seconds 1 to 600"},
        {"rts = on\nptt = rts\n",
         "RIGDX.INI line 2: ptt rts keys the transmitter on RTS, which rts = on (line 1) would "
         "hold on"},
        {"ptt = dtr\n# the interface\ndtr = on\n",
         "RIGDX.INI line 1: ptt dtr keys the transmitter on DTR, which dtr = on (line 3) would "
         "hold on"},
        {"com1 = rfc2217://shack:3001\nptt = rts\n", "(no fault)"},
        {"com2 = tcp://shack:3002\nptt = rts\n", "(no fault)"},  // keyed on COM1
        {"com1 = tcp://shack:3001\nptt = rts\n",
         "RIGDX.INI line 2: ptt rts keys a control line, which COM1 over raw tcp:// cannot carry "
         "(rfc2217:// can)"},
        {"com2 = tcp://shack:3002\nptt = dtr\nptt_port = COM2\n",
         "RIGDX.INI line 2: ptt dtr keys a control line, which COM2 over raw tcp:// cannot carry "
         "(rfc2217:// can)"},
    };
    // Rows that expect "(no fault)" rely on message() returning that phrase for a text that
    // parses, so they guard against refusing too much.
    for (const auto& c : cases) EXPECT_EQ(message(c.text), c.expected) << c.text;
}

}  // namespace
