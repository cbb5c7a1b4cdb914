// The rigdx-sim program end to end: started in a temporary folder, reached through its COMn
// symlink with a raw termios port as the controller opens it, driven from its standard input.
// Waits are for bytes or log lines to arrive, with a generous limit only against a hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "civ/civ.h"
#include "serial/serial.h"
#include "tests/support/hex.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test_support::hex;
using test_support::unhex;
using Clock = std::chrono::steady_clock;

// Each wait takes its own deadline from this, so a test with several waits can run for a multiple
// of it before it fails. A passing wait returns as soon as its bytes or line arrive.
constexpr auto hangLimit = std::chrono::seconds(10);

// Clamped at 0 because poll() takes a negative timeout as "wait without end". The cast drops
// fractions: with 0.9 ms left the result is 0, and poll() then just looks at what is already
// there.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A serial port opened on the COMn name as the controller opens it.
class Port {
  public:
    // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK keeps
    // open() and read() from blocking, so that poll() does the waiting. A failed open leaves fd_
    // at -1, which open() reports. The input flush drops bytes that came before this Port and
    // would otherwise be read as the start of its first answer.
    explicit Port(const fs::path& name, int baud = civ::firstRig.baud) {
        fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        serial::setRawLine(fd_, baud);
        ::tcflush(fd_, TCIFLUSH);
    }
    ~Port() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it a second time, perhaps after
    // the number had been given to another file.
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // A short write counts as a failure and is not retried. The ASSERT leaves this function alone:
    // the test is marked as failed, but a caller such as ask() still goes on to its read.
    void send(const std::string& hexText) {
        const Bytes bytes = unhex(hexText);
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The next `count` bytes that arrive (fewer only when the hang limit passes).
    std::string read(std::size_t count) {
        Bytes got;
        // One deadline covers the whole answer, not each piece of it. On a time-out, an error or a
        // hang-up the bytes so far are returned, so the failed comparison shows how far the answer
        // got.
        const auto deadline = Clock::now() + hangLimit;
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0) break;
            unsigned char buffer[64];
            // Asks for no more than is still missing. Surplus bytes stay queued in the line and
            // come first in the next read, which is how later checks notice an answer that should
            // not have been sent.
            const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return hex(got);
    }
    // answerBytes counts all that comes back, the bus echo included: a 6-byte question with a
    // 10-byte answer needs 16 with the echo on and 10 with --no-echo.
    std::string ask(const std::string& question, std::size_t answerBytes) {
        send(question);
        return read(answerBytes);
    }

  private:
    int fd_ = -1;
};

