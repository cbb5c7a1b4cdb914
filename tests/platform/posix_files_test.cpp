// Station files on a real file system: whole reads, conditions for failing reads, and saves
// that leave the old file whole when any step fails or the process is killed mid-save.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal_guard.h"
#include "tests/platform/temp_folder.h"

namespace {

using console::Condition;
using platform::FileStep;
using platform::PosixFiles;
using platform_test::TempFolder;

// Checks PosixFiles on a real file system, with relative names that resolve inside the TempFolder.
// Reads must return every byte or raise a console::Failure with the fitting condition, and saves
// must leave the old or the new contents whole. Errors are injected through the function given to
// PosixFiles: it is called with each FileStep, and a non-zero result is treated as that step's
// errno. Forked children use the same function to stop or raise a signal at a chosen step, while
// the parent examines the folder after their death.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Catches only console::Failure; another exception type passes through to the test runner. The
// value returned after ADD_FAILURE merely completes the function, as the test has already failed
// by then.
Condition conditionOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const console::Failure& failure) {
        return failure.condition();
    }
    ADD_FAILURE() << "no failure raised";
    return Condition::illegalFunctionCall;
}

TEST(ConditionForErrno, MapsTheSystemsErrorsToConditions) {
    const struct {
        int error;
        int condition;
    } cases[] = {
        {ENOENT, 53}, {EACCES, 70}, {EPERM, 70},   {EROFS, 70},        {ENOSPC, 61},
        {EDQUOT, 61}, {EMFILE, 67}, {ENFILE, 67},  {ENAMETOOLONG, 64}, {EINVAL, 64},
        {EIO, 72},    {EISDIR, 54}, {ENOTDIR, 53},
    };
    // Comparing the numbers from console::code pins the numbering of the conditions as well as the
    // mapping from errno.
    for (const auto& c : cases)
        EXPECT_EQ(console::code(platform::conditionForErrno(c.error)), c.condition) << c.error;
}

// The test framework builds a new fixture object for each test, so no test sees files left by
// another.
class PosixFilesTest : public ::testing::Test {
  protected:
    TempFolder folder;
    PosixFiles files;
};

