// The rigdx-dir commands on a real temporary folder: what they write, the backup, the atomic
// replacement, the check report, and the exit statuses for reports, usage and file errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/station_lock.h"
#include "tests/support/scratch_folder.h"
#include "tools/dirtool/tool.h"

namespace {

namespace fs = std::filesystem;
using dirtool::ExitStatus;

// Runs the tool inside the test process on a scratch folder of its own, with string streams in
// place of the standard ones. A test puts files into the folder, calls run, and then compares the
// exit status, both streams and the folder's contents byte for byte.
class DirtoolTool : public ::testing::Test {
  protected:
    void put(const std::string& name, const std::string& bytes) { scratch_.put(name, bytes); }
    std::string get(const std::string& name) const { return scratch_.get(name); }
    std::string path(const std::string& name) const { return scratch_.pathOf(name); }
    std::set<std::string> files() const { return scratch_.names(); }
    // Both streams are emptied first, so afterwards they hold the output of the latest command
    // alone. The streams are shared members without a lock: a test that calls this on another
    // thread must join it before reading them.
    ExitStatus run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return dirtool::runTool(args, folder_, out_, err_);
    }

    // Must stay declared above folder_, which binds to this object's path; members are initialised
    // in the order of their declaration.
    test_support::ScratchFolder scratch_{"rigdx-dir-test"};
    const fs::path& folder_ = scratch_.path();
    std::ostringstream out_;
    std::ostringstream err_;
};

const char* const twoStations = " 2 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\n";

// Both rows lie within the default coverage and carry nothing that the directory would drop, so
// importing them gives no notice and a clean exit. CHIRP writes MHz and the directory kHz without
// trailing zeros: 7.040500 becomes 7040.5.
const char* const chirpClean =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
    "0,FT8 20M,14.074000,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "1,CW NET,7.040500,,0.000000,,88.5,88.5,023,NN,CW,5.00,,,,,,\r\n";

TEST_F(DirtoolTool, ImportReplaceWritesTheFileAndKeepsTheOldOneAsBackup) {
    put("RIGDX.DIR", twoStations);
    put("radio.csv", chirpClean);
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::clean);
    EXPECT_EQ(get("RIGDX.DIR"), " 2 \r\nFT8 20M,14074,USB\r\nCW NET,7040.5,CW\r\n");
    EXPECT_EQ(get("RIGDX.DIR.bak"), twoStations);
    EXPECT_EQ(out_.str(), "imported 2 entries into RIGDX.DIR, which now holds 2\n");
    EXPECT_EQ(err_.str(), "");
    // The whole folder is compared, so a temporary file left over from the replacement would show
    // up here.
    EXPECT_EQ(files(), (std::set<std::string>{"RIGDX.DIR", "RIGDX.DIR.bak", "radio.csv"}));

    // The next import replaces the backup with the file it replaces in turn.
    put("bookmarks.csv",
        "\n"
        "# Frequency ; Name ; Modulation ; Bandwidth ; Tags\n"
        "    5000000 ; WWV  ; AM         ;     10000 ; Untagged\n");
    // The format is joined with an equals sign this time, and both spellings have to work. gqrx
    // gives the frequency in Hz, so 5000000 becomes 5000.
    EXPECT_EQ(run({"import", "--format=gqrx", path("bookmarks.csv"), "--replace"}),
              ExitStatus::clean);
    EXPECT_EQ(get("RIGDX.DIR"), " 1 \r\nWWV,5000,AM\r\n");
    // One generation of backup is kept: it now holds the result of the first import, and the two
    // original stations are gone.
    EXPECT_EQ(get("RIGDX.DIR.bak"), " 2 \r\nFT8 20M,14074,USB\r\nCW NET,7040.5,CW\r\n");
}

