// The tool's reports: a kind met on many rows is listed once and counted, runs of directory
// entries alike are one line, and what the tool prints for files whose rows all lose the same.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tools/dirtool/check.h"
#include "tools/dirtool/report.h"
#include "tools/dirtool/tool.h"

namespace {

using dirtool::Notice;
using dirtool::Places;
using dirtool::Repeats;
using dirtool::reportLines;

using Lines = std::vector<std::string>;

TEST(DirtoolReport, AKindMetOnSeveralLinesIsListedOnceThenCounted) {
    const std::vector<Notice> notices = {
        {9, "tag \"Ham\" not kept", "tags not kept"},
        {4, "tag \"DX\" not kept", "tags not kept"},
        {5, "the row has 3 fields; row skipped"},  // no kind: always listed
        {7, "tag \"Ham\" not kept", "tags not kept"},
        {5, "the row has 2 fields; row skipped"},
        {6, "bandwidth 2800 Hz not kept", "bandwidth not kept"},
    };
    EXPECT_EQ(reportLines("b.csv", Places::fileLines, notices, Repeats::counted),
              (Lines{
                  "b.csv:4: tag \"DX\" not kept",
                  "b.csv: and 2 more lines up to line 9: tags not kept",
                  "b.csv:5: the row has 3 fields; row skipped",
                  "b.csv:5: the row has 2 fields; row skipped",
                  "b.csv:6: bandwidth 2800 Hz not kept",
              }));
    // With Repeats::listed nothing is folded, so six notices give six lines even where the kinds
    // match.
    EXPECT_EQ(reportLines("b.csv", Places::fileLines, notices, Repeats::listed).size(), 6u);
}

// Entry text arrives in code page 437, where byte 81 is u-umlaut, and must leave as the UTF-8 pair
// C3 BC. The count for entry 41 stands directly under entry 3, the first of its kind, and so ahead
// of entries 8 and 12. A single repeat takes the singular "1 more entry".
TEST(DirtoolReport, EntriesAndRunsOfEntriesAreNamedInUtf8) {
    const std::vector<Notice> notices = {
        {3, "empty entry; not exported", "empty entry; not exported"},
        {8, "name \"M\x81nchen\" cut", "name cut"},
        {12, "empty: nothing to tune", "empty: nothing to tune", 40},
        {41, "empty entry; not exported", "empty entry; not exported"},
    };
    EXPECT_EQ(reportLines("RIGDX.DIR", Places::directoryEntries, notices, Repeats::counted),
              (Lines{
                  "RIGDX.DIR entry 3: empty entry; not exported",
                  "RIGDX.DIR: and 1 more entry up to entry 41: empty entry; not exported",
                  "RIGDX.DIR entry 8: name \"M\xC3\xBCnchen\" cut",
                  "RIGDX.DIR entries 12 to 40: empty: nothing to tune",
              }));
    // The same range field reads "12-40" after a colon for file lines, but "entries 12 to 40" for
    // a directory.
    EXPECT_EQ(reportLines("s.csv", Places::fileLines, {{12, "alike", "", 40}}, Repeats::listed),
              (Lines{"s.csv:12-40: alike"}));
}

// Entries are numbered from 1, so slot 0 keeps its default value. The count must stay below the
// size of the entries array, as nothing here checks it.
directory::StationDirectory filledUpTo(int count) {
    directory::StationDirectory d;
    d.count = count;
    for (int n = 1; n <= count; ++n) d.entries[static_cast<std::size_t>(n)] = {"S", "7040", "CW"};
    return d;
}

std::vector<std::string> texts(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    // Built by appending: GCC 12 at -O3 misreads a joined temporary as overlap.
    for (const Notice& n : notices) {
        std::string text = std::to_string(n.line);
        // A through of 0 means the notice covers a single entry, which gives "481: ..." rather
        // than "38-480: ...".
        if (n.through) {
            text += '-';
            text += std::to_string(n.through);
        }
        text += ": ";
        text += n.text;
        out.push_back(text);
    }
    return out;
}

TEST(DirtoolReport, CheckMakesOneNoticeOfARunOfEntriesAlike) {
    // Entries 38 to 480 emptied, as an editor's deletions leave them, with 481 still in use.
    directory::StationDirectory d = filledUpTo(481);
    for (int n = 38; n <= 480; ++n) d.entries[static_cast<std::size_t>(n)] = {};
    EXPECT_EQ(texts(dirtool::checkDirectory(d)),
              (Lines{
                  "38-480: empty: nothing to tune or load into a memory",
                  "481: above 480: no page shows it and it cannot be loaded into a memory",
              }));

    // Two runs apart, one entry alone, and a run past the editor's last entry.
    d = filledUpTo(500);
    // Clearing entries leaves the count at 500, so the gaps still lie inside the directory. A lone
    // gap such as 9 is worded "empty entry", a run such as 2-4 just "empty".
    for (int n : {2, 3, 4, 9, 20, 21}) d.entries[static_cast<std::size_t>(n)] = {};
    // Entry 5 directly follows the run 2-4, so its own notice shows that the run ends at 4. The
    // mode names are matched with their case: "usb" does not pass for USB.
    d.entries[5].mode = "usb";
    EXPECT_EQ(texts(dirtool::checkDirectory(d)),
              (Lines{
                  "2-4: empty: nothing to tune or load into a memory",
                  "5: mode \"usb\" is not one of LSB USB AM CW RTTY FM",
                  "9: empty entry: nothing to tune or load into a memory",
                  "20-21: empty: nothing to tune or load into a memory",
                  "481: above 480: no page shows it and it cannot be loaded into a memory",
                  "482-500: above 481: no page shows them, the editor cannot change them and "
                  "they cannot be loaded into a memory",
              }));
}

// Googletest builds a new fixture object for each test, so every test starts with its own scratch
// folder and no RIGDX.DIR left by another.
class DirtoolReportTool : public ::testing::Test {
  protected:
    dirtool::ExitStatus run(const std::vector<std::string>& args) {
        // Both streams are emptied before the call, so the expectations after it see the output of
        // the latest run only.
        out_.str("");
        err_.str("");
        return dirtool::runTool(args, scratch_.path(), out_, err_);
    }
    test_support::ScratchFolder scratch_{"rigdx-dir-report"};
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(DirtoolReportTool, CheckPrintsARunOfEmptyEntriesAsOneLine) {
    std::string file = " 481 \r\n";
    // Only entries 1 and 481 are filled, which leaves 2 to 480 as one run. Entry 481 has valid
    // fields and is reported for its position alone.
    for (int n = 1; n <= 481; ++n) file += n >= 2 && n <= 480 ? ",,\r\n" : "NET,3940,LSB\r\n";
    scratch_.put("RIGDX.DIR", file);
    EXPECT_EQ(run({"check"}), dirtool::ExitStatus::reported);
    // The findings of a check are its result and go to the output stream, whereas an import writes
    // its notices to the error stream.
    EXPECT_EQ(out_.str(),
              "RIGDX.DIR entries 2 to 480: empty: nothing to tune or load into a memory\n"
              "RIGDX.DIR entry 481: above 480: no page shows it and it cannot be loaded into a "
              "memory\n");
}

// A radio programmer's file where every memory sets what the directory cannot hold.
TEST_F(DirtoolReportTool, EachKindOfLossIsReportedOnceWithItsCount) {
    std::string csv =
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
        "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";
    for (int i = 0; i < 40; ++i)
        csv += std::to_string(i) + ",CH" + std::to_string(i) + ",28." + std::to_string(300 + i) +
               "000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone," + (i < 30 ? "USB" : "WFM") +
               ",12.50," + (i % 2 == 0 ? "S" : "") + ",50W,,,,,\r\n";
    scratch_.put("radio.csv", csv);
    EXPECT_EQ(run({"import", "--format", "chirp", scratch_.pathOf("radio.csv")}),
              dirtool::ExitStatus::reported);
    const std::string f = scratch_.pathOf("radio.csv");
    EXPECT_EQ(err_.str(), f + ":2: tuning step (TStep \"12.50\") not kept\n" + f +
                              ": and 39 more lines up to line 41: tuning step (TStep) not kept\n" +
                              f + ":2: scan skip (Skip \"S\") not kept\n" + f +
                              ": and 19 more lines up to line 40: scan skip (Skip) not kept\n" + f +
                              ":2: power (Power \"50W\") not kept\n" + f +
                              ": and 39 more lines up to line 41: power (Power) not kept\n" + f +
                              ":32: mode \"WFM\" imported as FM, which the directory does not "
                              "keep apart from it\n" +
                              f + ": and 9 more lines up to line 41: wide FM imported as FM\n");
    // Losing a setting does not drop the row: all 40 memories are stored even though the run ends
    // as reported.
    EXPECT_EQ(out_.str(), "imported 40 entries into RIGDX.DIR, which now holds 40\n");
}

}  // namespace