// The simulator as a child process, its standard input and output on pipes.
class SimProgram {
  public:
    // The child gets in[0] and out[1] as its standard input and output; the test keeps in[1] to
    // write and out[0] to read. Each side closes the ends it does not use, since end of file is
    // seen on a pipe once the last write end is closed: closeInput() and the end of output in
    // exitStatus() both depend on it. If the program cannot be started the child leaves by _exit
    // with 127, without running the test program's own exit handlers.
    explicit SimProgram(const fs::path& folder, std::vector<std::string> options = {}) {
        std::vector<std::string> args = {RIGDX_SIM_PROGRAM, "--folder", folder.string()};
        args.insert(args.end(), options.begin(), options.end());
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            // execv() wants an array of char pointers ended by a null. The pointers lead into the
            // strings of args, so args must not change once they are taken.
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~SimProgram() {
        // A test that stops early leaves the program running, so it is killed and reaped here. The
        // guard matters: after exitStatus() has reaped the child pid_ is -1, and kill() with -1
        // would signal every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeInput();
        if (output_ >= 0) ::close(output_);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // Reads the log until a line containing `text`; returns that line, or "" at the limit.
    std::string waitForLine(const std::string& text) {
        const auto deadline = Clock::now() + hangLimit;
        for (;;) {
            // Lines already buffered are taken before anything is read from the pipe. Each line
            // passed goes into log, the match included, and is not looked at again by a later
            // wait, so waits must follow the order of the log; for a line already passed, search
            // log instead. With "a\nb\nc" buffered, a wait for "b" returns "b", adds both lines to
            // log and leaves the unfinished "c".
            for (std::size_t end; (end = buffered_.find('\n')) != std::string::npos;) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                log += line + "\n";
                if (line.find(text) != std::string::npos) return line;
            }
            pollfd p{output_, POLLIN, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0) return "";
            char buffer[512];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            // Zero means the program has closed its output, normally by ending, so no further line
            // can come and there is no point in waiting for the limit.
            if (n <= 0) return "";
            buffered_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The text stops before the port number, so it fits any --port. What the program printed
    // before this line is in log afterwards, which lets tests search the start-up messages
    // straight away.
    bool ready() { return !waitForLine(" ready COM").empty(); }
    // Waiting for the reply keeps the test in step with the program: the next frame is not sent
    // before the panel line has been dealt with, and the lines up to the reply are in log for a
    // search.
    void panel(const std::string& line) {
        type(line + "\n");
        ASSERT_FALSE(waitForLine("panel " + line + ":").empty()) << line;
    }
    // Bytes on standard input as they are, all of them.
    void type(const std::string& text) {
        // write() may take fewer bytes than it is given, so the rest is offered again until all of
        // the text is in the pipe.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    // Setting -1 makes a second call harmless, such as the destructor's after a test has closed
    // the input itself.
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    // Waits for the program to end; its exit status, or -1 at the limit or for a signal.
    int exitStatus() {
        const auto deadline = Clock::now() + hangLimit;
        while (Clock::now() < deadline) {
            int status = 0;
            // WNOHANG returns at once while the child still runs, so the loop can keep to its
            // limit. Once the child is reaped its number may be given to another process, hence
            // pid_ is cleared for the destructor.
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Nothing to poll on for a child's end but its output closing.
            pollfd p{output_, POLLIN, 0};
            // Waits up to 50 ms for output, which also paces the loop. Reading keeps the program
            // from blocking on a full pipe as it ends; these bytes are thrown away and do not
            // reach log, so wait for any last lines before calling exitStatus(). End of file means
            // the output is closed, and the blocking waitpid then collects the status.
            if (::poll(&p, 1, 50) > 0) {
                char buffer[512];
                if (::read(output_, buffer, sizeof buffer) <= 0) {
                    ::waitpid(pid_, &status, 0);
                    pid_ = -1;
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
            }
        }
        return -1;
    }
    // Must come before a successful exitStatus(), which sets pid_ to -1.
    void signal(int number) { ::kill(pid_, number); }

    std::string log;  // every line read so far

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    // Bytes read from the pipe but not yet split into lines; it may end in the middle of one,
    // which waits here for its newline.
    std::string buffered_;
};

// lstat() looks at the name itself. A check that follows the link would report a symlink as gone
// once its terminal had vanished, even with the name still in the folder.
bool nameExists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(SimProgram, AnswersThroughTheSymlinkWithEchoAt1200Baud) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path());
    ASSERT_TRUE(sim.ready()) << sim.log;
    ASSERT_TRUE(fs::is_symlink(folder.path() / "COM1"));
    // rfind with position 0 can match at the very start alone, so this is a test for the prefix.
    EXPECT_EQ(fs::read_symlink(folder.path() / "COM1").string().rfind("/dev/pts/", 0), 0u);
    Port port(folder.path() / "COM1");
    ASSERT_TRUE(port.open());
    // The first 6 bytes are the echo and the other 10 the answer, with the two addresses swapped.
    // The frequency comes lowest byte first, two decimal digits to a byte: 00 00 25 14 reads
    // backwards as 14 25 00 00, or 14250000 Hz.
    EXPECT_EQ(port.ask("FE FE 04 02 03 FD", 16), "FE FE 04 02 03 FD FE FE 02 04 03 00 00 25 14 FD");
    EXPECT_NE(sim.waitForLine("rx FE FE 04 02 03 FD  read frequency"), "");
    EXPECT_NE(sim.waitForLine("tx FE FE 02 04 03 00 00 25 14 FD  frequency 14250.000 kHz"), "");
}

TEST(SimProgram, AnswersAsTheRigItIsToldToBeAndOnlyAtItsSpeed) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--rig", "IC-9700", "--frequency", "1296000.00"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    EXPECT_NE(sim.log.find("as IC-9700 at A2h, 19200 baud"), std::string::npos) << sim.log;
    {
        // At 1200 baud the rig hears noise: only the bus echo comes back.
        Port slow(folder.path() / "COM1");
        EXPECT_EQ(slow.ask("FE FE A2 E0 03 FD", 6), "FE FE A2 E0 03 FD");
        EXPECT_NE(sim.waitForLine("not understood at 19200"), "");
    }
    Port port(folder.path() / "COM1", 19200);
    // This rig sends five frequency bytes, so the answer has 11 bytes, and 17 with the echo: 00 00
    // 00 96 12 is 1296000000 Hz.
    EXPECT_EQ(port.ask("FE FE A2 E0 03 FD", 17),
              "FE FE A2 E0 03 FD FE FE E0 A2 03 00 00 00 96 12 FD");
    EXPECT_EQ(port.ask("FE FE A2 E0 04 FD", 14), "FE FE A2 E0 04 FD FE FE E0 A2 04 01 01 FD");
    // Address 00 speaks to whatever rig is on the bus; the answer carries the rig's own address,
    // A2, both as sender and as data.
    EXPECT_EQ(port.ask("FE FE 00 E0 19 00 FD", 15), "FE FE 00 E0 19 00 FD FE FE E0 A2 19 00 A2 FD");
    EXPECT_NE(sim.waitForLine("frequency 1296000.000 kHz"), "");
}

TEST(SimProgram, RefusesAFrequencyOutsideTheRigsCoverageAndAnUnknownRig) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    {
        SimProgram sim(folder.path(), {"--rig", "IC-9700", "--frequency", "14250"});
        EXPECT_EQ(sim.exitStatus(), 2);
    }
    SimProgram sim(folder.path(), {"--rig", "IC-9999"});
    EXPECT_EQ(sim.exitStatus(), 2);
}

TEST(SimProgram, SetsFrequencyAndModeAndSurvivesTheControllerReopening) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-baud-pacing", "--no-echo"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    struct Step {
        const char* question;
        const char* answer;
    };
    // The steps build on each other: the frequency and mode set by the first two are read back by
    // the next two, and mode 09 is refused with FA. The last sends two frames in one write,
    // choosing the other VFO and reading its frequency, 7040000 Hz, so its two answers arrive end
    // to end.
    const Step steps[] = {
        {"FE FE 04 02 05 10 50 04 07 FD", "FE FE 02 04 FB FD"},
        {"FE FE 04 02 06 03 FD", "FE FE 02 04 FB FD"},
        {"FE FE 04 02 03 FD", "FE FE 02 04 03 10 50 04 07 FD"},
        {"FE FE 04 02 04 FD", "FE FE 02 04 04 03 FD"},
        {"FE FE 04 02 06 09 FD", "FE FE 02 04 FA FD"},
        {"FE FE 04 02 07 01 FD FE FE 04 02 03 FD",
         "FE FE 02 04 FB FD FE FE 02 04 03 00 00 04 07 FD"},
    };
    const fs::path target = fs::read_symlink(folder.path() / "COM1");
    for (const Step& s : steps) {
        // A fresh open for every question, as the controller does at each status poll.
        Port port(folder.path() / "COM1");
        ASSERT_TRUE(port.open());
        const std::string expected = s.answer;
        // The expected text has two digits and a space for each byte but no space after the last,
        // so (length + 1) / 3 is the byte count: 17 characters make 6 bytes.
        EXPECT_EQ(port.ask(s.question, (expected.size() + 1) / 3), expected) << s.question;
    }
    // The same line all along: closing the port never hung it up.
    EXPECT_EQ(fs::read_symlink(folder.path() / "COM1"), target);
    // The status line is here to bring log up to date. Without it log would end at the ready line,
    // and the search below would find no hang-up even if one had been reported.
    sim.panel("status");
    EXPECT_EQ(sim.log.find("hung up"), std::string::npos) << sim.log;
}