TEST_F(DirtoolTool, ImportIsRefusedWhileTheControllerHoldsTheFolder) {
    put("RIGDX.DIR", twoStations);
    put("radio.csv", chirpClean);
    {
        // The lock lasts until the end of this block. The import after the closing brace can
        // succeed because the destructor has released the folder by then.
        const platform::StationLock controller(folder_);
        ASSERT_FALSE(controller.busy());
        EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv")}), ExitStatus::failed);
        // The test takes the lock and runs the tool in one process, so the holder named is the
        // test program with its own process number. The path is made canonical because the message
        // shows the folder with links resolved.
        EXPECT_EQ(err_.str(), "rigdx-dir: " + fs::canonical(folder_).string() +
                                  ": in use by rigdx_tests (process " + std::to_string(getpid()) +
                                  ")\n");
        EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    }
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv")}), ExitStatus::clean);
    EXPECT_EQ(files(), (std::set<std::string>{"RIGDX.DIR", "RIGDX.DIR.bak", "radio.csv"}));
}

TEST_F(DirtoolTool, ImportHoldsTheFolderWhileItWorks) {
    // The input is a FIFO, so the import waits in the middle until the test writes it.
    ASSERT_EQ(mkfifo(path("radio.csv").c_str(), 0644), 0);
    // The import needs a thread of its own, since it blocks on the FIFO until this test has
    // written to it. It uses the fixture by reference and therefore has to be joined before the
    // test ends.
    std::thread import([&] { run({"import", "--format", "chirp", path("radio.csv")}); });
    // A writer can open the FIFO once the import has opened it to read.
    int writer = -1;
    // A non-blocking open for writing fails as long as nobody has the FIFO open for reading, so
    // its success proves that the import has reached its input. At 5 ms a try, 2000 tries give up
    // after about ten seconds.
    for (int i = 0; i < 2000 && writer < 0; ++i) {
        writer = ::open(path("radio.csv").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The import is now waiting in the middle of its work. The temporary lock is gone at the end
    // of the statement, so it cannot stay in the way, and the answer is kept for later because a
    // fatal check here would leave the thread unjoined.
    const bool refused = platform::StationLock(folder_).busy();
    if (writer >= 0) {
        // The text is a few hundred bytes long, small enough for the pipe to take in one write.
        // Closing the descriptor afterwards gives the import its end of file; without that it
        // would go on waiting for more.
        EXPECT_EQ(::write(writer, chirpClean, std::strlen(chirpClean)),
                  static_cast<ssize_t>(std::strlen(chirpClean)));
        ::close(writer);
    }
    import.join();
    // Fatal checks wait until after the join, because destroying a thread that is still joinable
    // ends the whole program. The error stream may be read from here on for the same reason: the
    // import no longer writes to it.
    ASSERT_GE(writer, 0) << "the import never read its input: " << err_.str();
    EXPECT_TRUE(refused) << "the controller could start in the middle of the import";
    EXPECT_EQ(get("RIGDX.DIR"), " 2 \r\nFT8 20M,14074,USB\r\nCW NET,7040.5,CW\r\n");
    EXPECT_FALSE(platform::StationLock(folder_).busy());
}

TEST_F(DirtoolTool, ImportAppendsByDefaultAndCreatesAMissingFile) {
    put("radio.csv", chirpClean);
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv")}), ExitStatus::clean);
    EXPECT_EQ(get("RIGDX.DIR"), " 2 \r\nFT8 20M,14074,USB\r\nCW NET,7040.5,CW\r\n");
    // There was no directory file to preserve, so no backup appears.
    EXPECT_EQ(files(), (std::set<std::string>{"RIGDX.DIR", "radio.csv"}));

    put("RIGDX.DIR", twoStations);
    // The empty text stands for giving no flag at all; both passes must produce the same file,
    // which makes appending the default.
    for (const char* flag : {"--append", ""}) {
        // Restored on each pass, since the pass before has left four entries and appending to
        // those would give six.
        put("RIGDX.DIR", twoStations);
        std::vector<std::string> args{"import", "--format", "chirp", path("radio.csv")};
        if (*flag) args.push_back(flag);
        EXPECT_EQ(run(args), ExitStatus::clean);
        EXPECT_EQ(get("RIGDX.DIR"),
                  " 4 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\nFT8 20M,14074,USB\r\n"
                  "CW NET,7040.5,CW\r\n");
        EXPECT_EQ(out_.str(), "imported 2 entries into RIGDX.DIR, which now holds 4\n");
    }
}

TEST_F(DirtoolTool, ImportReportsSkippedRowsWithTheirLinesAndExitsOne) {
    put("RIGDX.DIR", twoStations);
    put("radio.csv",
        "Name,Frequency,Mode\n"
        "2M,146.520000,FM\n"
        "40M,7.074,USB\n"
        "DSTAR,14.13,DV\n");
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::reported);
    EXPECT_EQ(err_.str(),
              path("radio.csv") +
                  ":2: frequency 146520 kHz lies outside 100 to 29999.99 kHz; row skipped\n" +
                  path("radio.csv") + ":4: mode \"DV\" has no equivalent; row skipped\n");
    // The rows that can be used are still written: exit status 1 means that something was
    // reported, not that the import was dropped.
    EXPECT_EQ(get("RIGDX.DIR"), " 1 \r\n40M,7074,USB\r\n");
}

TEST_F(DirtoolTool, ImportOfNothingUsableLeavesTheFileAlone) {
    put("RIGDX.DIR", twoStations);
    put("radio.csv", "Name,Frequency,Mode\n2M,146.52,FM\n");
    // With the one row skipped nothing is left, and a replacement would empty the directory. The
    // import stops before that point, so no backup is made either.
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::reported);
    EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    EXPECT_EQ(files(), (std::set<std::string>{"RIGDX.DIR", "radio.csv"}));
}

