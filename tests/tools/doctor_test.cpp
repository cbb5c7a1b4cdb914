// The port doctor against real file-system cases (links, a dangling link, a loop, a regular
// file) and pseudo-terminals whose far end the test plays: a rig that answers, an interface
// that only echoes, silence and garbage. Access rules are checked as a pure function.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "doctor/port_doctor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using doctor::AccessVerdict;
using doctor::Finding;
using doctor::ReplyKind;
using Bytes = std::vector<std::uint8_t>;

// Lays out a made-up station in a scratch folder, runs the port doctor on it and compares its
// findings, their wording included. The fixture points the doctor at that folder, where COM names
// are links to pseudo-terminals, files or nothing. A FarEnd thread plays what answers the probe,
// and a SlaveHolder child or a made-up proc folder plays a program that holds the port. Reply
// reading, access advice and frequency decoding are checked from tables without a device. This
// question is both what FarEnd waits for and what the echo cases send back, so it must match what
// the doctor asks byte for byte.
const Bytes question = {0xFE, 0xFE, 0x04, 0x02, 0x03, 0xFD};

Bytes joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A pseudo-terminal; the test holds the master and plays the far end of the line.
class Pty : public test_support::PtyPair {
  public:
    const std::string& slave() const { return slavePath(); }
};

// Waits for the question on the master side, then writes `answer` (nothing when empty).
class FarEnd {
  public:
    // The thread starts with the object and gets its own copies of the descriptor and the answer.
    // The descriptor must stay open until the thread is joined, so a FarEnd is declared after its
    // Pty and thus destroyed before it.
    FarEnd(int master, Bytes answer)
        : thread_([this, master, answer] {
              Bytes heard;
              // The question may arrive in pieces, so bytes are gathered until six are there.
              // Silence ends the wait after 500 polls of 10 ms, about 5 s, so a doctor that never
              // asks fails the test instead of hanging it.
              for (int waits = 0; waits < 500 && heard.size() < question.size(); ++waits) {
                  pollfd wait{master, POLLIN, 0};
                  if (::poll(&wait, 1, 10) <= 0) continue;
                  std::uint8_t chunk[64];
                  const ssize_t n = ::read(master, chunk, sizeof chunk);
                  if (n > 0) heard.insert(heard.end(), chunk, chunk + n);
              }
              // The comparison is exact: a byte too many, too few or different makes it false. The
              // answer goes out in any case, also after a wait that ran out.
              heardQuestion_ = heard == question;
              if (!answer.empty()) {
                  [[maybe_unused]] const ssize_t n = ::write(master, answer.data(), answer.size());
              }
          }) {}
    ~FarEnd() { join(); }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;
    void join() {
        // A thread can be joined once, and both heardQuestion and the destructor come here, so the
        // second call must do nothing.
        if (thread_.joinable()) thread_.join();
    }
    bool heardQuestion() {
        // Joining first makes the flag final; read earlier it could still hold its starting value.
        join();
        return heardQuestion_;
    }

  private:
    std::atomic<bool> heardQuestion_{false};
    // Declared last, since members are built in declaration order: the flag must exist before the
    // thread that sets it runs.
    std::thread thread_;
};

class DoctorTest : public ::testing::Test {
  protected:
    test_support::ScratchFolder scratch{"rigdx-doctor"};
    // A reference into scratch, which must therefore be declared, and so built, before it.
    const fs::path& folder = scratch.path();
    doctor::Places places;
    doctor::Identity user;

    // The by-id and device folders start out empty, so adapters plugged into the test machine do
    // not show up in the findings. The own process id keeps the test, which holds the master
    // itself, from being reported as a holder.
    void SetUp() override {
        fs::create_directory(folder / "by-id");
        fs::create_directory(folder / "dev");
        places.stationFolder = folder.string();
        places.byIdFolder = (folder / "by-id").string();
        places.deviceFolder = (folder / "dev").string();
        places.ownPid = ::getpid();
        user = doctor::currentIdentity();
    }

    void link(const std::string& target, const std::string& name) {
        fs::create_symlink(target, folder / name);
    }
    void writeFile(const std::string& name, const std::string& text) { scratch.put(name, text); }
    std::string readFile(const std::string& name) { return scratch.get(name); }
    std::vector<Finding> examine(int port = 1) { return doctor::examinePort(port, places, user); }
};