TEST(SimProgram, OptionsShapeTheAnswers) {
    struct Case {
        std::vector<std::string> options;
        const char* port;
        const char* question;
        const char* answer;
    };
    // In the first row 7045010 is taken as hertz, giving 10 50 04 07. With --no-ack the set frame
    // brings nothing back, so the answer to the read comes first. The --port row leaves the echo
    // on, so its question heads the expected bytes. Each row needs at least two options, because
    // options[1] labels a failure.
    const Case cases[] = {
        {{"--no-echo", "--frequency", "7045010", "--mode", "cw"},
         "COM1",
         "FE FE 04 02 03 FD FE FE 04 02 04 FD",
         "FE FE 02 04 03 10 50 04 07 FD FE FE 02 04 04 03 FD"},
        {{"--no-echo", "--no-ack"},
         "COM1",
         "FE FE 04 02 05 00 00 10 21 FD FE FE 04 02 03 FD",
         "FE FE 02 04 03 00 00 10 21 FD"},
        {{"--no-echo", "--cut-short"}, "COM1", "FE FE 04 02 03 FD", "FE FE 02 04 03 00 00"},
        {{"--no-echo", "--corrupt"}, "COM1", "FE FE 04 02 03 FD", "FE A4 02 04 03 00 00 25 14 FD"},
        {{"--port", "2", "--delay", "0"},
         "COM2",
         "FE FE 04 02 04 FD",
         "FE FE 04 02 04 FD FE FE 02 04 04 01 FD"},
    };
    for (const Case& c : cases) {
        const test_support::ScratchFolder folder("rigdx-sim-test");
        std::vector<std::string> options = c.options;
        options.push_back("--no-baud-pacing");
        SimProgram sim(folder.path(), options);
        ASSERT_TRUE(sim.ready()) << sim.log;
        Port port(folder.path() / c.port);
        ASSERT_TRUE(port.open()) << c.port;
        const std::string expected = c.answer;
        EXPECT_EQ(port.ask(c.question, (expected.size() + 1) / 3), expected) << c.options[1];
    }
}

