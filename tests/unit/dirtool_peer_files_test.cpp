// rigdx-dir on real files that CHIRP and gqrx wrote (tests/data/peer-files, see SOURCES.md
// there): what they import as, what they report, and that the bookmarks exported back read
// the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/support/import_rows.h"
#include "tests/support/scratch_folder.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/tool.h"

namespace {

using dirtool::Format;

std::string peerFile(const std::string& name) {
    std::ifstream in(std::string(RIGDX_TEST_DATA) + "/peer-files/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using importrows::Row;
using importrows::rows;

std::vector<std::string> noticesOn(const dirtool::Import& imported, int line) {
    std::vector<std::string> out;
    for (const auto& n : imported.notices)
        if (n.line == line) out.push_back(n.text);
    return out;
}

TEST(DirtoolPeerFiles, ChirpStockSixtyMetreChannelsImportCleanly) {
    const dirtool::Import imported =
        dirtool::importStations(Format::chirp, peerFile("chirp-us-60m-dial.csv"));
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {2, "60m CH1", "5330.5", "USB"},
                                  {3, "60m CH2", "5346.5", "USB"},
                                  {4, "60m CH3", "5357", "USB"},
                                  {5, "60m CH4", "5371.5", "USB"},
                                  {6, "60m CH5", "5403.5", "USB"},
                              }));
    // An Offset with an empty Duplex is no transmit offset: nothing to report.
    EXPECT_TRUE(imported.notices.empty()) << imported.notices.front().text;
}

TEST(DirtoolPeerFiles, GqrxBookmarksKeepTheShortwaveOnesAndReportTheRest) {
    const dirtool::Import imported =
        dirtool::importStations(Format::gqrx, peerFile("gqrx-radio-pirata-bookmarks.csv"));
    // The file's first fifteen bookmarks (lines 16 to 30) lie below 30 MHz.
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {16, "PNN", "6923.5", "AM"},
                                  {17, "Prog RadioA", "7135", "AM"},
                                  {18, "Cadena HK", "7140", "FM"},
                                  {19, "Cadena Fraternidad", "7145", "FM"},
                                  {20, "musica", "7210", "AM"},
                                  {21, "EEUU", "7315", "AM"},
                                  {22, "noticias", "7350", "AM"},
                                  {23, "Cubanos", "7365", "AM"},
                                  {24, "?", "7385.5", "AM"},
                                  {25, "Radio Cubana", "7405", "AM"},
                                  {26, "chinos", "7529.7", "AM"},
                                  {27, "Religiosa", "9420", "AM"},
                                  {28, "Cubanos", "9566", "AM"},
                                  {29, "Portugues", "13650", "AM"},
                                  {30, "Transporte", "16850", "FM"},
                              }));
    struct Case {
        int line;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {2, {}},   // a tag line
        {15, {}},  // the bookmark header comment
        {16, {"tags \"oficial, 40mts\" not kept"}},
        {17, {"tag \"Radioaficionados\" not kept"}},
        {20, {}},  // Untagged is gqrx's word for no tag
        {31, {"frequency 116000 kHz lies outside 100 to 29999.99 kHz; row skipped"}},
        {259, {"frequency 156186.6 kHz lies outside 100 to 29999.99 kHz; row skipped"}},
    };
    for (const Case& c : cases) EXPECT_EQ(noticesOn(imported, c.line), c.notices) << c.line;
    // Every bookmark line is either imported or reported: none is lost without a word.
    const auto reported =
        std::count_if(imported.notices.begin(), imported.notices.end(),
                      [](const dirtool::Notice& n) { return n.text.ends_with("; row skipped"); });
    EXPECT_EQ(static_cast<std::size_t>(reported) + imported.stations.size(), 333u);
}