bool anyProblem(const std::vector<Finding>& findings) {
    for (const Finding& f : findings) {
        if (f.problem) return true;
    }
    return false;
}

std::string allText(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) text += doctor::reportLine("COM", f) + "\n";
    return text;
}

// The first argument is written twice, once for the search and once for the failure message, so it
// must be free of side effects.
#define EXPECT_HAS(haystack, needle) \
    EXPECT_NE((haystack).find(needle), std::string::npos) << (haystack)

TEST_F(DoctorTest, LinkToAPseudoTerminalIsUsableAndFree) {
    Pty pty;
    ASSERT_FALSE(pty.slave().empty());
    link(pty.slave(), "COM1");
    const std::vector<Finding> findings = examine();
    const std::string text = allText(findings);
    EXPECT_FALSE(anyProblem(findings)) << text;
    EXPECT_HAS(text, "COM: COM1 -> " + pty.slave() + ". Next: nothing to do.");
    EXPECT_HAS(text, pty.slave() + " is a character device. Next: nothing to do.");
    EXPECT_HAS(text, "no other process holds " + pty.slave() + " open");
    // A finding without a problem must still carry a next step, if only that there is nothing to
    // do.
    for (const Finding& f : findings) EXPECT_FALSE(f.next.empty()) << f.text;
}

TEST_F(DoctorTest, RelativeChainThroughByIdNameIsFollowedToTheDevice) {
    Pty pty;
    // The chain has two links: COM1 leads by a relative target, resolved from the station folder,
    // to the by-id name, and that leads to the device. The report must show each step as written.
    fs::create_symlink(pty.slave(), folder / "by-id" / "usb-Test_Adapter_42-if00-port0");
    link("by-id/usb-Test_Adapter_42-if00-port0", "COM1");
    const std::string text = allText(examine());
    EXPECT_HAS(text, "COM1 -> by-id/usb-Test_Adapter_42-if00-port0 -> " + pty.slave());
    EXPECT_HAS(text, "also known as " + places.byIdFolder +
                         "/usb-Test_Adapter_42-if00-port0. "
                         "Next: nothing to do.");
}

TEST_F(DoctorTest, DirectLinkSuggestsTheNameThatSurvivesReplugging) {
    Pty pty;
    fs::create_symlink(pty.slave(), folder / "by-id" / "usb-Test_Adapter_42-if00-port0");
    // COM2 goes straight to the device and passes by the by-id name, so the advice is the command
    // that points COM2 at that name.
    link(pty.slave(), "COM2");
    const std::string text = allText(examine(2));
    EXPECT_HAS(text, "ln -sfn " + places.byIdFolder + "/usb-Test_Adapter_42-if00-port0 COM2");
}