// Silence and the echo are told apart by what comes first after the rig is made to talk again.
TEST(SimProgram, SilentSendsNothingAndNoEchoOnlyTheAnswer) {
    struct Case {
        std::vector<std::string> options;
        const char* heard;
    };
    const Case cases[] = {
        {{"--silent", "--no-echo"}, "FE FE 02 04 04 01 FD"},
        // The echo comes from the bus, so a silent rig's questions still come back.
        {{"--silent"}, "FE FE 04 02 03 FD FE FE 04 02 04 FD FE FE 02 04 04 01 FD"},
    };
    for (const Case& c : cases) {
        const test_support::ScratchFolder folder("rigdx-sim-test");
        std::vector<std::string> options = c.options;
        options.push_back("--no-baud-pacing");
        SimProgram sim(folder.path(), options);
        ASSERT_TRUE(sim.ready()) << sim.log;
        Port port(folder.path() / "COM1");
        port.send("FE FE 04 02 03 FD");
        // The rig must have taken this question while still silent. Without the wait, "silent off"
        // could overtake it on the other pipe and the question would be answered after all.
        ASSERT_NE(sim.waitForLine("rx FE FE 04 02 03 FD"), "");
        sim.panel("silent off");
        const std::string expected = c.heard;
        // The first question's bytes were left unread, so an answer to it would stand ahead of
        // this one. With the echo on, 6 + 6 bytes of echo and 7 of answer make 19.
        EXPECT_EQ(port.ask("FE FE 04 02 04 FD", (expected.size() + 1) / 3), expected);
    }
}