TEST_F(DirtoolTool, AFailedReplacementLeavesTheOldFileWholeAndNoTemporaryFile) {
    put("RIGDX.DIR", twoStations);
    put("radio.csv", chirpClean);
    // A folder in the backup's place makes the backup's rename fail.
    fs::create_directory(folder_ / "RIGDX.DIR.bak");
    // Needs the folder created just above. With a file inside, the folder is not empty and cannot
    // simply be removed to make room for the backup.
    put("RIGDX.DIR.bak/keep", "x");
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::failed);
    EXPECT_NE(err_.str().find("RIGDX.DIR.bak: cannot replace"), std::string::npos) << err_.str();
    EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    EXPECT_EQ(files(), (std::set<std::string>{"RIGDX.DIR", "RIGDX.DIR.bak", "radio.csv"}));
}

TEST_F(DirtoolTool, AReplacedFileKeepsItsPermissions) {
    put("RIGDX.DIR", twoStations);
    // Owner read and write plus group read, 0640, which differs from the 0644 that a new file
    // commonly gets. A replacement that did not carry the old permissions over would therefore be
    // noticed.
    fs::permissions(folder_ / "RIGDX.DIR",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    put("radio.csv", chirpClean);
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::clean);
    EXPECT_EQ(fs::status(folder_ / "RIGDX.DIR").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DirtoolTool, ExportGoesToStandardOutputOrToAFile) {
    put("RIGDX.DIR", twoStations);
    EXPECT_EQ(run({"export", "--format", "gqrx"}), ExitStatus::clean);
    // The directory's kHz are written in Hz, so 3940 becomes 3940000. The directory holds no
    // bandwidth, so the export fills in one that goes with the mode: 10000 for AM and 2700 for
    // LSB.
    EXPECT_EQ(
        out_.str(),
        "# Tag name          ;  color\n"
        "Untagged            ; #c0c0c0\n"
        "\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
        "     5000000; TIME SIGNAL              ; AM                  ;      10000; Untagged\n"
        "     3940000; NET                      ; LSB                 ;       2700; Untagged\n");
    EXPECT_EQ(run({"export", "--format", "chirp", "--output", path("radio.csv")}),
              ExitStatus::clean);
    // With an output file named, standard output stays empty. CHIRP's file gets the frequency in
    // MHz with six decimals, 3940 as 3.940000, and the entry's number as its location.
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(get("radio.csv"),
              "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,"
              "DtcsPolarity,Mode,TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
              "1,TIME SIGNAL,5.000000,,0.000000,,88.5,88.5,023,NN,AM,5.00,,,,,,\r\n"
              "2,NET,3.940000,,0.000000,,88.5,88.5,023,NN,LSB,5.00,,,,,,\r\n");

    // Modes are compared with their case, so usb is refused where USB would pass. The messages use
    // the numbers the entries have in the directory, and the good first entry does not keep the
    // exit status from being 1.
    put("RIGDX.DIR", " 3 \r\nTIME SIGNAL,5000,AM\r\n,,\r\nNET,3940,usb\r\n");
    EXPECT_EQ(run({"export", "--format", "chirp"}), ExitStatus::reported);
    EXPECT_EQ(err_.str(),
              "RIGDX.DIR entry 2: empty entry; not exported\n"
              "RIGDX.DIR entry 3: mode \"usb\" is not one of LSB USB AM CW RTTY FM; not "
              "exported\n");
}

// RIGDX.DIR holds code page 437, the CSV files and the terminal UTF-8. The second name has 30
// characters but 34 bytes of UTF-8: it fits.
TEST_F(DirtoolTool, AnUmlautStaysAnUmlautThroughImportCheckAndExport) {
    // The literals are broken after some escapes because a hex escape takes in all hex digits that
    // follow: the B of BUNGSNETZ would otherwise become part of the byte before it.
    put("radio.csv",
        "Location,Name,Frequency,Mode\r\n"
        "1,\xC3\x9C"
        "BUNGSNETZ M\xC3\xBC"
        "nchen,3.650000,LSB\r\n"
        "2,\xC3\x9C"
        "BER DREISSIG ZEICHEN LANG \xC3\x84\xC3\x96\xC3\x9C,7.040000,CW\r\n");
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv")}), ExitStatus::clean)
        << err_.str();
    // Each umlaut shrinks from two bytes of UTF-8 to one byte in the directory, for example C3 9C
    // to 9A and C3 BC to 81.
    EXPECT_EQ(get("RIGDX.DIR"),
              " 2 \r\n\x9A"
              "BUNGSNETZ M\x81"
              "nchen,3650,LSB\r\n"
              "\x9A"
              "BER DREISSIG ZEICHEN LANG \x8E\x99\x9A,7040,CW\r\n");

    EXPECT_EQ(run({"export", "--format", "gqrx"}), ExitStatus::clean);
    // The name column is padded by characters, not bytes. This name has 18 characters, so 7 blanks
    // fill the 25 columns; counted by its 20 bytes it would get 5, and the separators would no
    // longer line up.
    EXPECT_NE(out_.str().find("     3650000; \xC3\x9C"
                              "BUNGSNETZ M\xC3\xBC"
                              "nchen       ; LSB"),
              std::string::npos)
        << out_.str();
    EXPECT_EQ(run({"export", "--format", "chirp", "--output", path("back.csv")}),
              ExitStatus::clean);
    EXPECT_NE(get("back.csv")
                  .find("\r\n2,\xC3\x9C"
                        "BER DREISSIG ZEICHEN LANG \xC3\x84\xC3\x96\xC3\x9C,"
                        "7.040000,"),
              std::string::npos)
        << get("back.csv");

    put("RIGDX.DIR", " 1 \r\nLOWER \x9A,7040,usb\r\n");
    EXPECT_EQ(run({"check"}), ExitStatus::reported);
    EXPECT_EQ(out_.str(), "RIGDX.DIR entry 1: mode \"usb\" is not one of LSB USB AM CW RTTY FM\n");
    // The name has 35 characters against the 30 allowed. Its length is counted in characters here
    // too, since the UTF-8 text in the report takes 36 bytes.
    put("RIGDX.DIR",
        " 1 \r\n\x9A"
        "BER DREISSIG ZEICHEN LANG UND MEHR,7040,USB\r\n");
    EXPECT_EQ(run({"check"}), ExitStatus::reported);
    EXPECT_EQ(out_.str(),
              "RIGDX.DIR entry 1: name \"\xC3\x9C"
              "BER DREISSIG ZEICHEN LANG UND MEHR\" is longer than 30 characters (35)\n");
}

TEST_F(DirtoolTool, CheckReportsTheFileAndEachFaultyEntry) {
    put("RIGDX.DIR", twoStations);
    EXPECT_EQ(run({"check"}), ExitStatus::clean);
    EXPECT_EQ(out_.str(), "RIGDX.DIR: 2 entries, all usable\n");

    // 30000 lies just above the upper bound of 29999.99. The first entry is usable and goes
    // unmentioned, and the report of a check goes to standard output, whereas the import's notices
    // go to the error stream.
    put("RIGDX.DIR", " 3 \r\nNET,3940,LSB\r\nHIGH,30000,USB\r\n,,\r\n");
    EXPECT_EQ(run({"check"}), ExitStatus::reported);
    EXPECT_EQ(out_.str(),
              "RIGDX.DIR entry 2: frequency \"30000\" lies outside 100 to 29999.99 kHz\n"
              "RIGDX.DIR entry 3: empty entry: nothing to tune or load into a memory\n");

    struct Case {
        const char* bytes;
        const char* report;
    };
    // These files cannot be read as directories at all, so the report is one line about the file
    // with no entry numbers. They still count as reported, not failed, because finding such faults
    // is what the check is for.
    const Case refused[] = {
        {" 501 \r\n",
         "RIGDX.DIR: announces more than 500 entries; the controller refuses to "
         "start with it\n"},
        {" 3 \r\nNET,3940,LSB\r\n",
         "RIGDX.DIR: holds fewer entries than its count line "
         "announces; the controller refuses to start with it\n"},
        {"NET,3940,LSB\r\n",
         "RIGDX.DIR: does not begin with a count; the controller refuses "
         "to start with it\n"},
    };
    for (const Case& c : refused) {
        put("RIGDX.DIR", c.bytes);
        EXPECT_EQ(run({"check"}), ExitStatus::reported) << c.bytes;
        EXPECT_EQ(out_.str(), c.report);
    }
}

TEST_F(DirtoolTool, CheckAndImportHoldToTheCoverageOfTheFoldersRig) {
    // The rig named here decides the coverage. NET on 3940, which passed under the default rig, is
    // now outside, while the beacon on 1296800 lies inside 144000 to 1300000.
    put("RIGDX.INI", "rig = IC-9700\n");
    put("RIGDX.DIR", " 2 \r\nNET,3940,LSB\r\nBEACON,1296800,CW\r\n");
    EXPECT_EQ(run({"check"}), ExitStatus::reported);
    EXPECT_EQ(out_.str(),
              "RIGDX.DIR entry 1: frequency \"3940\" lies outside 144000 to 1300000 kHz\n");
    // The roles are swapped compared with the default rig: the 2 m row is kept and the 40 m row
    // skipped.
    put("radio.csv",
        "Name,Frequency,Mode\n"
        "2M,146.520000,FM\n"
        "40M,7.074,USB\n");
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv"), "--replace"}),
              ExitStatus::reported);
    EXPECT_EQ(err_.str(),
              path("radio.csv") +
                  ":3: frequency 7074 kHz lies outside 144000 to 1300000 kHz; row skipped\n");
    EXPECT_EQ(get("RIGDX.DIR"), " 1 \r\n2M,146520,FM\r\n");

    // A file the controller would refuse is refused here too, and nothing is written.
    put("RIGDX.INI", "speed = 1234\n");
    // A settings file that cannot be used ends the command with status 2, since without a rig
    // there is no coverage to check the entries against.
    EXPECT_EQ(run({"check"}), ExitStatus::failed);
    EXPECT_EQ(err_.str(),
              "rigdx-dir: RIGDX.INI line 1: speed \"1234\" is not one of 300 600 1200 2400 4800 "
              "9600 19200 38400 57600 115200\n");
    // Without it the first rig's coverage holds again.
    fs::remove(path("RIGDX.INI"));
    // The directory still holds the 146520 kHz entry imported under the other rig, and the default
    // coverage faults it.
    EXPECT_EQ(run({"check"}), ExitStatus::reported);
    EXPECT_EQ(out_.str(),
              "RIGDX.DIR entry 1: frequency \"146520\" lies outside 100 to 29999.99 kHz\n");
}