TEST(DirtoolPeerFiles, TheToolImportsBothAndWritesBookmarksGqrxReadsBack) {
    test_support::ScratchFolder scratch("rigdx-dir-peer");
    scratch.put("chirp.csv", peerFile("chirp-us-60m-dial.csv"));
    scratch.put("bookmarks.csv", peerFile("gqrx-radio-pirata-bookmarks.csv"));
    std::ostringstream out, err;
    EXPECT_EQ(dirtool::runTool({"import", "--format", "chirp", scratch.pathOf("chirp.csv")},
                               scratch.path(), out, err),
              dirtool::ExitStatus::clean)
        << err.str();
    EXPECT_EQ(dirtool::runTool({"import", "--format", "gqrx", scratch.pathOf("bookmarks.csv")},
                               scratch.path(), out, err),
              dirtool::ExitStatus::reported);
    EXPECT_EQ(out.str(),
              "imported 5 entries into RIGDX.DIR, which now holds 5\n"
              "imported 15 entries into RIGDX.DIR, which now holds 20\n");
    EXPECT_NE(
        err.str().find(scratch.pathOf("bookmarks.csv") + ":16: tags \"oficial, 40mts\" not kept\n"),
        std::string::npos);

    out.str("");
    EXPECT_EQ(dirtool::runTool({"export", "--format", "gqrx"}, scratch.path(), out, err),
              dirtool::ExitStatus::clean);
    const std::string exported = out.str();
    EXPECT_NE(exported.find("     5330500; 60m CH1                  ; USB                 ; "
                            "      2700; Untagged\n"),
              std::string::npos)
        << exported;
    EXPECT_NE(exported.find("     6923500; PNN                      ; AM                  ; "
                            "     10000; Untagged\n"),
              std::string::npos)
        << exported;
    const dirtool::Import again = dirtool::importStations(Format::gqrx, exported);
    EXPECT_EQ(again.stations.size(), 20u);
    EXPECT_TRUE(again.notices.empty());
}

// With a receiver's coverage every bookmark fits: what is lost is then reported once per kind,
// with its count (235 bookmarks have tags of their own, 51 a filter other than 10 kHz, one is
// wide FM), not once per row.
TEST(DirtoolPeerFiles, AllOfTheBookmarksReportEachLossOnceWithItsCount) {
    test_support::ScratchFolder scratch("rigdx-dir-peer");
    scratch.put("RIGDX.INI", "rig = IC-R8600\n");
    scratch.put("bookmarks.csv", peerFile("gqrx-radio-pirata-bookmarks.csv"));
    const std::string f = scratch.pathOf("bookmarks.csv");
    std::ostringstream out, err;
    EXPECT_EQ(dirtool::runTool({"import", "--format", "gqrx", f}, scratch.path(), out, err),
              dirtool::ExitStatus::reported);
    EXPECT_EQ(out.str(), "imported 333 entries into RIGDX.DIR, which now holds 333\n");
    EXPECT_EQ(err.str(),
              f + ":16: tags \"oficial, 40mts\" not kept\n" + f +
                  ": and 234 more lines up to line 343: tags not kept\n" + f +
                  ":16: bandwidth 5600 Hz not kept\n" + f +
                  ": and 50 more lines up to line 348: bandwidth not kept\n" + f +
                  ":348: mode \"WFM (mono)\" imported as FM, which the directory does not keep "
                  "apart from it\n");
    // The two names with letters beyond ASCII keep them in code page 437.
    const std::string directory = scratch.get("RIGDX.DIR");
    EXPECT_NE(directory.find("do\xA4"
                             "a Irene,"),
              std::string::npos);
    EXPECT_NE(directory.find("Se\xA4"
                             "al Colombia,"),
              std::string::npos);
    EXPECT_NE(directory.find("\r\ncam,2414300,FM\r\n"), std::string::npos);
}

TEST(DirtoolPeerFiles, TheChirpStockFileKeepsEverySettingItHas) {
    // TStep 5.00 is CHIRP's own default and the offset stands beside no Duplex: nothing is lost.
    const dirtool::Import imported =
        dirtool::importStations(Format::chirp, peerFile("chirp-us-60m-dial.csv"));
    EXPECT_TRUE(imported.unkept.empty()) << imported.unkept.front().text;
}

}  // namespace