TEST(SimProgram, FrontPanelChangesTheAnswersAndAnnouncesThem) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-echo", "--transceive", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    Port port(folder.path() / "COM1");
    sim.panel("dial 14255.00");
    EXPECT_EQ(port.read(10), "FE FE 00 04 00 00 50 25 14 FD");
    sim.panel("mode RTTY");
    EXPECT_EQ(port.read(7), "FE FE 00 04 01 04 FD");
    EXPECT_EQ(port.ask("FE FE 04 02 03 FD FE FE 04 02 04 FD", 17),
              "FE FE 02 04 03 00 50 25 14 FD FE FE 02 04 04 04 FD");
    sim.panel("vfo B");
    // A change of VFO announces both frequency and mode, 10 + 7 bytes, addressed to 00 like the
    // other broadcasts.
    EXPECT_EQ(port.read(17), "FE FE 00 04 00 00 00 04 07 FD FE FE 00 04 01 00 FD");
    sim.panel("transceive off");
    sim.panel("dial 7100000");
    // The dial was turned after "transceive off". Had that been announced, its frame to address 00
    // would be queued here and be read in place of this answer.
    EXPECT_EQ(port.ask("FE FE 04 02 03 FD", 10), "FE FE 02 04 03 00 00 10 07 FD");
    sim.panel("status");
    EXPECT_NE(sim.log.find("VFO A 14255.000 kHz RTTY, VFO B 7100.000 kHz LSB, VFO B"),
              std::string::npos)
        << sim.log;
    sim.panel("dial 31000");
    EXPECT_NE(sim.log.find("dial: outside 100 kHz to 29999.990 kHz"), std::string::npos);
}

// Without --rig the rig is the IC-735 row of the profiles, coverage included: the panel's dial
// and a frame refuse 50 kHz and 30 MHz, and take 100 kHz and 29999.99 kHz.
TEST(SimProgram, TheDefaultRigIsTheIc735RowCoverageIncluded) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-echo", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    Port port(folder.path() / "COM1");
    sim.panel("dial 50");
    EXPECT_NE(sim.log.find("dial: outside 100 kHz to 29999.990 kHz"), std::string::npos) << sim.log;
    // 00 00 00 30 is 30000000 Hz and is refused with FA. The frequency read back is still 14250
    // kHz, so neither this frame nor the "dial 50" before it changed anything.
    EXPECT_EQ(port.ask("FE FE 04 02 05 00 00 00 30 FD FE FE 04 02 03 FD", 16),
              "FE FE 02 04 FA FD FE FE 02 04 03 00 00 25 14 FD");
    EXPECT_EQ(port.ask("FE FE 04 02 05 00 00 10 00 FD FE FE 04 02 03 FD", 16),
              "FE FE 02 04 FB FD FE FE 02 04 03 00 00 10 00 FD");
    // The upper edge: 90 99 99 29 is 29999990 Hz, 10 Hz below the 30 MHz refused above.
    EXPECT_EQ(port.ask("FE FE 04 02 05 90 99 99 29 FD FE FE 04 02 03 FD", 16),
              "FE FE 02 04 FB FD FE FE 02 04 03 90 99 99 29 FD");
}

// Transmit on and off each leave a log line, the second with how long the rig was keyed, from
// CI-V and from the front panel's transmit key alike.
TEST(SimProgram, TheLogRecordsTransmitOnAndOffWithTheTimeKeyed) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--rig", "IC-7300", "--no-echo", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    Port port(folder.path() / "COM1", 19200);
    EXPECT_EQ(port.ask("FE FE 94 E0 1C 00 01 FD", 6), "FE FE E0 94 FB FD");
    const std::string on = sim.waitForLine(" transmit on");
    ASSERT_NE(on, "") << sim.log;
    EXPECT_EQ(port.ask("FE FE 94 E0 1C 00 00 FD", 6), "FE FE E0 94 FB FD");
    const std::string off = sim.waitForLine(" transmit off, keyed ");
    ASSERT_NE(off, "") << sim.log;
    // "12:34:56.789 transmit off, keyed 0.012 s"
    EXPECT_EQ(off.substr(off.size() - 2), " s");
    // Starting after "keyed ", which is 6 characters long, the first character that is neither a
    // digit nor a point must be the space of the closing " s". In "keyed 0.012 s" nothing but the
    // number stands between.
    EXPECT_EQ(off.find_first_not_of("0123456789.", off.find("keyed ") + 6), off.size() - 2);
    // A second "off" changes nothing, so it logs nothing.
    EXPECT_EQ(port.ask("FE FE 94 E0 1C 00 00 FD", 6), "FE FE E0 94 FB FD");
    sim.panel("ptt on");
    // panel() has read up to its own reply and no further, so this line has to come after that
    // reply in the log.
    EXPECT_NE(sim.waitForLine(" transmit on"), "");
    sim.panel("ptt off");
    EXPECT_NE(sim.waitForLine(" transmit off, keyed "), "");
    // Brings log up to date before the count, so that a late line for the repeated "off" would be
    // included. Two are expected, one from CI-V and one from the panel.
    sim.panel("status");
    std::size_t offs = 0;
    for (std::size_t at = 0; (at = sim.log.find(" transmit off, keyed ", at)) != std::string::npos;
         ++at)
        ++offs;
    EXPECT_EQ(offs, 2u) << sim.log;
}