TEST_F(DirtoolTool, UsageAndFileErrorsExitTwo) {
    put("RIGDX.DIR", twoStations);
    // Missing pieces, an unknown format, a second input file, two flags that contradict each
    // other, and options that belong to another command: each of these has to end in the usage
    // text.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"list"},
        {"export"},
        {"export", "--format", "csv"},
        {"export", "--format"},
        {"import", "--format", "chirp"},
        {"import", "--format", "chirp", "a.csv", "b.csv"},
        {"import", "--format", "chirp", "a.csv", "--replace", "--append"},
        {"check", "--format", "chirp"},
        {"export", "--format", "chirp", "--replace"},
    };
    for (const auto& args : usage) {
        EXPECT_EQ(run(args), ExitStatus::failed);
        EXPECT_NE(err_.str().find("usage: rigdx-dir export"), std::string::npos);
    }
    // The export must not write over the directory it is reading from.
    EXPECT_EQ(run({"export", "--format", "chirp", "--output", path("RIGDX.DIR")}),
              ExitStatus::failed);
    EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    EXPECT_EQ(run({"--help"}), ExitStatus::clean);
    EXPECT_NE(out_.str().find("rigdx-dir check"), std::string::npos);

    EXPECT_EQ(run({"import", "--format", "chirp", path("missing.csv")}), ExitStatus::failed);
    EXPECT_NE(err_.str().find("missing.csv: cannot open"), std::string::npos);
    // A text without the header or layout of either format fails as a whole; it is not reported
    // row by row.
    put("notes.txt", "just some notes\n");
    EXPECT_EQ(run({"import", "--format", "chirp", path("notes.txt")}), ExitStatus::failed);
    EXPECT_EQ(run({"import", "--format", "gqrx", path("notes.txt")}), ExitStatus::failed);
    EXPECT_EQ(get("RIGDX.DIR"), twoStations);

    // A directory file the controller would refuse is not appended to.
    put("RIGDX.DIR", " 501 \r\n");
    put("radio.csv", chirpClean);
    // Appending has to read the old directory first, so one announcing 501 entries stops the
    // import and stays as it was.
    EXPECT_EQ(run({"import", "--format", "chirp", path("radio.csv")}), ExitStatus::failed);
    EXPECT_EQ(get("RIGDX.DIR"), " 501 \r\n");
    EXPECT_EQ(run({"export", "--format", "chirp"}), ExitStatus::failed);

    // Files far past their size are refused unread.
    put("RIGDX.DIR", twoStations);
    put("huge.csv", "");
    // resize_file needs an existing file, which is why an empty one is put there first. 4 shifted
    // left by 30 is 4 GiB, more than a 32-bit int can hold, hence the wide type.
    fs::resize_file(folder_ / "huge.csv", std::uintmax_t{4} << 30);
    EXPECT_EQ(run({"import", "--format", "chirp", path("huge.csv")}), ExitStatus::failed);
    EXPECT_NE(err_.str().find("huge.csv: larger than"), std::string::npos) << err_.str();
    EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    fs::resize_file(folder_ / "RIGDX.DIR", std::uintmax_t{4} << 30);
    EXPECT_EQ(run({"check"}), ExitStatus::failed);
    EXPECT_NE(err_.str().find("RIGDX.DIR: larger than"), std::string::npos) << err_.str();

    fs::remove(folder_ / "RIGDX.DIR");
    // Unlike import, which creates a missing directory file, check and export have nothing to work
    // on without one.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"check"}, {"export", "--format", "gqrx"}}) {
        EXPECT_EQ(run(args), ExitStatus::failed);
        EXPECT_NE(err_.str().find("RIGDX.DIR: cannot open"), std::string::npos) << err_.str();
    }
}

