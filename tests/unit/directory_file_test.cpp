// The directory file "RIGDX.DIR": bytes written for a directory, the reading rules for
// hand-written files, the conditions raised for broken ones, and loading and saving through
// the file store with failures injected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/failure.h"
#include "directory/store.h"
#include "records/records.h"
#include "shell/error_recovery.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"

namespace {

using directory::DirectoryEntry;
using directory::StationDirectory;

// The string is built from the vector's two iterators, so its length comes from the byte count and
// not from a terminator. A zero byte or a stray control byte therefore reaches the comparison
// unchanged.
std::string fileText(const StationDirectory& d) {
    const std::vector<std::uint8_t> bytes = directory::directoryFileBytes(d);
    return std::string(bytes.begin(), bytes.end());
}

// The span only views the characters of text and copies nothing, so the string has to live until
// the parser returns; a temporary passed by a test does. A console::Failure raised by the parser
// passes straight through to the test, which catches it where a refusal is expected.
StationDirectory parse(const std::string& text) {
    return directory::parseDirectoryFile(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Entry numbers start at 1, and entry n is stored in slot n. The count is set apart from the
// entries, so a number below the count that is missing from the set keeps its default empty texts;
// that is how the tests make gaps. The numbers are not checked here, so a caller must keep them
// within the directory's capacity.
StationDirectory directoryOf(int count, const std::vector<std::pair<int, DirectoryEntry>>& set) {
    StationDirectory d;
    d.count = count;
    for (const auto& [n, e] : set) d.entries[static_cast<std::size_t>(n)] = e;
    return d;
}

TEST(DirectoryFile, WritesTheCountLineAndOneLinePerEntryWithCrLf) {
    // An empty directory still has its count line: a blank, the digit 0, a blank and CR LF, five
    // bytes in all.
    EXPECT_EQ(fakes::hex(directory::directoryFileBytes(StationDirectory{})), "20 30 20 0D 0A");

    const StationDirectory two =
        directoryOf(2, {{1, {"TIME SIGNAL", "5000", "AM"}}, {2, {"NET", "3940", "LSB"}}});
    EXPECT_EQ(fileText(two), " 2 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\n");

    // Entry 12 created in a directory of 10: entry 11 is a line of two commas.
    std::vector<std::pair<int, DirectoryEntry>> twelve;
    for (int n = 1; n <= 10; ++n) {
        std::string name = "S";
        name += std::to_string(n);
        twelve.push_back({n, {name, "7000", "CW"}});
    }
    twelve.push_back({12, {"LAST", "14250 KHZ", "USB"}});
    const std::string text = fileText(directoryOf(12, twelve));
    EXPECT_EQ(text.substr(0, 6), " 12 \r\n");
    const std::string tail = "S10,7000,CW\r\n,,\r\nLAST,14250 KHZ,USB\r\n";
    // This has to stop the test, because the sizes are unsigned: with a text shorter than the tail
    // the subtraction below would wrap round and substr would throw instead of reporting a
    // mismatch.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DirectoryFile, ReadsHandWrittenLayouts) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<DirectoryEntry> expected;
    };
    // A line end closes a field just as a comma does, which is why an entry spread over three
    // lines reads like one on a single line. Plain items lose the blanks around them, while quoted
    // ones keep blanks and commas: the quoted 7040 keeps its leading blank, but the spaced-out NET
    // in the first layout loses its own. A quote has this effect at the start of an item, not
    // inside O"HARA.
    const std::vector<Case> cases = {
        {"blanks around every field", " 1 \r\n  NET , 3940 , LSB\r\n", {{"NET", "3940", "LSB"}}},
        {"tabs before fields", "1\r\n\tNET,\t3940,\tLSB\r\n", {{"NET", "3940", "LSB"}}},
        {"no final line end", " 1 \r\nNET,3940,LSB", {{"NET", "3940", "LSB"}}},
        {"lone LF line ends", " 2 \nA,1,AM\nB,2,FM\n", {{"A", "1", "AM"}, {"B", "2", "FM"}}},
        {"blank lines between entries",
         " 2 \r\n\r\nA,1,AM\r\n\r\n\r\nB,2,FM\r\n",
         {{"A", "1", "AM"}, {"B", "2", "FM"}}},
        {"an entry over three lines", " 1 \r\nNET\r\n3940\r\nLSB\r\n", {{"NET", "3940", "LSB"}}},
        {"empty entries",
         " 3 \r\n,,\r\nNET,3940,LSB\r\n,,\r\n",
         {{"", "", ""}, {"NET", "3940", "LSB"}, {"", "", ""}}},
        {"empty last field at the end", " 1 \r\nNET,3940,", {{"NET", "3940", ""}}},
        {"quoted items",
         " 1 \r\n\"SMITH, JOHN\",\" 7040\" ,CW\r\n",
         {{"SMITH, JOHN", " 7040", "CW"}}},
        {"unclosed quote runs to the end", " 1 \r\nA,1,\"CW\r\n", {{"A", "1", "CW\r\n"}}},
        {"quote inside a plain item", " 1 \r\nO\"HARA,1,AM\r\n", {{"O\"HARA", "1", "AM"}}},
        {"text after the entries is not read", " 1 \r\nA,1,AM\r\njunk\x01\xff", {{"A", "1", "AM"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StationDirectory d = parse(c.file);
        // The expected list also gives the count. A wrong count ends the whole test here, before
        // entries are compared against a list of another length.
        ASSERT_EQ(d.count, static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(d.entries[i + 1].name, c.expected[i].name);
            EXPECT_EQ(d.entries[i + 1].frequency, c.expected[i].frequency);
            EXPECT_EQ(d.entries[i + 1].mode, c.expected[i].mode);
        }
        // The slot after the last entry must be empty, which shows that reading stopped at the
        // count. In the last layout this is slot 2, where the junk would have landed.
        EXPECT_EQ(d.entries[c.expected.size() + 1].name, "");
    }
}

TEST(DirectoryFile, BrokenFilesRaiseAConditionNamingTheFile) {
    struct Case {
        std::string file;
        console::Condition condition;
    };
    // The count is judged before the entries: 501 is one above the capacity, and 2.5 is refused
    // although three entries follow it. An entry cut short after its second field runs past the
    // end, whereas the same text with one more comma is accepted among the layouts above as having
    // an empty mode.
    const std::vector<Case> cases = {
        {"", console::Condition::inputPastEnd},
        {"  \r\n", console::Condition::inputPastEnd},
        {" 2 \r\nNET,3940,LSB\r\n", console::Condition::inputPastEnd},
        {" 1 \r\nNET,3940\r\n", console::Condition::inputPastEnd},
        {" 501 \r\n", console::Condition::subscriptOutOfRange},
        {" 1E9 \r\n", console::Condition::subscriptOutOfRange},
        {"-1 \r\n", console::Condition::subscriptOutOfRange},
        {" 2.5 \r\nA,1,AM\r\nB,2,AM\r\nC,3,AM\r\n", console::Condition::subscriptOutOfRange},
        {"TWO\r\nA,1,AM\r\n", console::Condition::badFileMode},
        {"\x7f\x45\x4c\x46\x02\x01", console::Condition::badFileMode},
    };
    for (const Case& c : cases) {
        // The file is shown in hex because some of these texts hold control bytes that would not
        // print legibly.
        SCOPED_TRACE(fakes::hex({c.file.begin(), c.file.end()}));
        try {
            parse(c.file);
            ADD_FAILURE() << "no failure raised";
        } catch (const console::Failure& failure) {
            EXPECT_EQ(console::code(failure.condition()), console::code(c.condition));
            EXPECT_EQ(failure.subject(), "RIGDX.DIR");
        }
    }
    // The boundary from the accepted side: 500 entries load where 501 raised a condition above.
    // Two commas on a line supply three empty fields, so such a line counts as a full entry.
    std::string full = " 500 \r\n";
    for (int n = 0; n < 500; ++n) full += ",,\r\n";
    EXPECT_EQ(parse(full).count, 500);
}

TEST(DirectoryFile, EverySavedFileReadsBackToTheSameTexts) {
    // Far longer than the 255 characters an answer can have in the editor, to show that neither
    // writing nor reading shortens a text.
    const std::string longName(5000, 'N');
    // Entry 3 is left out on purpose and has to come back empty. The others bring the characters
    // that would be lost or misread without quotes: a comma, a blank at either end, a line break
    // and a leading tab.
    const StationDirectory original = directoryOf(
        6, {{1, {"TIME SIGNAL", "5000", "AM"}},
            {2, {longName, "7040.5", "CW"}},
            {4, {"SMITH, JOHN", "3940", "LSB"}},  // only a hand-written quoted item holds these
            {5, {" LEADING", "TRAILING ", "Q\""}},
            {6, {"TWO\r\nLINES", "\t14250", "FM"}}});
    const std::string text = fileText(original);
    // Plain texts are written as they are; the rest keep their quotes.
    EXPECT_EQ(text.substr(0, 26), " 6 \r\nTIME SIGNAL,5000,AM\r\n");
    // Quoting is decided for each item and not for the line: after the empty entry 3, the name
    // with its comma is quoted while 3940 and LSB beside it stay plain.
    EXPECT_NE(text.find("\r\n,,\r\n\"SMITH, JOHN\",3940,LSB\r\n"), std::string::npos);
    const StationDirectory back = parse(text);
    ASSERT_EQ(back.count, 6);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const auto i = static_cast<std::size_t>(n);
        EXPECT_EQ(back.entries[i].name, original.entries[i].name);
        EXPECT_EQ(back.entries[i].frequency, original.entries[i].frequency);
        EXPECT_EQ(back.entries[i].mode, original.entries[i].mode);
    }
}

TEST(DirectoryFile, PlainItemsAreThoseThatReadBackUnchanged) {
    // An item is plain when the reader would return it unchanged without quotes. Blanks and tabs
    // at the ends would be trimmed, commas and line ends would split it, and a leading quote would
    // open a quoted item; a blank or a quote in the middle does no harm.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"NET", true},  {"", true},      {"O\"HARA", true}, {"A B", true},
        {"A,B", false}, {" A", false},   {"A ", false},     {"\"A", false},
        {"\tA", false}, {"A\rB", false}, {"A\nB", false},   {"14250 KHZ", true},
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(directory::fitsPlainItem(text), plain) << text;
}

TEST(DirectoryFile, WholeNumbersRoundHalvesToEven) {
    // A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and 0.5 gives 0. Other
    // fractions go to the nearest whole number, as 480.6 goes to 481.
    const std::vector<std::pair<double, int>> cases = {{2.5, 2},     {3.5, 4}, {0.4, 0}, {0.5, 0},
                                                       {480.6, 481}, {-3, -3}, {7, 7}};
    for (const auto& [typed, whole] : cases)
        EXPECT_EQ(directory::wholeNumber(typed), whole) << typed;
}

class DirectoryFileStore : public ::testing::Test {
  protected:
    fakes::FakeStation station;
    const std::string oldFile = " 1 \r\nOLD,5000,AM\r\n";
};

TEST_F(DirectoryFileStore, LoadFillsTheStoreAndShowsTheMessage) {
    station.files.put("RIGDX.DIR", " 2 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\n");
    // Set beforehand so that the check below proves that loading clears the flag; on a directory
    // that was never modified it would pass by itself.
    directory::stationDirectory().modified = true;
    directory::loadDirectory();
    const StationDirectory& d = directory::stationDirectory();
    EXPECT_EQ(d.count, 2);
    EXPECT_FALSE(d.modified);
    EXPECT_EQ(d.entries[2].name, "NET");
    EXPECT_EQ(console::rowText(25).substr(23, 31), "Loading ** STATION DIRECTORY **");
}

TEST_F(DirectoryFileStore, TheLargestDirectoryTheEditorCanWriteLoads) {
    // Every entry with the longest answers line input takes.
    directory::StationDirectory& d = directory::stationDirectory();
    d.count = directory::capacity;
    // With three texts of 255 characters, two commas and CR LF, an entry takes 769 bytes. 500 of
    // them and the 7 bytes of the count line make 384,507 bytes, which the loader's size limit has
    // to admit.
    for (int n = 1; n <= directory::capacity; ++n)
        d.entries[static_cast<std::size_t>(n)] = {std::string(255, 'N'), std::string(255, '7'),
                                                  std::string(255, 'M')};
    // The entries were assigned directly, and saving writes nothing unless this flag is set.
    d.modified = true;
    directory::saveDirectory();
    // Emptying the directory between saving and loading makes sure that the values checked below
    // come from the file. The reference d still names the store, so it shows what was loaded.
    directory::resetDirectory();
    directory::loadDirectory();
    EXPECT_EQ(d.count, directory::capacity);
    EXPECT_EQ(d.entries[500].mode, std::string(255, 'M'));
}

TEST_F(DirectoryFileStore, SaveWritesOnlyWhenModified) {
    station.files.put("RIGDX.DIR", oldFile);
    directory::loadDirectory();
    directory::saveDirectory();
    // Files placed with put are not counted as writes, so zero means that the save left the file
    // alone.
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 0);

    directory::stationDirectory().modified = true;
    directory::entry(1).name = "NEW";
    directory::saveDirectory();
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 1);
    EXPECT_EQ(station.files.get("RIGDX.DIR"), " 1 \r\nNEW,5000,AM\r\n");
    EXPECT_FALSE(directory::stationDirectory().modified);
    EXPECT_EQ(console::rowText(25).substr(23, 30), "Saving ** STATION DIRECTORY **");
}

// A full disk leaves the old file whole; after the operator's Enter the same save is made again.
TEST_F(DirectoryFileStore, AFailedWriteKeepsTheOldFileAndIsRetriedAfterRecovery) {
    for (const bool operatorAnswers : {false, true}) {
        SCOPED_TRACE(operatorAnswers);
        fakes::FakeStation fresh;
        fresh.files.put("RIGDX.DIR", oldFile);
        directory::loadDirectory();
        // Recovery must be in place before the save, because the failure is raised while the save
        // runs.
        shell::installErrorRecovery();
        directory::stationDirectory().modified = true;
        directory::entry(1).name = "NEW";
        // One failure is injected, so the repeated save succeeds. The failed attempt is not
        // counted, which is why the answered pass ends with a single write.
        fresh.files.failWrites("RIGDX.DIR", console::Condition::diskFull, 1);
        if (operatorAnswers) fresh.keyboard.type("\r");
        // Control comes back here even while the save is still waiting at the prompt for Enter, as
        // it is in the pass without an answer.
        fresh.runUntilIdle([] { directory::saveDirectory(); });
        if (!operatorAnswers) {
            EXPECT_EQ(fresh.files.get("RIGDX.DIR"), oldFile);
            EXPECT_EQ(console::rowText(1).substr(0, 34), "Disk full. Replace and press ENTER");
            // The flag must survive the failure; if it were cleared, a later save would skip the
            // write and the change would be lost.
            EXPECT_TRUE(directory::stationDirectory().modified);
        } else {
            EXPECT_EQ(fresh.files.get("RIGDX.DIR"), " 1 \r\nNEW,5000,AM\r\n");
            EXPECT_EQ(fresh.files.writes("RIGDX.DIR"), 1);
            EXPECT_FALSE(directory::stationDirectory().modified);
            EXPECT_EQ(fresh.speaker.count(fakes::errorToneHz), 1);
        }
    }
}

TEST_F(DirectoryFileStore, ABrokenFileEndsTheStartUpNamingFileAndCondition) {
    struct Case {
        std::optional<std::string> file;
        console::Condition condition;
    };
    // No value means that the file is missing altogether. The last text is a valid directory
    // followed by blanks, 13 bytes over the limit in total, so its size is what condemns it and
    // not its contents.
    const std::vector<Case> cases = {
        {std::nullopt, console::Condition::fileNotFound},
        {" 3 \r\nA,1,AM\r\nB,2,AM\r\n", console::Condition::inputPastEnd},
        {" 501 \r\n", console::Condition::subscriptOutOfRange},
        // Whatever stands after the entries, a file past any directory's size is not read.
        {" 1 \r\nA,1,AM\r\n" + std::string(directory::directoryFileLimit, ' '),
         console::Condition::badFileMode},
    };
    for (const Case& c : cases) {
        fakes::FakeStation fresh;
        // A complete set of station files comes first, so that the directory replaced or removed
        // below is the one thing wrong.
        fresh.writeStationFiles();
        if (c.file)
            fresh.files.put("RIGDX.DIR", *c.file);
        else
            fresh.files.remove("RIGDX.DIR");
        fresh.keyboard.type(" ");
        try {
            fresh.runUntilIdle([] { shell::runProgram(); });
            ADD_FAILURE() << "start-up went on";
        } catch (const console::Failure& failure) {
            EXPECT_EQ(console::code(failure.condition()), console::code(c.condition));
            EXPECT_EQ(failure.subject(), "RIGDX.DIR");
        }
        // Nothing past the directory was reached: no port was opened.
        EXPECT_TRUE(fresh.ports.opens.empty());
    }
}

// A file the loader refuses names the line it was refused on, for the one line that ends the
// start-up.
TEST(DirectoryFile, ARefusedFileNamesTheLine) {
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {"TWO\r\nA,1,AM\r\n", "bad file mode on line 1"},
        {"\r\n 501 \r\n", "subscript out of range on line 2"},
        {" 3 \r\nA,1,AM\r\nB,2,AM\r\n", "input past end of file at line 4"},
        {" 2 \nA,1,AM\nB,2", "input past end of file at line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            parse(c.file);
            ADD_FAILURE() << "no failure raised";
        } catch (const console::Failure& failure) {
            // Compares the characters; EXPECT_EQ on two char pointers would compare their
            // addresses.
            EXPECT_STREQ(failure.what(), c.says);
            EXPECT_EQ(failure.subject(), "RIGDX.DIR");
        }
    }
}

}  // namespace