// Another program on the line: a child process that holds the slave, and not the master.
class SlaveHolder {
  public:
    // Two pipes tie parent and child together: over the first the child says whether it got the
    // slave open, and the second keeps it alive until the destructor closes its writing end. If a
    // pipe or the fork fails, holding() stays false.
    SlaveHolder(int master, const std::string& slave) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        // The child gives up the master it inherited; with both ends open it would count as the
        // terminal's far end, not as another program. It also closes its copy of the release
        // pipe's writing end, without which its read would never see the end of the pipe.
        if (pid_ == 0) {
            ::close(master);
            ::close(ready[0]);
            ::close(release[1]);
            const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
            const char mark = held >= 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t put = ::write(ready[1], &mark, 1);
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(release[0], &byte, 1);  // until released
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char mark = 'n';
        // This read blocks until the child has tried the open, so the slave is held before any
        // examination starts. A child that died earlier gives end of file, and holding_ becomes
        // false.
        holding_ = pid_ > 0 && ::read(ready[0], &mark, 1) == 1 && mark == 'y';
        ::close(ready[0]);
    }
    ~SlaveHolder() {
        // Closing comes first: it ends the child's read and so the child, and waitpid in the other
        // order would wait for ever.
        if (release_ >= 0) ::close(release_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    SlaveHolder(const SlaveHolder&) = delete;
    SlaveHolder& operator=(const SlaveHolder&) = delete;
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

TEST_F(DoctorTest, NamesTheProcessThatHoldsTheDeviceOpen) {
    Pty pty;
    link(pty.slave(), "COM1");
    const SlaveHolder other(pty.master(), pty.slave());
    ASSERT_TRUE(other.holding());
    const std::vector<Finding> findings = examine();
    const std::string text = allText(findings);
    EXPECT_TRUE(anyProblem(findings));
    EXPECT_HAS(text, "is held open by ");
    EXPECT_HAS(text, "(pid " + std::to_string(other.pid()) + ")");
    EXPECT_HAS(text, "Next: end that program before starting rigdx");
}

// As in the demo: rigdx-sim holds the master side and a descriptor of the slave of its own.
TEST_F(DoctorTest, APseudoTerminalWhoseOtherEndHoldsItIsNoProblem) {
    Pty pty;
    link(pty.slave(), "COM1");
    // With the master in pty, this process now holds both ends, which is what marks it as the far
    // end.
    const int held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    places.ownPid = 0;  // this test process plays the simulator
    const std::vector<Finding> findings = examine();
    ::close(held);
    const std::string text = allText(findings);
    EXPECT_FALSE(anyProblem(findings)) << text;
    EXPECT_HAS(text, pty.slave() + " is a pseudo-terminal whose other end ");
    EXPECT_HAS(text, "(pid " + std::to_string(::getpid()) + ") holds");
    EXPECT_EQ(text.find("held open by"), std::string::npos) << text;
}

TEST_F(DoctorTest, OnlyTheMasterOfTheSamePseudoTerminalMakesAHolderItsFarEnd) {
    Pty pty;
    link(pty.slave(), "COM1");
    // The number after the last slash: /dev/pts/7 gives 7. The master's fdinfo names its terminal
    // by this index.
    const std::string index = pty.slave().substr(pty.slave().rfind('/') + 1);
    struct Case {
        const char* what;
        std::string master;  // what the second descriptor leads to
        std::string fdinfo;
        bool problem;
    };
    // The index with a 9 added, 79 for 7, begins like the right one, so the doctor must compare
    // whole numbers and not just the start. A master with no index proves nothing and the holder
    // stays a problem.
    const Case cases[] = {
        {"its own master", "/dev/ptmx", "pos:\t0\ntty-index:\t" + index + "\n", false},
        {"the master in a container's devpts", "/dev/pts/ptmx", "tty-index:\t" + index + "\n",
         false},
        {"the master of another pseudo-terminal", "/dev/ptmx", "tty-index:\t" + index + "9\n",
         true},
        {"a master without its index", "/dev/ptmx", "pos:\t0\n", true},
    };
    places.procFolder = (folder / "proc").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, because create_symlink fails on a name that exists.
        fs::remove_all(folder / "proc");
        fs::create_directories(folder / "proc" / "4242" / "fd");
        fs::create_directories(folder / "proc" / "4242" / "fdinfo");
        // Descriptor 3 is the slave, which makes process 4242 a holder in each case; descriptor 4
        // and its fdinfo decide whether that is a problem.
        fs::create_symlink(pty.slave(), folder / "proc" / "4242" / "fd" / "3");
        fs::create_symlink(c.master, folder / "proc" / "4242" / "fd" / "4");
        scratch.put("proc/4242/fdinfo/4", c.fdinfo);
        scratch.put("proc/4242/comm", "rigdx-sim\n");
        const std::vector<Finding> findings = examine();
        EXPECT_EQ(anyProblem(findings), c.problem) << allText(findings);
        EXPECT_HAS(allText(findings), "rigdx-sim (pid 4242)");
    }
}

TEST_F(DoctorTest, ServicesKnownToSeizeSerialAdaptersGetTheirOwnWayOut) {
    struct Case {
        const char* process;
        const char* next;
    };
    const Case cases[] = {
        {"ModemManager",
         "Next: stop ModemManager (sudo systemctl stop ModemManager) before "
         "starting rigdx."},
        {"brltty",
         "Next: remove brltty (sudo apt-get remove brltty) unless a braille display "
         "is used, then replug the adapter."},
        {"minicom", "Next: end that program before starting rigdx"},
    };
    Pty pty;
    link(pty.slave(), "COM1");
    places.procFolder = (folder / "proc").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.process);
        fs::remove_all(folder / "proc");
        fs::create_directories(folder / "proc" / "4242" / "fd");
        fs::create_symlink(pty.slave(), folder / "proc" / "4242" / "fd" / "3");
        scratch.put("proc/4242/comm", std::string(c.process) + "\n");
        const std::string text = allText(examine());
        EXPECT_HAS(text, std::string("is held open by ") + c.process + " (pid 4242)");
        EXPECT_HAS(text, c.next);
    }
}