TEST_F(PosixFilesTest, ReadsTheWholeFileByteForByte) {
    // The length 8 covers "12,3", CR, LF, 0x1A and 0xFF. A reader that translated line ends,
    // stopped at 0x1A or took 0xFF for an end mark would return something else.
    std::string content("12,3\r\n\x1a\xff", 8);
    content += std::string(200'000, 'x');  // more than one read's worth
    TempFolder::put("RIGDX.DIR", content);
    EXPECT_EQ(files.readFile("RIGDX.DIR", 1 << 20), bytesOf(content));
    TempFolder::put("EMPTY", "");
    EXPECT_TRUE(files.readFile("EMPTY", 1 << 20).empty());
}

TEST_F(PosixFilesTest, AFilePastItsBoundIsRefusedAndNeverReadWhole) {
    TempFolder::put("EXACT", std::string(4103, 'e'));
    // The bound is inclusive: 4103 bytes pass with a bound of 4103 and are refused with 4102.
    EXPECT_EQ(files.readFile("EXACT", 4103).size(), 4103u);
    EXPECT_EQ(conditionOf([&] { files.readFile("EXACT", 4102); }), Condition::badFileMode);
    // A sparse file of 4 GB: refused at once, with no memory taken for it.
    TempFolder::put("HUGE.SCR", "\xfd");
    // The off_t operand makes the shift a 64-bit one where off_t has 64 bits; 4 << 30 does not fit
    // a 32-bit int.
    ASSERT_EQ(truncate("HUGE.SCR", off_t{4} << 30), 0);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(conditionOf([&] { files.readFile("HUGE.SCR", 4103); }), Condition::badFileMode);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak resident size, in KiB on Linux, so the refused read may raise the peak
    // by less than 1 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 1024) << "KiB taken by the refused read";
    // A file whose size says nothing (the kernel's own files say 0): the reads stop at the bound.
    EXPECT_EQ(conditionOf([&] { files.readFile("/proc/self/maps", 16); }), Condition::badFileMode);
    // The same file reads well under a large bound, so the refusal above came from the bound and
    // not from the kind of file.
    EXPECT_FALSE(files.readFile("/proc/self/maps", 1 << 20).empty());
}

TEST_F(PosixFilesTest, FailingReadsRaiseTheirConditions) {
    ASSERT_EQ(mkdir("FOLDER", 0755), 0);
    ASSERT_EQ(mkfifo("PIPE", 0644), 0);
    ASSERT_EQ(symlink("NOWHERE", "DANGLING"), 0);
    EXPECT_EQ(conditionOf([&] { files.readFile("RIGDX.PIF", 1 << 20); }), Condition::fileNotFound);
    EXPECT_EQ(conditionOf([&] { files.readFile("DANGLING", 1 << 20); }), Condition::fileNotFound);
    EXPECT_EQ(conditionOf([&] { files.readFile("FOLDER", 1 << 20); }), Condition::badFileMode);
    // An ordinary open of a FIFO for reading blocks until a writer comes. None ever does here, so
    // the refusal must come without waiting or the test hangs.
    EXPECT_EQ(conditionOf([&] { files.readFile("PIPE", 1 << 20); }), Condition::badFileMode);
    // 5000 characters exceed the Linux limits for a single name and for a whole path, which gives
    // ENAMETOOLONG.
    EXPECT_EQ(conditionOf([&] { files.readFile(std::string(5000, 'N'), 512); }),
              Condition::badFileName);
}

// A link whose file is missing is "not found" like a missing name, but says so, so that an
// optional file behind a broken link is never taken for an absent one.
TEST_F(PosixFilesTest, ALinkToAMissingFileNamesItsTarget) {
    ASSERT_EQ(symlink("../gone/RIGDX.INI", "DANGLING"), 0);
    const auto failureOf = [&](const std::string& name) {
        try {
            files.readFile(name, 512);
        } catch (const console::Failure& failure) {
            return failure;
        }
        return console::Failure(Condition::illegalFunctionCall, "nothing raised");
    };
    const console::Failure dangling = failureOf("DANGLING");
    EXPECT_EQ(dangling.condition(), Condition::fileNotFound);
    EXPECT_EQ(dangling.subject(), "DANGLING");
    EXPECT_STREQ(dangling.what(), "a link to the missing file ../gone/RIGDX.INI");
    // Both failures carry fileNotFound, so callers that treat a file as optional must ask
    // fileAbsent and not compare the condition alone.
    EXPECT_FALSE(console::fileAbsent(dangling));
    const console::Failure missing = failureOf("MISSING");
    EXPECT_STREQ(missing.what(), "file not found");
    EXPECT_TRUE(console::fileAbsent(missing));
}

TEST_F(PosixFilesTest, InjectedReadFailuresCarryTheirConditions) {
    TempFolder::put("RIGDX.PIF", "1,2,1,1,2\r\n");
    for (FileStep step : {FileStep::openForRead, FileStep::read}) {
        // The file itself is readable, so the EIO can only come from the injected step.
        PosixFiles failing([step](FileStep at) { return at == step ? EIO : 0; });
        EXPECT_EQ(conditionOf([&] { failing.readFile("RIGDX.PIF", 512); }),
                  Condition::diskMediaError);
    }
}

TEST_F(PosixFilesTest, SavingReplacesTheFileAndKeepsItsPermissions) {
    // Fixes the mask so that the expected mode does not depend on the caller's environment: 0666
    // without 022 is 0644.
    umask(022);
    files.writeFile("NEW.DIR", bytesOf("0\r\n"));
    EXPECT_EQ(TempFolder::get("NEW.DIR"), "0\r\n");
    struct stat info {};
    ASSERT_EQ(stat("NEW.DIR", &info), 0);
    // st_mode also holds the file type; the mask leaves the permission bits together with
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    TempFolder::put("RIGDX.DIR", "old contents that are longer\r\n");
    // 0600 differs from the 0644 a new file gets, so a save that forgot to carry the old mode over
    // would show.
    ASSERT_EQ(chmod("RIGDX.DIR", 0600), 0);
    files.writeFile("RIGDX.DIR", bytesOf("1\r\nA,7000,CW\r\n"));
    EXPECT_EQ(TempFolder::get("RIGDX.DIR"), "1\r\nA,7000,CW\r\n");
    ASSERT_EQ(stat("RIGDX.DIR", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Empty contents are a valid save: the file stays, with length zero.
    files.writeFile("RIGDX.DIR", {});
    EXPECT_EQ(TempFolder::get("RIGDX.DIR"), "");
    // The exact list of names also proves that none of the three saves left a temporary file.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"NEW.DIR", "RIGDX.DIR"}));
}

TEST_F(PosixFilesTest, AFailureAtAnyStepLeavesTheOldFileWholeAndNoTemporary) {
    const std::string old = "1\r\nOLD,14250,USB\r\n";
    const struct {
        FileStep step;
        int error;
        Condition condition;
    } cases[] = {
        {FileStep::createTemp, EROFS, Condition::permissionDenied},
        {FileStep::createTemp, EMFILE, Condition::tooManyFiles},
        {FileStep::write, ENOSPC, Condition::diskFull},
        {FileStep::write, EDQUOT, Condition::diskFull},
        {FileStep::syncFile, EIO, Condition::diskMediaError},
        {FileStep::rename, EACCES, Condition::permissionDenied},
    };
    // The save must reach the write step at least twice, because the function below lets the first
    // call pass; with a smaller buffer the two write cases might never fail.
    std::vector<std::uint8_t> big(300'000, 'n');  // several write() calls
    for (const auto& c : cases) {
        TempFolder::put("RIGDX.DIR", old);
        // Counted afresh for each case; with ENOSPC the first write call gets 0 and the second
        // gets the error.
        int writes = 0;
        // A write failure strikes after the first chunk is already in the temporary file.
        PosixFiles failing([&](FileStep at) {
            if (at == FileStep::write && ++writes < 2) return 0;
            return at == c.step ? c.error : 0;
        });
        EXPECT_EQ(conditionOf([&] { failing.writeFile("RIGDX.DIR", big); }), c.condition)
            << static_cast<int>(c.step);
        EXPECT_EQ(TempFolder::get("RIGDX.DIR"), old);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"RIGDX.DIR"});
    }
}

TEST_F(PosixFilesTest, AFailedFolderSyncIsReportedThoughTheNewFileIsInPlace) {
    TempFolder::put("RIGDX.PIF", "old");
    // The folder is synced after the rename, so this failure means that the new name may not
    // survive a power loss, not that the save was undone.
    PosixFiles failing([](FileStep at) { return at == FileStep::syncFolder ? EIO : 0; });
    EXPECT_EQ(conditionOf([&] { failing.writeFile("RIGDX.PIF", bytesOf("new")); }),
              Condition::diskMediaError);
    EXPECT_EQ(TempFolder::get("RIGDX.PIF"), "new");
    // Saving again, as recovery does, succeeds.
    files.writeFile("RIGDX.PIF", bytesOf("new"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"RIGDX.PIF"});
}

TEST_F(PosixFilesTest, SavingOverAFolderIsRefusedAndTheFolderStays) {
    ASSERT_EQ(mkdir("RIGDX.DIR", 0755), 0);
    EXPECT_EQ(conditionOf([&] { files.writeFile("RIGDX.DIR", bytesOf("x")); }),
              Condition::badFileMode);
    EXPECT_TRUE(std::filesystem::is_directory("RIGDX.DIR"));
}

// A child saves; the parent kills it with SIGKILL and finds either the old or the new file.
class KilledSaveTest : public PosixFilesTest {
  protected:
    // The two texts differ in letter and in length, so a cut or mixed file equals neither.
    const std::string oldText = std::string(150'000, 'o');
    const std::string newText = std::string(170'000, 'N');

    // Runs `save` in a child that reports on `report` where it is; kills it after `reports`.
    static void killChildAfter(int reports, const std::function<void(int report)>& save) {
        std::array<int, 2> channel{};
        ASSERT_EQ(pipe(channel.data()), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            save(channel[1]);
            // _exit ends the child without running destructors or returning into the test runner,
            // which belongs to the parent.
            _exit(0);
        }
        // Without this close the parent would hold a write end itself, and a child that died early
        // would leave the read below waiting forever instead of returning 0.
        close(channel[1]);
        char c = 0;
        for (int i = 0; i < reports; ++i) ASSERT_EQ(read(channel[0], &c, 1), 1);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False when the child ended by itself, for example through _exit(2), so a save that was
        // not interrupted cannot pass for a killed one.
        EXPECT_TRUE(WIFSIGNALED(status));
        close(channel[0]);
    }
};

TEST_F(KilledSaveTest, KilledAtEachStepLeavesTheOldFileOrTheNewOneWhole) {
    const struct {
        FileStep step;
        int callsBefore;  // the step is reached this many times before the kill
        bool newExpected;
    } cases[] = {
        {FileStep::createTemp, 0, false}, {FileStep::write, 1, false},
        {FileStep::syncFile, 0, false},   {FileStep::rename, 0, false},
        {FileStep::syncFolder, 0, true},
    };
    for (const auto& c : cases) {
        TempFolder::put("RIGDX.DIR", oldText);
        killChildAfter(1, [&](int report) {
            int calls = 0;
            PosixFiles stopping([&](FileStep at) {
                // The step is compared first, so calls counts this step only. For the write case
                // with callsBefore 1, the first call sees 0 and goes on, and the second sees 1 and
                // stops with one chunk already written.
                if (at == c.step && calls++ == c.callsBefore) {
                    if (write(report, "!", 1) != 1) _exit(2);
                    // pause() returns after a handled signal, hence the loop; SIGKILL cannot be
                    // handled and ends it.
                    for (;;) pause();  // killed here
                }
                return 0;
            });
            stopping.writeFile("RIGDX.DIR", bytesOf(newText));
        });
        // The function runs before its step is carried out: stopped at rename the old text is
        // still in place, and stopped at syncFolder the new one is. The names are not compared,
        // since no handler can clean up after SIGKILL.
        EXPECT_EQ(TempFolder::get("RIGDX.DIR"), c.newExpected ? newText : oldText)
            << static_cast<int>(c.step);
    }
}

TEST_F(KilledSaveTest, KilledWhileSavingOverAndOverLeavesOneWholeVersion) {
    TempFolder::put("RIGDX.DIR", oldText);
    // Five reports mean five completed saves; the kill then lands at an arbitrary point of a later
    // one.
    killChildAfter(5, [&](int report) {
        PosixFiles saving;
        for (bool odd = false;; odd = !odd) {
            saving.writeFile("RIGDX.DIR", bytesOf(odd ? oldText : newText));
            if (write(report, "!", 1) != 1) _exit(2);
        }
    });
    const std::string left = TempFolder::get("RIGDX.DIR");
    // Only the size is printed, as the texts run to 150,000 characters and more.
    EXPECT_TRUE(left == oldText || left == newText) << left.size();
}

// The program's ending signals arrive in the middle of a save: the handlers the terminal guard
// installs remove the temporary file before the signal ends the process.
TEST_F(KilledSaveTest, ASignalInTheMiddleOfASaveLeavesNoTemporaryFile) {
    // At these steps the temporary file exists and the rename has not happened, so the old text
    // must survive in all 27 combinations.
    const FileStep steps[] = {FileStep::write, FileStep::syncFile, FileStep::rename};
    const int signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,
                           SIGALRM, SIGXFSZ, SIGSEGV, SIGABRT};
    for (const FileStep step : steps) {
        for (const int number : signals) {
            SCOPED_TRACE(testing::Message()
                         << "step " << static_cast<int>(step) << " signal " << number);
            TempFolder::put("RIGDX.DIR", oldText);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // SIGQUIT, SIGSEGV, SIGABRT and SIGXFSZ dump core by default, and a core file in
                // the working directory would spoil the comparison of names.
                const rlimit noCore{0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                // A terminal for the guard: a pseudo-terminal as standard input and output.
                const int master = posix_openpt(O_RDWR | O_NOCTTY);
                // The other side of the pseudo-terminal can be opened only after grantpt and
                // unlockpt. Exit status 3 marks a failed set-up.
                if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(3);
                const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
                if (slave < 0 || dup2(slave, 0) < 0 || dup2(slave, 1) < 0) _exit(3);
                setenv("TERM", "xterm", 1);
                // Must exist before the save starts, since its handlers are what removes the
                // temporary file.
                platform::TerminalGuard guard;
                PosixFiles stopped([&](FileStep at) {
                    // If the signal does not end the process, raise returns, the save completes
                    // and the child exits with 4, which the parent reports.
                    if (at == step) raise(number);
                    return 0;
                });
                stopped.writeFile("RIGDX.DIR", bytesOf(newText));
                _exit(4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            // The process must die of the very signal it received, so that whoever waits for it
            // sees the true cause; a handler that simply exited would fail here.
            EXPECT_EQ(WTERMSIG(status), number);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"RIGDX.DIR"});
            EXPECT_EQ(TempFolder::get("RIGDX.DIR"), oldText);
        }
    }
}

// Gives the number of a process that has ended.
pid_t finishedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its number still counts as an
    // existing process.
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(PosixFilesTest, LeftoversOfKilledSavesGoAtStartUpAndNothingElse) {
    const std::string dead = std::to_string(finishedProcess());
    // The parent of the test process serves as a running process other than our own.
    const std::string running = std::to_string(getppid());
    // The pattern is a dot, the saved name, a dot, the saver's process number, a dash, a number
    // and .tmp; for process 4321 that gives .RIGDX.DIR.4321-0.tmp.
    const std::vector<std::string> stale = {".RIGDX.DIR." + dead + "-0.tmp",
                                            ".RIGDX.PIF." + dead + "-12.tmp"};
    // Near misses, most of them wrong in a single respect, so that a looser match would delete one
    // of them and show up below.
    const std::vector<std::string> kept = {
        ".RIGDX.DIR." + running + "-0.tmp",                   // its saver still runs
        ".RIGDX.DIR." + std::to_string(getpid()) + "-0.tmp",  // ours
        ".OTHER.DIR." + dead + "-0.tmp",                      // not a file we save
        "RIGDX.DIR." + dead + "-0.tmp",                       // not our pattern
        ".RIGDX.DIR." + dead + "-0.tmp.bak",
        ".RIGDX.DIR." + dead + ".tmp",
        ".RIGDX.DIR.-0.tmp",
        ".RIGDX.DIR.12a-0.tmp",
        ".RIGDX.DIR." + dead + "-0-1.tmp",
        "RIGDX.DIR"};
    for (const auto& names : {stale, kept})
        for (const std::string& name : names) TempFolder::put(name, "x");
    // Only leftovers of the names listed here are candidates, which is why the one for OTHER.DIR
    // stays although its process is gone.
    PosixFiles::removeLeftoverSaves({"RIGDX.DIR", "RIGDX.PIF"});
    std::vector<std::string> left = kept;
    // The comparison is by position, and kept is written in order of its reasons, not of its
    // names.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(folder.names(), left);
}

}  // namespace