// A front-panel line past 4 KiB is refused once as a whole, and what follows it is read on.
TEST(SimProgram, AnOverlongPanelLineIsRefusedWholeAndTheNextLinesAreRead) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-echo", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    // Sent with type(), since panel() would wait for a reply that a refused line does not get. The
    // line has 6011 characters and begins with a dial command that would be valid if cut after
    // 7100; the 14250.000 kHz checked below shows that it was not carried out.
    sim.type("dial 7100 " + std::string(6000, '1') + "\nmode CW\n");
    EXPECT_NE(sim.waitForLine("panel mode CW:"), "");
    EXPECT_NE(sim.log.find("not understood; skipped to its end"), std::string::npos) << sim.log;
    sim.panel("status");
    EXPECT_NE(sim.log.find("VFO A 14250.000 kHz CW"), std::string::npos) << sim.log;
    // Nothing of the long line was taken as an action of its own.
    EXPECT_EQ(sim.log.find("panel 1"), std::string::npos) << sim.log;
    EXPECT_EQ(sim.log.find("panel dial"), std::string::npos) << sim.log;
}

TEST(SimProgram, BreakHangsUpTheLineAndTheNameLeadsToAFreshOne) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-echo", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    const fs::path first = fs::read_symlink(folder.path() / "COM1");
    // Opened before the break so that it holds the old line; a later open would follow the symlink
    // to the new one. POLLHUP is reported by poll() without being asked for.
    Port old(folder.path() / "COM1");
    sim.panel("break");
    pollfd p{old.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, msLeft(Clock::now() + hangLimit)), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_NE(fs::read_symlink(folder.path() / "COM1"), first);
    Port fresh(folder.path() / "COM1");
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(fresh.ask("FE FE 04 02 04 FD", 7), "FE FE 02 04 04 01 FD");
}

TEST(SimProgram, RemovesItsSymlinkOnEveryWayOut) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int signal;         // 0: the way out is on standard input
        const char* input;  // nullptr: close standard input
    };
    // The signal rows have "" as input, not nullptr, because nullptr would close standard input as
    // well and leave it unclear which of the two ended the program.
    const Case cases[] = {
        {"SIGTERM", {}, SIGTERM, ""},
        {"SIGINT", {}, SIGINT, ""},
        {"quit", {}, 0, "quit"},
        {"end of input", {"--exit-on-eof"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        const test_support::ScratchFolder folder("rigdx-sim-test");
        SimProgram sim(folder.path(), c.options);
        ASSERT_TRUE(sim.ready()) << c.what;
        // Bytes the controller left unread must not hold up the end.
        Port port(folder.path() / "COM1");
        port.send("FE FE 04 02 03 FD");
        ASSERT_NE(sim.waitForLine("rx FE FE 04 02 03 FD"), "");
        if (c.signal) sim.signal(c.signal);
        if (!c.signal && c.input) sim.panel(c.input);
        if (!c.input) sim.closeInput();
        // exitStatus() gives -1 for a program killed by a signal, so 0 in the signal rows means
        // that it caught the signal and ended by itself.
        EXPECT_EQ(sim.exitStatus(), 0) << c.what;
        EXPECT_FALSE(nameExists(folder.path() / "COM1")) << c.what;
    }
}

TEST(SimProgram, EndOfInputAloneDoesNotEndIt) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--no-echo", "--no-baud-pacing"});
    ASSERT_TRUE(sim.ready());
    sim.closeInput();
    Port port(folder.path() / "COM1");
    EXPECT_EQ(port.ask("FE FE 04 02 04 FD", 7), "FE FE 02 04 04 01 FD");
    // Standard input is closed, so "quit" can no longer be sent and a signal has to end it.
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
}