// Beside a running rigdx the probe and the scan leave the line alone (even the open could move
// DTR and RTS) and say how to reach the rig instead; another program on it is a problem.
TEST_F(DoctorTest, APortHeldByAnotherProgramIsNeitherProbedNorScanned) {
    struct Case {
        const char* process;
        const char* share;
        bool problem;
        const char* next;
    };
    // The shared port matters when rigdx is the holder: with it the advice offers a way to ask,
    // without it the advice is to stop rigdx. For minicom the same address must change nothing.
    const Case cases[] = {
        {"rigdx", "127.0.0.1:4532", false,
         "ask the rig through rigdx's shared port instead: rigctl -m 2 -r 127.0.0.1:4532 f; or "
         "stop rigdx (E, then Y) and "},
        {"rigdx", "", false, "stop rigdx (E, then Y), then "},
        {"minicom", "127.0.0.1:4532", true, "end that program, then "},
    };
    Pty pty;
    link(pty.slave(), "COM1");
    places.procFolder = (folder / "proc").string();
    fs::create_directories(folder / "proc" / "4242" / "fd");
    fs::create_symlink(pty.slave(), folder / "proc" / "4242" / "fd" / "3");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.process) + " " + c.share);
        scratch.put("proc/4242/comm", std::string(c.process) + "\n");
        places.sharedPort = c.share;
        const std::vector<Finding> probe = doctor::probeController(places, 0.2);
        const std::vector<Finding> scan = doctor::scanController(places, {});
        for (const auto& [action, findings] : {std::pair{"probe", probe}, {"scan", scan}}) {
            ASSERT_EQ(findings.size(), 1u);
            EXPECT_EQ(findings[0].problem, c.problem);
            EXPECT_HAS(findings[0].text, std::string("will not ") + action +
                                             " COM1: " + pty.slave() + " is held open by " +
                                             c.process + " (pid 4242)");
            // Pieced together from the row: minicom with probe gives "end that program, then probe
            // again". The remark about the share line is added where the holder is rigdx and the
            // share is empty.
            EXPECT_EQ(findings[0].next,
                      c.next + std::string(action) + " again" +
                          (c.problem || *c.share ? ""
                                                 : "; RIGDX.INI has no share line through which "
                                                   "to ask the rig while rigdx runs"));
        }
        // Nothing waits on the far end: no data (EAGAIN), or no slave ever opened (EIO).
        ::fcntl(pty.master(), F_SETFL, ::fcntl(pty.master(), F_GETFL) | O_NONBLOCK);
        std::uint8_t chunk[64];
        EXPECT_LE(::read(pty.master(), chunk, sizeof chunk), 0) << "bytes reached the line";
    }
    // The port report says rigdx has it, with no advice to end it.
    scratch.put("proc/4242/comm", "rigdx\n");
    const std::vector<Finding> findings = examine();
    EXPECT_FALSE(anyProblem(findings)) << allText(findings);
    EXPECT_HAS(allText(findings),
               "is held open by rigdx (pid 4242). Next: nothing to do while it "
               "runs");
}

