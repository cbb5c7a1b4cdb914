// RIGDX.INI's keys for the other programs: flrig's listener, the state datagrams' destinations
// and up to four virtual CI-V ports, whose names never reach outside the station folder.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "records/station_options.h"

namespace {

// Copies the text byte by byte because the parser takes bytes. The result holds either the options
// or a fault, so each test must pick the alternative it expects.
std::variant<records::StationOptions, records::OptionsFault> parse(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return records::parseStationOptions(bytes);
}

// get_if gives null when the text was accepted, so a case that wrongly parses shows up as "(no
// fault)" in the comparison instead of throwing.
std::string message(const std::string& text) {
    const auto result = parse(text);
    if (const auto* fault = std::get_if<records::OptionsFault>(&result))
        return records::faultMessage(*fault);
    return "(no fault)";
}

TEST(ProgramOptions, AddressesPortsAloneOnLoopbackAndFourVirtualPorts) {
    // std::get throws if the parse gave a fault, so one refused line fails this test before any
    // expectation runs.
    const auto o = std::get<records::StationOptions>(
        parse("flrig = 12345\nradioinfo = 192.168.1.20:12060\nstate_json = 224.0.0.1:4532 # on\n"
              "civ_port = CIV1\nciv_port = wfview.port\nciv_port = b_2\nciv_port = c-3\n"));
    EXPECT_EQ(o.flrig, (records::ShareAddress{"127.0.0.1", 12345}));
    EXPECT_EQ(o.radioinfo, (records::ShareAddress{"192.168.1.20", 12060}));
    EXPECT_EQ(o.stateJson, (records::ShareAddress{"224.0.0.1", 4532}));
    // Names keep the order of their lines.
    EXPECT_EQ(o.civPorts, (std::vector<std::string>{"CIV1", "wfview.port", "b_2", "c-3"}));
    // An empty text is valid and leaves every address unset.
    const auto none = std::get<records::StationOptions>(parse(""));
    EXPECT_FALSE(none.flrig || none.radioinfo || none.stateJson);
    EXPECT_TRUE(none.civPorts.empty());
}

TEST(ProgramOptions, FaultsNameTheLine) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"flrig = localhost\n",
         "RIGDX.INI line 1: flrig \"localhost\" is not host:port, such as 127.0.0.1:12345"},
        {"radioinfo = 0\n",
         "RIGDX.INI line 1: radioinfo \"0\" is not host:port, such as 127.0.0.1:12345"},
        {"flrig = 1\nflrig = 2\n", "RIGDX.INI line 2: flrig given twice (first on line 1)"},
        {"civ_port = A\nciv_port = A\n", "RIGDX.INI line 2: civ_port \"A\" given twice"},
        {"civ_port = a\nciv_port = b\nciv_port = c\nciv_port = d\nciv_port = e\n",
         "RIGDX.INI line 5: more than 4 civ_port lines"},
        {"civ_port =\n", "RIGDX.INI line 1: civ_port has no value"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(c.text), c.expected) << c.text;
}

TEST(ProgramOptions, AVirtualPortIsAPlainNameInTheFolder) {
    // "com" and "COMX" pass because no digit follows the letters; COM1 and com2 below are refused,
    // in either case.
    for (const char* name : {"CIV1", "wfview", "chirp.port", "a_b-c", "com", "COMX"})
        EXPECT_TRUE(records::isPlainPortName(name)) << name;
    // The last name is 33 characters long.
    for (const char* name :
         {"", ".", "..", "../x", "/dev/ttyS0", "a/b", ".hidden", "-x", "COM1", "com2", "RIGDX.PIF",
          "rigdx.ini", "SC1CRDX.SCR", "a b", "x\\y", "123456789012345678901234567890123"})
        EXPECT_FALSE(records::isPlainPortName(name)) << name;
}

}  // namespace