// The options each command takes, as the parser accepts them.
struct CommandOptions {
    const char* command;
    std::vector<std::string> options;
};
// The help test and the manual page test both go through this table, so an option added here must
// appear in its command's help, in the general help and in the manual page.
const CommandOptions commandOptions[] = {
    {"export", {"--format", "--output", "--help"}},
    {"import",
     {"--format", "--replace", "--append", "--frequency", "--station", "--language", "--time",
      "--help"}},
    {"check", {"--help"}},
};

// The lines of `help` that begin with the option, as "  --time HHMM   ...".
int optionLinesOf(const std::string& help, const std::string& option) {
    int lines = 0;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("  " + option + " ") || line.starts_with("  " + option + ",")) ++lines;
    return lines;
}

TEST_F(DirtoolTool, EveryCommandHasItsHelpListingEachOfItsOptionsOnALine) {
    // Collects the options of all commands for the general help checked at the end. It starts with
    // --version, which belongs to no command and must be absent from their own help.
    std::set<std::string> all{"--version"};
    for (const CommandOptions& c : commandOptions) {
        for (const char* help : {"--help", "-h"}) {
            EXPECT_EQ(run({c.command, help}), ExitStatus::clean) << c.command;
            EXPECT_EQ(err_.str(), "");
            EXPECT_TRUE(out_.str().starts_with(std::string("usage: rigdx-dir ") + c.command))
                << out_.str();
            for (const std::string& option : c.options)
                EXPECT_EQ(optionLinesOf(out_.str(), option), 1) << c.command << " " << option;
            EXPECT_EQ(optionLinesOf(out_.str(), "--version"), 0) << c.command;
        }
        all.insert(c.options.begin(), c.options.end());
    }
    // Help wins over whatever else stands on the line, and nothing is touched.
    EXPECT_EQ(run({"import", "--format", "chirp", path("missing.csv"), "--help"}),
              ExitStatus::clean);
    EXPECT_TRUE(out_.str().starts_with("usage: rigdx-dir import")) << out_.str();
    // The named input does not exist and yet the exit was clean, so the help was given before any
    // file was opened; the folder is still empty.
    EXPECT_EQ(files(), std::set<std::string>{});

    EXPECT_EQ(run({"--help"}), ExitStatus::clean);
    // Options shared by several commands, such as --format, are in the set once and must also have
    // just one line in the general help.
    for (const std::string& option : all) EXPECT_EQ(optionLinesOf(out_.str(), option), 1) << option;
}