// An adapter pulled during the scan: the writes fail from then on, and the scan ends with that
// instead of asking on at every speed and blaming the rig's silence.
TEST_F(DoctorTest, AScanEndsWithTheLineThatFailedUnderIt) {
    Pty pty;
    link(pty.slave(), "COM1");
    // Waits for the first bytes of the scan before hanging up, so the failure comes after the line
    // was opened and used. If none come in about 5 s it hangs up all the same, so the thread ends.
    std::thread unplug([&pty] {
        for (int waits = 0; waits < 500; ++waits) {
            pollfd wait{pty.master(), POLLIN, 0};
            if (::poll(&wait, 1, 10) > 0) break;
        }
        pty.hangUp();
    });
    const std::vector<Finding> scan = doctor::scanController(places, {});
    // Joined before the assertions: a failed ASSERT leaves the function, and destroying a thread
    // still joinable ends the whole program.
    unplug.join();
    ASSERT_EQ(scan.size(), 1u);
    EXPECT_TRUE(scan[0].problem);
    EXPECT_HAS(scan[0].text, "the line failed while scanning COM1: ");
    EXPECT_EQ(scan[0].next, "reconnect the interface and scan again");
}

TEST_F(DoctorTest, ASettingsFileThatIsThereButBrokenIsNotTakenForAMissingOne) {
    const struct {
        const char* content;  // nullptr: no file
        const char* fault;
    } cases[] = {
        {nullptr, ""},
        {" 2 , 1 , 1 , 1 , 2 \r\n", ""},
        {"junk\r\n", "error "},
        {"", "error 62"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        // Each round starts without the file; fs::remove just returns false when there is none. A
        // null content then leaves it missing, while an empty one creates a file of no bytes,
        // which counts as broken.
        fs::remove(folder / "RIGDX.PIF");
        if (c.content) writeFile("RIGDX.PIF", c.content);
        const doctor::ControllerChoice choice = doctor::controllerPort(places);
        if (*c.fault == '\0') {
            EXPECT_EQ(choice.settingsFault, "");
        } else {
            EXPECT_HAS(choice.settingsFault, c.fault);
            // The fallback is port 1 with fromSettings false, so a caller still has a port to try
            // and can tell it from a chosen one.
            EXPECT_EQ(choice.port, 1);
            EXPECT_FALSE(choice.fromSettings);
        }
    }
}

TEST_F(DoctorTest, BrokenNamesAreProblemsWithAWayOut) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // target, name
        const char* found;
        const char* next;
    };
    // The loop comes from two links that name each other. In the last row no link is made, and the
    // empty device folder offers no fallback either.
    const Case cases[] = {
        {"dangling link",
         {{"/nonexistent/ttyUSB7", "COM1"}},
         "COM1 -> /nonexistent/ttyUSB7, which does not exist",
         "plug the serial adapter in; ls -l "},
        {"loop",
         {{"COM2", "COM1"}, {"COM1", "COM2"}},
         "COM1 -> COM2 -> COM1 goes round in a loop",
         "replace the link"},
        {"no name, no fallback device", {}, "there is no COM1 here, so rigdx uses", "ln -sfn"},
    };
    for (const Case& c : cases) {
        for (const auto& [target, name] : c.links) link(target, name);
        const std::vector<Finding> findings = examine();
        const std::string text = allText(findings);
        EXPECT_TRUE(anyProblem(findings)) << c.what;
        EXPECT_HAS(text, c.found);
        EXPECT_HAS(text, c.next);
        // With no adapter plugged in, the way to its lasting name, never a ttyUSB guess.
        EXPECT_EQ(text.find("/dev/ttyUSB"), std::string::npos) << text;
        EXPECT_HAS(text, "ln -sfn " + places.byIdFolder + "/NAME COM1");
        // The next case uses the same names, so they go now; fs::remove takes away the link itself
        // and does not follow it.
        for (const auto& [target, name] : c.links) fs::remove(folder / name);
    }
}

TEST_F(DoctorTest, AMissingTerminalPortIsANoteAndAMissingControllerPortAProblem) {
    // No COM2 in the folder and no fallback device: terminal mode has no port, nothing more.
    const std::vector<Finding> optional = doctor::examinePort(2, places, user, true);
    const std::string text = allText(optional);
    EXPECT_FALSE(anyProblem(optional)) << text;
    ASSERT_EQ(optional.size(), 1u);
    EXPECT_HAS(text, "there is no COM2 here and no " + places.deviceFolder +
                         "/ttyS1, so terminal mode (key B) has no port");
    EXPECT_HAS(text,
               "Next: nothing to do unless you use terminal mode; for it, plug the serial "
               "adapter in; ls -l " +
                   places.byIdFolder + "/ then shows its name");
    EXPECT_TRUE(anyProblem(doctor::examinePort(1, places, user)));
    // A name the operator made that leads nowhere is a problem even on the optional port.
    link("/nonexistent/ttyUSB7", "COM2");
    EXPECT_TRUE(anyProblem(doctor::examinePort(2, places, user, true)));
}

