// Import of EiBi shortwave schedules: the UTC windows (over midnight too), the filters, the
// mode and name each broadcast gets, and the counts the tool reports at the 500-entry limit.
// The schedule rows are written for these tests in the published column layout.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/import_rows.h"
#include "tests/support/scratch_folder.h"
#include "tools/dirtool/schedule.h"
#include "tools/dirtool/tool.h"

namespace {

using dirtool::ScheduleFilter;

using importrows::Row;
using importrows::rows;

// Source lines of the stations kept, in import order, so one comparison checks both which rows
// came through and their sequence.
std::vector<int> lines(const dirtool::Import& imported) {
    std::vector<int> out;
    for (const auto& s : imported.stations) out.push_back(s.line);
    return out;
}

// Joins line number and wording as "12: words", so one comparison covers both, along with the
// number and order of the notices.
std::vector<std::string> texts(const std::vector<dirtool::Notice>& notices) {
    std::vector<std::string> out;
    for (const auto& n : notices) out.push_back(std::to_string(n.line) + ": " + n.text);
    return out;
}

// Minutes since midnight, the unit of windows and of the time filter: at(18, 30) is 18 * 60 + 30 =
// 1110, at(23, 59) is 1439.
constexpr int at(int hours, int minutes) {
    return hours * 60 + minutes;
}

// The start minute belongs to the window, the end minute does not: 0600-0700 holds 360 to 419. An
// end below the start wraps, so 2300-0100 holds 1380 to 1439 and 0 to 59, but not 60. An end of
// 2400 is minute 1440, which lets 1800-2400 reach 23:59 without touching 0:00. Equal ends do not
// make an empty window: 3:00 lies inside 1200-1200.
TEST(DirtoolSchedule, WindowsHoldTheirStartNotTheirEndAndMayRunOverMidnight) {
    struct Case {
        const char* window;
        int time;
        bool onAir;
    };
    const Case cases[] = {
        {"0600-0700", at(6, 0), true},    {"0600-0700", at(6, 59), true},
        {"0600-0700", at(7, 0), false},   {"0600-0700", at(5, 59), false},
        {"2300-0100", at(23, 30), true},  {"2300-0100", at(0, 0), true},
        {"2300-0100", at(0, 59), true},   {"2300-0100", at(1, 0), false},
        {"2300-0100", at(22, 59), false}, {"2300-0100", at(12, 0), false},
        {"0000-2400", at(0, 0), true},    {"0000-2400", at(23, 59), true},
        {"1800-2400", at(23, 59), true},  {"1800-2400", at(0, 0), false},
        {"1200-1200", at(3, 0), true},    {"2359-0001", at(0, 0), true},
    };
    for (const Case& c : cases) {
        const auto window = dirtool::parseWindow(c.window);
        ASSERT_TRUE(window) << c.window;
        EXPECT_EQ(window->contains(c.time), c.onAir) << c.window << " at " << c.time;
    }
    // 2400 is a valid end but not a valid start. The other texts break the four-digit form or put
    // hours or minutes out of range.
    for (const char* bad : {"", "0600", "0600-07", "6:00-7:00", "0600 0700", "2400-0100",
                            "0660-0700", "0600-2401", "2500-0100", "06a0-0700"})
        EXPECT_FALSE(dirtool::parseWindow(bad)) << bad;
}

// A time filter names a single minute, so 2400, valid as the end of a window, is refused here.
// Text that is not four digits gives no value.
TEST(DirtoolSchedule, FilterValuesAreReadStrictly) {
    EXPECT_EQ(dirtool::parseTimeOfDay("0000"), 0);
    EXPECT_EQ(dirtool::parseTimeOfDay("1830"), at(18, 30));
    EXPECT_EQ(dirtool::parseTimeOfDay("2359"), at(23, 59));
    for (const char* bad : {"2400", "1860", "830", "18:30", "", "abcd"})
        EXPECT_FALSE(dirtool::parseTimeOfDay(bad)) << bad;

    struct Case {
        const char* text;
        const char* lowest;
        const char* highest;
    };
    // A lone frequency becomes a range whose two ends are equal. Fractions of a kilohertz survive:
    // 7200.5 comes back as 7200.5.
    const Case ranges[] = {
        {"5900-6200", "5900", "6200"}, {"9410", "9410", "9410"}, {"7200.5-7300", "7200.5", "7300"}};
    for (const Case& c : ranges) {
        const auto range = dirtool::parseFrequencyRange(c.text);
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ(range->lowest.plainText(), c.lowest);
        EXPECT_EQ(range->highest.plainText(), c.highest);
    }
    // Reversed ends are refused, not swapped, and a missing end does not make an open range.
    // "0-100" fails although its ends are in order.
    for (const char* bad : {"6200-5900", "", "-", "0-100", "abc", "5900-", "5900-6200-7000"})
        EXPECT_FALSE(dirtool::parseFrequencyRange(bad)) << bad;
}

const char* const schedule =
    "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop;\r\n"  // 1
    "6070;0000-2400;;CAN;CFRX Toronto;E;ENA;;1;;\r\n"                      // 2
    "5930;2300-0100;Mo-Fr;CZE;R.Prague Int.;E,F;WEu;/SVK-Rim;1;;\r\n"      // 3
    "9400;1800-1900;;BUL;R.Bulgaria;D;Eu;;8;;\r\n"                         // 4 inactive
    "3975;0600-0700;;D;Shortwave Radio;D;Eu;USB;1;;\r\n"                   // 5
    "3965;1000-1100;;F;R.France Int.;F;Eu;DRM;1;;\r\n"                     // 6
    "11900;1600-1700;;CHN;China R.Int.;E;Af;/CHN-Kas;1;;\r\n"              // 7
    "15120;1600-1700;;NIG;Voice of Nigeria;HA;WAf;;1;;\r\n"                // 8
    "4625;0000-2400;;RUS;UVB-76 Buzzer;-CW;Eu;;1;;\r\n"                    // 9
    "7325;2200-2300;Sa;VTN;Voice of Vietnam;E,D;Eu;/G-Wof;1;;\r\n"         // 10
    "\r\n"                                                                 // 11
    "6005;0700-0800;Su;D;Radio Bob Lesender Sender;D;Eu;;1;;\r\n"          // 12
    "30010;1200-1300;;USA;Too High;E;NAm;;1;;\r\n"                         // 13
    "9570;0500-0600;;ROU;R.Romania Int. DRM;E;Eu;;1;;\r\n"                 // 14
    "6070;0000-2400;Sa;CAN;CFRX Toronto;E;ENA;;1;;\r\n"                    // 15 again
    "7490;3000-0100;;USA;Bad Time;E;NAm;;1;;\r\n"                          // 16
    "abc;0100-0200;;USA;Bad Freq;E;NAm;;1;;\r\n"                           // 17
    "6000;0100-0200;;USA\r\n";                                             // 18

// `matched` counts the rows the filter let through with a readable frequency and time, whether
// imported or reported later; inactive entries (persistence 8) are never matched.
TEST(DirtoolSchedule, EachFilterLetsThroughTheRowsItShould) {
    struct Case {
        const char* what;
        ScheduleFilter filter;
        std::vector<int> imported;
        int matched;
    };
    // The result goes into the filter unchecked. A text that failed to parse would leave the case
    // without a frequency filter, and its expected rows would no longer fit.
    const auto range = [](const char* text) { return dirtool::parseFrequencyRange(text); };
    const Case cases[] = {
        {"no filter", {}, {2, 3, 5, 7, 8, 9, 10, 12}, 12},
        {"49 m band", {range("5900-6200"), "", {}, std::nullopt}, {2, 3, 12}, 4},
        {"one frequency", {range("11900"), "", {}, std::nullopt}, {7}, 1},
        {"station text in any case", {std::nullopt, "toronto", {}, std::nullopt}, {2}, 2},
        {"station text inside the name", {std::nullopt, "R.", {}, std::nullopt}, {3, 7}, 4},
        {"language", {std::nullopt, "", {"HA"}, std::nullopt}, {8}, 1},
        {"one of a row's languages", {std::nullopt, "", {"f"}, std::nullopt}, {3}, 2},
        {"several languages", {std::nullopt, "", {"D", "-CW"}, std::nullopt}, {5, 9, 10, 12}, 4},
        {"just after midnight", {std::nullopt, "", {}, at(0, 30)}, {2, 3, 9}, 4},
        {"late evening", {std::nullopt, "", {}, at(23, 0)}, {2, 3, 9}, 4},
        {"an end is not on air", {std::nullopt, "", {}, at(17, 0)}, {2, 9}, 3},
        {"filters together", {range("5000-16000"), "", {"E"}, at(16, 30)}, {2, 7}, 3},
        {"nothing", {std::nullopt, "no such station", {}, std::nullopt}, {}, 0},
    };
    for (const Case& c : cases) {
        const dirtool::ScheduleImport result = dirtool::importSchedule(schedule, c.filter);
        EXPECT_EQ(lines(result.imported), c.imported) << c.what;
        EXPECT_EQ(result.matched, c.matched) << c.what;
    }
}

// A name is the station, its languages joined by a slash and the start time. The mode is AM unless
// the remarks name a sideband or the language is -CW. Names hold 30 characters and the station
// part gives way: " D 0700" takes 7 and leaves 23, so "Radio Bob Lesender Sender", with 25, loses
// two.
TEST(DirtoolSchedule, BroadcastsBecomeAmEntriesAndEveryOtherRowIsReported) {
    const dirtool::ScheduleImport result = dirtool::importSchedule(schedule, {});
    EXPECT_EQ(rows(result.imported), (std::vector<Row>{
                                         {2, "CFRX Toronto E 0000", "6070", "AM"},
                                         {3, "R.Prague Int. E/F 2300", "5930", "AM"},
                                         {5, "Shortwave Radio D 0600", "3975", "USB"},
                                         {7, "China R.Int. E 1600", "11900", "AM"},
                                         {8, "Voice of Nigeria HA 1600", "15120", "AM"},
                                         {9, "UVB-76 Buzzer -CW 0000", "4625", "CW"},
                                         {10, "Voice of Vietnam E/D 2200", "7325", "AM"},
                                         {12, "Radio Bob Lesender Send D 0700", "6005", "AM"},
                                     }));
    EXPECT_EQ(
        texts(result.imported.notices),
        (std::vector<std::string>{
            "5: the remarks say USB: imported in USB instead of AM",
            "6: DRM, a digital broadcast the receiver cannot demodulate; row skipped",
            "12: station \"Radio Bob Lesender Sender\" shortened to \"Radio Bob Lesender Send\" "
            "to leave room for language and time",
            "13: frequency 30010 kHz lies outside 100 to 29999.99 kHz; row skipped",
            "14: DRM, a digital broadcast the receiver cannot demodulate; row skipped",
            "15: the same entry as line 2; left out",
            "16: time \"3000-0100\" is not hhmm-hhmm UTC; row skipped",
            "17: frequency \"abc\" is no number; row skipped",
            "18: not a schedule row (4 fields instead of 11); row skipped",
        }));
}

// Entry names are held in code page 437, where ü is 0x81 and ñ is 0xA4. The same name arrives as
// UTF-8 (C3 BC) and as Latin-1 (FC) and must give identical bytes, though the caller does not say
// which encoding it passes.
TEST(DirtoolSchedule, StationNamesKeepTheirLettersInUtf8AndLatin1Files) {
    const std::string header = "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop;\n";
    struct Case {
        std::string row;
        const char* name;
    };
    // The last literals are split because a hex escape swallows the hex digits after it: the final
    // a of the name would become part of \xB1 or \xA4.
    const Case cases[] = {
        {"6005;0700-0800;;D;Rundfunk M\xC3\xBCnchen;D;Eu;;1;;\n", "Rundfunk M\x81nchen D 0700"},
        {"6005;0700-0800;;D;Rundfunk M\xFCnchen;D;Eu;;1;;\n", "Rundfunk M\x81nchen D 0700"},
        {"9635;0000-0100;;E;R.Espa\xC3\xB1"
         "a;S;Eu;;1;;\n",
         "R.Espa\xA4"
         "a S 0000"},
    };
    for (const Case& c : cases) {
        const auto result = dirtool::importSchedule(header + c.row, {});
        ASSERT_EQ(result.imported.stations.size(), 1u) << c.row;
        EXPECT_EQ(result.imported.stations[0].entry.name, c.name);
        // The streamed front() is evaluated just when the expectation fails, that is when a notice
        // exists. On a passing run the list is empty and front() is not reached.
        EXPECT_TRUE(result.imported.notices.empty()) << texts(result.imported.notices).front();
    }
}

TEST(DirtoolSchedule, AFileWithoutTheHeaderLineIsNoSchedule) {
    for (const char* text : {"", "\n\n", "6070;0000-2400;;CAN;CFRX;E;ENA;;1;;\n",
                             "Location,Name,Frequency\n1,NET,3.94\n"})
        EXPECT_THROW(dirtool::importSchedule(text, {}), dirtool::FormatError) << text;
    // Accepted are a byte order mark, column names followed by a colon and a number, fewer columns
    // than the usual eleven, and a header with no rows after it.
    EXPECT_NO_THROW(dirtool::importSchedule("\xEF\xBB\xBFkHz:75;Time(UTC):93;Days:59\n", {}));
}

// The tool with a schedule of more rows than the directory holds.
class DirtoolScheduleTool : public ::testing::Test {
  protected:
    // Empties both streams first, so checks see the latest run alone. The arguments begin with the
    // command, without a program name.
    dirtool::ExitStatus run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return dirtool::runTool(args, scratch_.path(), out_, err_);
    }
    // `count` daily broadcasts, 5 kHz apart from 5900 kHz, alternately in English and French.
    void putSchedule(int count) {
        std::string text = "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop;\n";
        for (int i = 0; i < count; ++i)
            text += std::to_string(5900 + 5 * i) + ";1200-1300;;G;Station " + std::to_string(i) +
                    ";" + (i % 2 == 0 ? "E" : "F") + ";Eu;;1;;\n";
        scratch_.put("sked-b26.csv", text);
    }