TEST(SimProgram, ReplacesAnOldSymlinkButNeverAFile) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    {
        // The target does not exist, so this is a dangling link, like one left behind by a run
        // whose terminal is gone.
        fs::create_symlink("/dev/null-gone", folder.path() / "COM1");
        SimProgram sim(folder.path());
        ASSERT_TRUE(sim.ready());
        EXPECT_EQ(fs::read_symlink(folder.path() / "COM1").string().rfind("/dev/pts/", 0), 0u);
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.exitStatus(), 0);
    }
    {
        // The program above must have removed its symlink by now, or this would write through the
        // link and not create a plain file. The unnamed stream closes at the end of the statement,
        // so the text is in the file before the next program starts.
        std::ofstream(folder.path() / "COM1") << "keep me";
        SimProgram sim(folder.path());
        EXPECT_EQ(sim.exitStatus(), 1);
        std::ifstream in(folder.path() / "COM1");
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "keep me");
        EXPECT_FALSE(fs::is_symlink(folder.path() / "COM1"));
    }
    SimProgram wrong(folder.path(), {"--port", "0"});
    EXPECT_EQ(wrong.exitStatus(), 2);
}

}  // namespace

namespace {

TEST(SimProgram, ARigWhoseRateIsAutoHearsEverySpeedItFollows) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--rig", "IC-7300"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    EXPECT_NE(sim.log.find("following the controller at 4800 9600 19200 38400 57600 115200"),
              std::string::npos)
        << sim.log;
    // One running program hears all three, each on a fresh open, with the rate going down and up
    // again between them. 1200 is not in its list, so below just the 6 echoed bytes are asked for.
    for (const int baud : {115200, 4800, 38400}) {
        Port port(folder.path() / "COM1", baud);
        EXPECT_EQ(port.ask("FE FE 94 E0 03 FD", 17),
                  "FE FE 94 E0 03 FD FE FE E0 94 03 00 00 25 14 00 FD")
            << baud;
    }
    Port slow(folder.path() / "COM1", 1200);
    EXPECT_EQ(slow.ask("FE FE 94 E0 03 FD", 6), "FE FE 94 E0 03 FD");
    EXPECT_NE(sim.waitForLine("rx 6 bytes at 1200 baud, not understood at 19200"), "");
}

TEST(SimProgram, ASpeedGivenIsTheOnlyOneHeard) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--rig", "IC-7300", "--speed", "19200"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    // 115200 is a speed this rig follows when none is given; with --speed 19200 it is noise, and
    // the echo alone returns.
    Port port(folder.path() / "COM1", 115200);
    EXPECT_EQ(port.ask("FE FE 94 E0 03 FD", 6), "FE FE 94 E0 03 FD");
    EXPECT_NE(sim.waitForLine("not understood at 19200"), "");
}

TEST(SimProgram, ACollisionGivesTheJammerAndLosesTheQuestion) {
    const test_support::ScratchFolder folder("rigdx-sim-test");
    SimProgram sim(folder.path(), {"--transceive"});
    ASSERT_TRUE(sim.ready()) << sim.log;
    Port port(folder.path() / "COM1");
    ASSERT_TRUE(port.open());
    sim.type("collide\n");
    ASSERT_NE(sim.waitForLine("panel collide:"), "");
    // No echo and no answer: the jammer in their place; the question asked again is answered.
    EXPECT_EQ(port.ask("FE FE 04 02 03 FD", 3), "FC FC FC");
    EXPECT_NE(sim.waitForLine("collision with a broadcast"), "");
    // This also shows that the collision struck once and left nothing behind: any byte after the
    // three of the jammer would appear here ahead of the echo.
    EXPECT_EQ(port.ask("FE FE 04 02 03 FD", 16), "FE FE 04 02 03 FD FE FE 02 04 03 00 00 25 14 FD");
}

}  // namespace