TEST_F(DoctorTest, RegularFileAsPortIsReportedAndNeverWritten) {
    writeFile("RIGDX.PIF", " 1 , 2 , 1 , 1 , 2 \r\n");
    writeFile("COM1", "keep me");
    // Taken before the doctor runs. Together with the content it shows that nothing was written,
    // since even rewriting the same bytes would touch the time.
    const fs::file_time_type before = fs::last_write_time(folder / "COM1");
    const std::string text = allText(examine());
    EXPECT_HAS(text, "is a regular file; rigdx refuses it and never writes into it");
    EXPECT_HAS(text, "mv COM1 COM1.old");

    const std::vector<Finding> probe = doctor::probeController(places, 0.2);
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_TRUE(probe[0].problem);
    EXPECT_HAS(probe[0].text, "the probe writes only to serial devices");
    EXPECT_EQ(readFile("COM1"), "keep me");
    EXPECT_EQ(fs::last_write_time(folder / "COM1"), before);
}

TEST_F(DoctorTest, ProbeOfAMissingDeviceSaysSo) {
    // No RIGDX.PIF is written here, so the probe falls back to COM1 and must say why.
    link("/nonexistent/ttyUSB7", "COM1");
    const std::vector<Finding> probe = doctor::probeController(places, 0.2);
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_HAS(probe[0].text, "RIGDX.PIF is unreadable, so COM1");
    EXPECT_HAS(probe[0].text, "does not exist");
}

TEST_F(DoctorTest, ProbeReportsWhatTheFarEndSent) {
    const Bytes answer = {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00, 0x25, 0x14, 0xFD};
    struct Case {
        const char* what;
        Bytes farEnd;
        double windowSeconds;
        bool problem;
        const char* found;
    };
    const Case cases[] = {
        {"answering rig", joined(question, answer), 5.0, false,
         "the transceiver answers: 14250 kHz"},
        {"echo only", question, 0.3, true, "only the echo of the question came back"},
        {"silent", {}, 0.3, true, "nothing came back"},
        {"garbage",
         {0x13, 0x37, 0xFF, 0x00, 0x55},
         0.3,
         true,
         "not CI-V frames (received 13 37 FF 00 55)"},
    };
    for (const Case& c : cases) {
        // A new terminal for each case, so bytes left over from one cannot be read in the next.
        Pty pty;
        link(pty.slave(), "COM2");
        writeFile("RIGDX.PIF", " 2 , 1 , 1 , 1 , 2 \r\n");  // the controller on port 2
        FarEnd farEnd(pty.master(), c.farEnd);
        const std::vector<Finding> probe = doctor::probeController(places, c.windowSeconds);
        // This joins the far end before the findings are judged, and shows that the doctor asked
        // at all: silence from a line never asked would prove nothing.
        EXPECT_TRUE(farEnd.heardQuestion()) << c.what;
        ASSERT_EQ(probe.size(), 1u) << c.what;
        EXPECT_EQ(probe[0].problem, c.problem) << c.what;
        EXPECT_HAS(probe[0].text, c.found);
        EXPECT_HAS(probe[0].text, "asked COM2 (");
        EXPECT_FALSE(probe[0].next.empty());
        fs::remove(folder / "COM2");
    }
}