    test_support::ScratchFolder scratch_{"rigdx-dir-eibi"};
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(DirtoolScheduleTool, ReportsTheMatchedRowsAndHowManyTheLimitLeftOut) {
    putSchedule(1200);
    const std::string file = scratch_.pathOf("sked-b26.csv");
    EXPECT_EQ(run({"import", "--format", "eibi", file, "--time", "1230", "--language", "E"}),
              dirtool::ExitStatus::reported);
    EXPECT_EQ(out_.str(), file +
                              ": 600 rows matched\n"
                              "imported 500 entries into RIGDX.DIR, which now holds 500\n");
    // Entries 481 to 500 are reported one by one; the 100 left out only as a count.
    EXPECT_NE(err_.str().find(file + ":962: becomes entry 481, above 480"), std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find(file + ": 100 matching rows left out to stay within the "
                                     "directory's 500 entries\n"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(err_.str().find("row skipped"), std::string::npos);
    const std::string written = scratch_.get("RIGDX.DIR");
    EXPECT_TRUE(written.starts_with(" 500 \r\nStation 0 E 1200,5900,AM\r\n")) << written;

    // Appending to a full directory leaves it as it is.
    EXPECT_EQ(run({"import", "--format=eibi", file, "--frequency", "5900-5910"}),
              dirtool::ExitStatus::reported);
    // 5900, 5905 and 5910 match, as no language is asked for now. Two of them are in the directory
    // already, but without room they are counted, not named as repeats.
    EXPECT_EQ(out_.str(), file + ": 3 rows matched\n");
    EXPECT_EQ(err_.str(), file +
                              ": 3 matching rows left out to stay within the directory's 500 "
                              "entries\n" +
                              file + ": nothing to import; RIGDX.DIR left unchanged\n");
    EXPECT_EQ(scratch_.get("RIGDX.DIR"), written);
}

// More rows than room: after the cut every matching row is only counted, even one that would
// have been reported for itself.
TEST_F(DirtoolScheduleTool, RowsCutByTheLimitAreCountedInOneLineAndNothingElse) {
    std::string text = "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;P;Start;Stop;\n";
    for (int i = 0; i < 500; ++i)
        text += std::to_string(5900 + 5 * i) + ";1200-1300;;G;Station " + std::to_string(i) +
                ";E;Eu;;1;;\n";
    text +=
        "7325;1200-1300;;D;Station DRM;E;Eu;DRM;1;;\n"
        "5900;1200-1300;Sa;G;Station 0;E;Eu;;1;;\n"
        "7330;1200-1300;;D;A Station Name Far Too Long For Thirty;E;Eu;;1;;\n"
        "7335;1200-1300;;D;Sideband Station;E;Eu;USB;1;;\n"
        "40000;1200-1300;;D;Too High;E;Eu;;1;;\n";
    scratch_.put("sked-b26.csv", text);
    const std::string file = scratch_.pathOf("sked-b26.csv");
    EXPECT_EQ(run({"import", "--format", "eibi", file}), dirtool::ExitStatus::reported);
    EXPECT_EQ(out_.str(), file +
                              ": 505 rows matched\n"
                              "imported 500 entries into RIGDX.DIR, which now holds 500\n");
    // Entries 481 to 500 (lines 482 to 501) each named, then the one count.
    std::vector<std::string> lines;
    std::istringstream err(err_.str());
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 21u) << err_.str();
    EXPECT_EQ(lines.front(), file +
                                 ":482: becomes entry 481, above 480: no page shows it and it "
                                 "cannot be loaded into a memory");
    EXPECT_EQ(lines[19], file +
                             ":501: becomes entry 500, above 480: no page shows it and it "
                             "cannot be loaded into a memory");
    EXPECT_EQ(lines.back(),
              file + ": 5 matching rows left out to stay within the directory's 500 entries");

    // Appended to 498 entries, two fit; the rest that match are counted the same way.
    std::string directory = " 498 \r\n";
    // Entries already in the directory may repeat one another, so one line copied 498 times will
    // do. It leaves room for two.
    for (int n = 0; n < 498; ++n) directory += "NET,3940,LSB\r\n";
    scratch_.put("RIGDX.DIR", directory);
    EXPECT_EQ(run({"import", "--format", "eibi", file, "--frequency", "7325-7340"}),
              dirtool::ExitStatus::reported);
    EXPECT_EQ(out_.str(), file +
                              ": 7 rows matched\n"
                              "imported 2 entries into RIGDX.DIR, which now holds 500\n");
    EXPECT_EQ(err_.str(), file +
                              ":287: becomes entry 499, above 480: no page shows it and it "
                              "cannot be loaded into a memory\n" +
                              file +
                              ":288: becomes entry 500, above 480: no page shows it and it "
                              "cannot be loaded into a memory\n" +
                              file +
                              ": 5 matching rows left out to stay within the directory's 500 "
                              "entries\n");
}

// Station text ignores case, and among ten rows "station 3" fits one name; from 31 rows on it
// would also fit "Station 30". Nothing is reported, so the status is clean, and --replace does not
// need an existing RIGDX.DIR.
TEST_F(DirtoolScheduleTool, ASmallMatchImportsCleanly) {
    putSchedule(10);
    const std::string file = scratch_.pathOf("sked-b26.csv");
    EXPECT_EQ(run({"import", "--format", "eibi", file, "--station", "station 3", "--replace"}),
              dirtool::ExitStatus::clean);
    EXPECT_EQ(out_.str(), file +
                              ": 1 row matched\n"
                              "imported 1 entry into RIGDX.DIR, which now holds 1\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(scratch_.get("RIGDX.DIR"), " 1 \r\nStation 3 F 1200,5915,AM\r\n");
}

// A filter value that cannot be read is a usage error, not an open filter: an empty --station is
// refused, although an empty text in ScheduleFilter means no choice by station. The last four
// cases put a valid option or format in the wrong place.
TEST_F(DirtoolScheduleTool, FilterOptionsAreCheckedAndBelongToSchedulesOnly) {
    putSchedule(3);
    const std::string file = scratch_.pathOf("sked-b26.csv");
    const std::vector<std::vector<std::string>> refused = {
        {"import", "--format", "eibi", file, "--time", "25:00"},
        {"import", "--format", "eibi", file, "--time", "2400"},
        {"import", "--format", "eibi", file, "--frequency", "6200-5900"},
        {"import", "--format", "eibi", file, "--frequency", "49m"},
        {"import", "--format", "eibi", file, "--language", "E,,F"},
        {"import", "--format", "eibi", file, "--station", ""},
        {"import", "--format", "chirp", file, "--time", "1200"},
        {"import", "--format", "gqrx", file, "--language", "E"},
        {"export", "--format", "eibi"},
        {"check", "--time", "1200"},
    };
    for (const auto& args : refused) {
        EXPECT_EQ(run(args), dirtool::ExitStatus::failed) << args.back();
        EXPECT_NE(err_.str().find("usage: rigdx-dir"), std::string::npos) << err_.str();
    }
    EXPECT_EQ(scratch_.names(), (std::set<std::string>{"sked-b26.csv"}));
    scratch_.put("notes.csv", "Location,Name,Frequency\n1,NET,3.94\n");
    EXPECT_EQ(run({"import", "--format", "eibi", scratch_.pathOf("notes.csv")}),
              dirtool::ExitStatus::failed);
    EXPECT_NE(err_.str().find("no schedule header line"), std::string::npos) << err_.str();
}

// Returns the bytes unchanged, line ends included. A missing file is reported with EXPECT, because
// ASSERT needs a function returning void, and the caller goes on with an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(RIGDX_TEST_DATA) + "/eibi/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real schedules name a single-sideband transmission in the station name or the days column
// as often as in the remarks.
TEST(DirtoolSchedule, TheSidebandIsTakenFromStationDaysAndRemarks) {
    const dirtool::ScheduleImport result = dirtool::importSchedule(fixture("sked-rows.csv"), {});
    EXPECT_EQ(rows(result.imported), (std::vector<Row>{
                                         {2, "Shannon VOLMET (USB) E 0000", "5505", "USB"},
                                         {3, "Utility Net (LSB) D 1900", "3828", "LSB"},
                                         {4, "Radio Oberland D 0600", "6030", "USB"},
                                         {5, "WBCQ E 0000", "5130", "USB"},
                                         {6, "WBCQ E 0000", "7490", "AM"},
                                         {7, "Channel 292 E 2000", "3955", "AM"},
                                         {8, "Radio Joystick E 1800", "13730", "AM"},
                                         {9, "CFRX Toronto E 0000", "6070", "AM"},
                                         {10, "UVB-76 Buzzer -CW 0000", "4625", "CW"},
                                         {13, "Voice of Greece Gr 1500", "9420", "AM"},
                                         {14, "Test Net E 1700", "3900", "LSB"},
                                     }));
    EXPECT_EQ(texts(result.imported.notices),
              (std::vector<std::string>{
                  "2: the station name says USB: imported in USB instead of AM",
                  "3: the station name says LSB: imported in LSB instead of AM",
                  "4: the days column says USB: imported in USB instead of AM",
                  "5: the remarks say USB: imported in USB instead of AM",
                  "11: DRM, a digital broadcast the receiver cannot demodulate; row skipped",
                  "12: the same entry as line 9; left out",
                  "14: the days column says LSB: imported in LSB instead of AM",
              }));
    EXPECT_EQ(result.matched, 13);
    EXPECT_EQ(result.leftOut, 0);

    // Room for three: the rows after the third entry are counted, none of them reported.
    const dirtool::ScheduleImport cut = dirtool::importSchedule(fixture("sked-rows.csv"), {}, 3);
    EXPECT_EQ(cut.imported.stations.size(), 3u);
    EXPECT_EQ(cut.matched, 13);
    EXPECT_EQ(cut.leftOut, 10);
    EXPECT_EQ(texts(cut.imported.notices),
              (std::vector<std::string>{
                  "2: the station name says USB: imported in USB instead of AM",
                  "3: the station name says LSB: imported in LSB instead of AM",
                  "4: the days column says USB: imported in USB instead of AM",
              }));
}

std::string withCommas(std::string text) {
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
}

// A schedule a spreadsheet saved with commas is not the format: one line, exit status 2, and
// the directory is not touched, whether the header or only the rows lost their semicolons.
TEST_F(DirtoolScheduleTool, AScheduleSavedWithCommasEndsWithOneLineAndStatusTwo) {
    const std::string rows = fixture("sked-rows.csv");
    // Keeps the newline, hence the + 1, so the second case can put an intact header before rows
    // that have lost their semicolons.
    const std::string header = rows.substr(0, rows.find('\n') + 1);
    struct Case {
        std::string text;
        std::string says;
    };
    // The first text fails at its header. The second passes that step and fails because not one
    // line after it splits into columns.
    const Case cases[] = {
        {withCommas(rows),
         "the header line's columns are not separated by semicolons (kHz;Time(UTC);Days;...); "
         "saved with commas?"},
        {header + withCommas(rows.substr(header.size())),
         "no line is a schedule row of semicolon-separated columns (kHz;Time(UTC);Days;...)"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(dirtool::importSchedule(c.text, {}), dirtool::FormatError);
        scratch_.put("sked-b26.csv", c.text);
        const std::string file = scratch_.pathOf("sked-b26.csv");
        EXPECT_EQ(run({"import", "--format", "eibi", file}), dirtool::ExitStatus::failed);
        EXPECT_EQ(err_.str(), "rigdx-dir: " + file + ": " + c.says + "\n");
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(scratch_.names(), (std::set<std::string>{"sked-b26.csv"}));
    }
    // A header with nothing after it, or a few broken rows among good ones, is still read.
    EXPECT_NO_THROW(dirtool::importSchedule(header, {}));
    const auto mixed = dirtool::importSchedule(rows + "6000,0100-0200,,USA,Comma Row\r\n", {});
    EXPECT_EQ(texts(mixed.imported.notices).back(),
              "15: not a schedule row (1 fields instead of 11); row skipped");
}

}  // namespace