TEST_F(DirtoolTool, ABadOptionIsNamedInTheError) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // An option nobody knows gets another message than one that belongs to a different command.
    // When a value is joined with an equals sign, only the part before it is named: --colour=red
    // is reported as --colour.
    const Case cases[] = {
        {{"--no-such-option"}, "unknown option \"--no-such-option\""},
        {{"export", "--frmat", "chirp"}, "unknown option \"--frmat\""},
        {{"export", "--format=chirp", "--colour=red"}, "unknown option \"--colour\""},
        {{"import", "--format", "chirp", "a.csv", "--output", "b.csv"},
         "\"--output\" is no option of import"},
        {{"export", "--format", "gqrx", "--time=1200"}, "\"--time\" is no option of export"},
        {{"check", "--replace"}, "\"--replace\" is no option of check"},
        {{"check", "stations.csv"}, "unexpected argument \"stations.csv\""},
        {{"list"}, "unknown command \"list\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), ExitStatus::failed) << c.says;
        EXPECT_TRUE(err_.str().starts_with(std::string("rigdx-dir: ") + c.says + "\nusage: "))
            << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
}

// The page is found relative to the test data folder. If it cannot be opened, the check here
// records a failure but does not stop, and the caller goes on with an empty text.
std::string manualPage() {
    std::ifstream in(std::string(RIGDX_TEST_DATA) + "/../../tools/dirtool/rigdx-dir.1");
    EXPECT_TRUE(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DirtoolManualPage, DescribesEveryOptionAndTheExitStatuses) {
    const std::string page = manualPage();
    // The page's source writes a hyphen as a backslash and a minus, so the two leading hyphens are
    // cut off and put back in that form: --time is looked for as \-\-time.
    for (const CommandOptions& c : commandOptions)
        for (const std::string& option : c.options)
            EXPECT_NE(page.find("\\-\\-" + option.substr(2)), std::string::npos) << option;
    const std::size_t status = page.find("\n.SH EXIT STATUS\n");
    // Fatal because the position is used to cut out the section below, and substr throws when it
    // starts beyond the end of the text.
    ASSERT_NE(status, std::string::npos);
    // The search for the next heading starts one character further on, as it would otherwise find
    // this section's own heading. If no heading follows, the length comes out larger than the rest
    // of the page and substr stops at its end.
    const std::string section = page.substr(status, page.find("\n.SH ", status + 1) - status);
    for (const char* code : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n"})
        EXPECT_NE(section.find(code), std::string::npos) << code;
}

}  // namespace

namespace {

// The text is taken by value, so the caller's sample stays as it was. Every occurrence is
// exchanged, in the header and in the rows alike, as when a spreadsheet saves with another
// separator.
std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Every format's separator is checked the same way: a file saved with another one ends the
// import with one line that names the separator found and the one expected, exit status 2, and
// the directory is not touched.
TEST_F(DirtoolTool, AFileSavedWithAnotherSeparatorEndsWithOneLineNamingBoth) {
    const std::string gqrx =
        "# Tag name ; color\nUntagged ; #c0c0c0\n\n"
        "# Frequency ; Name ; Modulation ; Bandwidth ; Tags\n"
        "7074000 ; FT8 ; USB ; 3000 ; Untagged\n";
    const std::string eibi =
        "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;"
        "Start:60;Stop:60;\n"
        "6005;2300-0000;;D;Shortwave Radio;E;WEu;;1;;\n";
    // The second case puts a comment line before the header, which must not hide the wrong
    // separator. Semicolons, tabs and commas each have to be recognised as the separator found.
    const struct {
        const char* format;
        std::string text;
        std::string says;
    } cases[] = {
        {"chirp", replaced(chirpClean, ',', ';'),
         "the header line's columns are not separated by commas (Location,Name,Frequency,...); "
         "saved with semicolons?"},
        {"chirp", "# exported\n" + replaced(chirpClean, ',', '\t'),
         "the header line's columns are not separated by commas (Location,Name,Frequency,...); "
         "saved with tabs?"},
        {"gqrx", replaced(gqrx, ';', ','),
         "line 1's columns are not separated by semicolons (# Frequency ; Name ; Modulation ; "
         "Bandwidth ; Tags); saved with commas?"},
        {"eibi", replaced(eibi, ';', ','),
         "the header line's columns are not separated by semicolons (kHz;Time(UTC);Days;...); "
         "saved with commas?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // Restored for each case, so that a directory changed by one case cannot affect the next.
        put("RIGDX.DIR", twoStations);
        put("stations.csv", c.text);
        EXPECT_EQ(run({"import", "--format", c.format, path("stations.csv")}), ExitStatus::failed);
        // Pins the number itself: comparing enumerators alone would not notice if the value that
        // scripts see as the exit status changed.
        EXPECT_EQ(static_cast<int>(ExitStatus::failed), 2);
        // The whole error stream is compared, so this one line is all there may be. No usage text
        // follows it, in contrast to the errors about options.
        EXPECT_EQ(err_.str(), "rigdx-dir: " + path("stations.csv") + ": " + c.says + "\n");
        EXPECT_EQ(get("RIGDX.DIR"), twoStations);
    }
}

}  // namespace