TEST(ClassifyReply, ReadsWhatCameBack) {
    const Bytes answer = {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00, 0x25, 0x14, 0xFD};
    struct Case {
        const char* what;
        Bytes received;
        int lineErrors;
        ReplyKind kind;
        const char* kHz;
        int from;
    };
    // Frequencies are pairs of decimal digits, lowest pair first: 00 05 04 07 reads backwards as
    // 07 04 05 00, or 7040500 Hz, shown as 7040.5 kHz. A complete echo followed by a frame without
    // its closing FD is garbage, not just an echo. Line errors win even when the bytes received
    // are a perfect echo.
    const Case cases[] = {
        {"nothing", {}, 0, ReplyKind::nothing, "", 0},
        {"echo", question, 0, ReplyKind::echoOnly, "", 0},
        {"echo and answer", joined(question, answer), 0, ReplyKind::frequency, "14250", 0x04},
        {"answer without echo",
         {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x05, 0x04, 0x07, 0xFD},
         0,
         ReplyKind::frequency,
         "7040.5",
         0x04},
        {"ten hertz",
         {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x10, 0x00, 0x25, 0x14, 0xFD},
         0,
         ReplyKind::frequency,
         "14250.01",
         0x04},
        {"five-byte frequency",
         {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00, 0x25, 0x14, 0x00, 0xFD},
         0,
         ReplyKind::frequency,
         "14250",
         0x04},
        {"extra preamble byte",
         {0xFE, 0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFD},
         0,
         ReplyKind::frequency,
         "1000",
         0x04},
        {"other rig address",
         {0xFE, 0xFE, 0x02, 0x5C, 0x03, 0x00, 0x00, 0x25, 0x14, 0xFD},
         0,
         ReplyKind::frequency,
         "14250",
         0x5C},
        {"refused", joined(question, {0xFE, 0xFE, 0x02, 0x04, 0xFA, 0xFD}), 0, ReplyKind::refused,
         "", 0x04},
        {"mode instead", joined(question, {0xFE, 0xFE, 0x02, 0x04, 0x04, 0x01, 0xFD}), 0,
         ReplyKind::otherAnswer, "", 0x04},
        {"for another controller",
         {0xFE, 0xFE, 0xE0, 0x04, 0x03, 0x00, 0x00, 0x25, 0x14, 0xFD},
         0,
         ReplyKind::otherAnswer,
         "",
         0},
        {"not decimal",
         {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x0A, 0x00, 0x25, 0x14, 0xFD},
         0,
         ReplyKind::garbage,
         "",
         0x04},
        {"cut short", joined(question, {0xFE, 0xFE, 0x02, 0x04, 0x03, 0x00, 0x00}), 0,
         ReplyKind::garbage, "", 0},
        {"noise", {0x13, 0x37}, 0, ReplyKind::garbage, "", 0},
        {"line errors", question, 2, ReplyKind::lineErrors, "", 0},
    };
    for (const Case& c : cases) {
        const doctor::Reply reply =
            doctor::classifyReply(civ::firstRig, question, c.received, c.lineErrors);
        EXPECT_EQ(reply.kind, c.kind) << c.what;
        EXPECT_EQ(reply.frequencyKHz, c.kHz) << c.what;
        // A zero in the table means that the address is not checked for this row.
        if (c.from != 0) {
            EXPECT_EQ(reply.fromAddress, c.from) << c.what;
        }
    }
}

TEST(AccessAdvice, TellsWhichGroupWouldLetTheUserIn) {
    constexpr gid_t dialout = 20;
    constexpr uid_t operatorUid = 1000;
    constexpr gid_t operatorGroup = 1000;
    struct Case {
        const char* what;
        doctor::Ownership device;
        doctor::Identity user;
        AccessVerdict verdict;
        gid_t group;
    };
    // In a mode such as 020660 the leading 020000 marks a character device and the last three
    // octal digits give the rights of owner, group and others. The identity's first list holds the
    // groups in force now, the second those a new login would bring. At 020640 the group can read
    // but not write, so joining it would not help.
    const Case cases[] = {
        {"not in dialout",
         {020660, 0, dialout},
         {operatorUid, {operatorGroup}, {operatorGroup}},
         AccessVerdict::joinGroup,
         dialout},
        {"added, not logged in again",
         {020660, 0, dialout},
         {operatorUid, {operatorGroup}, {operatorGroup, dialout}},
         AccessVerdict::newLogin,
         dialout},
        {"member",
         {020660, 0, dialout},
         {operatorUid, {operatorGroup, dialout}, {}},
         AccessVerdict::granted,
         0},
        {"open to all",
         {020666, 0, dialout},
         {operatorUid, {operatorGroup}, {}},
         AccessVerdict::granted,
         0},
        {"root only",
         {020600, 0, dialout},
         {operatorUid, {operatorGroup}, {}},
         AccessVerdict::noGroupHelps,
         0},
        {"group may only read",
         {020640, 0, dialout},
         {operatorUid, {operatorGroup}, {}},
         AccessVerdict::noGroupHelps,
         0},
        // The owner class decides alone, even for a member of a group that may.
        {"owner without rights",
         {020066, operatorUid, dialout},
         {operatorUid, {operatorGroup, dialout}, {}},
         AccessVerdict::noGroupHelps,
         0},
        {"member of a group without rights",
         {020606, 0, dialout},
         {operatorUid, {operatorGroup, dialout}, {}},
         AccessVerdict::noGroupHelps,
         0},
        {"owner",
         {020600, operatorUid, dialout},
         {operatorUid, {operatorGroup}, {}},
         AccessVerdict::granted,
         0},
        {"root", {020000, 0, 0}, {0, {0}, {0}}, AccessVerdict::granted, 0},
    };
    for (const Case& c : cases) {
        const doctor::AccessAdvice advice = doctor::accessAdvice(c.device, c.user);
        EXPECT_EQ(advice.verdict, c.verdict) << c.what;
        // Checked in each row: the group is 0 unless the verdict names one to join or to log in
        // again for.
        EXPECT_EQ(advice.group, c.group) << c.what;
    }
}

TEST(FrequencyText, DecodesLittleEndianBcd) {
    EXPECT_EQ(doctor::frequencyKHzOf({0x00, 0x00, 0x25, 0x14}), "14250");
    EXPECT_EQ(doctor::frequencyKHzOf({0x50, 0x99, 0x99, 0x29}), "29999.95");
    EXPECT_EQ(doctor::frequencyKHzOf({0x00, 0x00, 0x10, 0x00}), "100");
    // F is no decimal digit, so the whole frequency is refused with an empty text.
    EXPECT_EQ(doctor::frequencyKHzOf({0x00, 0xF0, 0x01, 0x00}), "");
}

// The advice follows the profile: its address and speed, and who answered.
TEST(ProbeFinding, NamesTheProfilesAddressAndSpeed) {
    // A copy, so the changed address and speed do not reach the tests that use civ::firstRig.
    civ::RigProfile profile = civ::firstRig;
    profile.rigAddress = 0x94;
    profile.baud = 19200;
    const doctor::ProbeSubject subject{"COM1", "/dev/ttyUSB0", "the controller port in RIGDX.PIF"};
    doctor::Heard heard;
    heard.what = doctor::Heard::What::reply;
    struct Case {
        ReplyKind kind;
        std::uint8_t from;
        int lineErrors;
        bool problem;
        const char* text;
        const char* next;
    };
    // Address 04h answers readably in the third row, but the profile asks for 94h, so a readable
    // frequency is still a problem.
    const Case cases[] = {
        {ReplyKind::echoOnly, 0, 0, true, "only the echo of the question came back",
         "set its CI-V address to 94h and its baud rate to 19200"},
        {ReplyKind::frequency, 0x94, 0, false, "the transceiver answers: 14250 kHz",
         "nothing to do"},
        {ReplyKind::frequency, 0x04, 0, true, "a transceiver at address 04h answers: 14250 kHz",
         "set its CI-V address to 94h; rigdx talks to 94h only"},
        {ReplyKind::lineErrors, 0, 3, true, "3 bytes came with framing errors or a break",
         "set the transceiver to 19200 baud"},
    };
    for (const Case& c : cases) {
        heard.reply.kind = c.kind;
        heard.reply.fromAddress = c.from;
        heard.reply.frequencyKHz = "14250";
        heard.lineErrors = c.lineErrors;
        const Finding f = doctor::probeFinding(heard, subject, profile);
        EXPECT_EQ(f.problem, c.problem) << c.text;
        EXPECT_HAS(f.text, "asked COM1 (/dev/ttyUSB0) for the frequency: ");
        EXPECT_HAS(f.text, c.text);
        EXPECT_HAS(f.next, c.next);
    }
    // The reply of the last row is still in the record; `what` alone must decide the text now.
    heard.what = doctor::Heard::What::refusesSettings;
    EXPECT_EQ(doctor::probeFinding(heard, subject, profile).text,
              "/dev/ttyUSB0 refuses the line settings 19200 8N1");
}

}  // namespace
