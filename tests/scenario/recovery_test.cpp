// Error recovery end to end in-process: injected file, port and line failures, the prompts
// they bring, the operation attempted again, the poll after a line error, and the quit answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "shell/error_recovery.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

using console::Condition;
using fakes::FakeStation;

using fakes::frameTexts;
using fakes::padded;

// Runs the whole program against a fake station whose files, ports, keyboard, speaker and clock
// can be made to fail, and checks how it recovers. A test queues its keys first, arms a failure
// directly or from a key hook so that it strikes at a known moment, then calls run and compares
// screens, sent frames and status text. The fixture's own hooks collect the screen at each Enter
// and the names of the files read. A test that assigns onTake replaces the fixture's hook, so it
// must fill atEnter itself if it needs it.
class RecoveryTest : public ::testing::Test {
  protected:
    FakeStation station;
    // Set only when runProgram returns, so -1 after a run means that the program was still going
    // when the script ended.
    int status = -1;
    // The screen as it stood when each Enter was handed to the program.
    std::vector<std::vector<std::string>> atEnter;
    // Holds attempts, not successes: a read that fails is listed too, so a repeated load shows up
    // as the same name twice.
    std::vector<std::string> readNames;

    void SetUp() override {
        station.writeStationFiles();
        station.keyboard.onTake = [this](const std::string& k) {
            if (k == fakes::enter) atEnter.push_back(fakes::screenRows());
        };
        station.files.onRead = [this](const std::string& name) { readNames.push_back(name); };
    }
    void run() {
        station.runUntilIdle([&] { status = shell::runProgram(); });
    }
};

TEST_F(RecoveryTest, MissingWorkingImageIsAskedForAndStartUpGoesOnAtTheTitle) {
    station.files.remove("SC2CRDX.SCR");
    station.keyboard.after(1);
    // A name typed at the prompt must not be opened in place of the fixed one.
    station.keyboard.type("OTHER.SCR\r");
    station.keyboard.after(1);
    station.keyboard.press(" ");
    // The image comes back only as Enter is handed over, so the first load has to fail and the
    // attempt after the prompt is the first that can succeed.
    station.keyboard.onTake = [this](const std::string& k) {
        if (k != fakes::enter) return;
        atEnter.push_back(fakes::screenRows());
        station.files.put("SC2CRDX.SCR", fakes::screenImage('W', 0x1E));
    };
    run();

    ASSERT_EQ(atEnter.size(), 1u);
    EXPECT_EQ(atEnter[0][0], padded("File not found. New file name:? OTHER.SCR"));
    for (int r = 1; r < 25; ++r) EXPECT_EQ(atEnter[0][r], std::string(80, ' ')) << "row " << r + 1;
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 1);
    // Reads of the directory file are taken out, so the comparison below fixes the number and
    // order of the other files only.
    std::erase(readNames, "RIGDX.DIR");
    // SC2CRDX.SCR twice is the failed load and its repeat. The other names appear once, which
    // shows that recovery resumed at the failed step and did not restart the program, and
    // OTHER.SCR is absent.
    EXPECT_EQ(readNames, (std::vector<std::string>{"RIGDX.PIF", "RIGDX.INI", "SC1CRDX.SCR",
                                                   "SC2CRDX.SCR", "SC2CRDX.SCR"}));
    // Nothing before the image load ran again: one port open at start-up, one for the poll.
    EXPECT_EQ(station.ports.opens, (std::vector<int>{1, 1}));
    EXPECT_EQ(frameTexts(station.rigOn(1).frames()),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    // The image put back by the hook is filled with W, so a full row of W proves that the repeated
    // load reached the screen.
    EXPECT_EQ(console::rowText(1), std::string(80, 'W'));
}

// Each condition's prompt as the operator sees it on the first two rows of the cleared screen.
TEST_F(RecoveryTest, EveryConditionShowsItsPrompt) {
    struct Case {
        Condition condition;
        const char* row1;
        const char* row2;
    };
    // Several conditions share one prompt, and those without a text of their own show their number
    // over two rows. An empty row2 is still compared: the second row must then be blank.
    const Case cases[] = {
        {Condition::deviceTimeout, "Device not ready. Fix and press ENTER", ""},
        {Condition::deviceFault, "Device not ready. Fix and press ENTER", ""},
        {Condition::outOfPaper, "Device not ready. Fix and press ENTER", ""},
        {Condition::fileNotFound, "File not found. New file name:? ", ""},
        {Condition::diskMediaError, "Bad Disk. Replace and press ENTER", ""},
        {Condition::diskFull, "Disk full. Replace and press ENTER", ""},
        {Condition::tooManyFiles, "Disk full. Replace and press ENTER", ""},
        {Condition::badFileName, "Bad file name. New file name? ", ""},
        {Condition::permissionDenied, "Disk write protected. Change and press ENTER", ""},
        {Condition::diskNotReady, "Disk not ready. Fix and press ENTER", ""},
        {Condition::inputPastEnd, "ERROR #  62 ", "HIT ENTER TO RESUME? "},
        {Condition::illegalFunctionCall, "ERROR #  5 ", "HIT ENTER TO RESUME? "},
        {Condition::badFileMode, "ERROR #  54 ", "HIT ENTER TO RESUME? "},
        {Condition::bufferOverflow, "ERROR #  69 ", "HIT ENTER TO RESUME? "},
    };
    for (const Case& c : cases) {
        FakeStation fresh;
        fresh.writeStationFiles();
        std::vector<std::string> seen;
        // Only the first Enter is kept, because the prompt under test is the one that this Enter
        // answers.
        fresh.keyboard.onTake = [&](const std::string& k) {
            if (k == fakes::enter && seen.empty()) seen = fakes::screenRows();
        };
        fresh.files.failReads("SC1CRDX.SCR", c.condition);
        // Enter answers the error prompt and the space then leaves the title, so the run can get
        // as far as the first poll.
        fresh.keyboard.type("\r ");
        fresh.runUntilIdle([] { shell::runProgram(); });
        ASSERT_EQ(seen.size(), 25u) << c.row1;
        EXPECT_EQ(seen[0], padded(c.row1));
        EXPECT_EQ(seen[1], padded(c.row2));
        // One tone means one prompt; a load that failed again after Enter would sound it a second
        // time.
        EXPECT_EQ(fresh.speaker.count(fakes::errorToneHz), 1) << c.row1;
        // After Enter the load is attempted again and start-up reaches the poll.
        EXPECT_EQ(fresh.rigOn(1).frames().size(), 2u) << c.row1;
    }
}

TEST_F(RecoveryTest, AnAnswerWithACommaIsRedoneBeforeTheAttempt) {
    station.files.failReads("SC1CRDX.SCR", Condition::permissionDenied);
    // The first Enter ends the answer with the comma, which is rejected; the second gives an empty
    // answer, which is accepted and starts the attempt.
    station.keyboard.type("a,b\r\r ");
    run();
    ASSERT_EQ(atEnter.size(), 2u);
    // This is the screen at the second Enter, so it holds the rejected answer, the redo message
    // and the prompt asked anew, one below the other.
    EXPECT_EQ(atEnter[1][0], padded("Disk write protected. Change and press ENTERa,b"));
    EXPECT_EQ(atEnter[1][1], padded("Redo from start"));
    EXPECT_EQ(atEnter[1][2], padded("Disk write protected. Change and press ENTER"));
    EXPECT_EQ(station.rigOn(1).frames().size(), 2u);
}

TEST_F(RecoveryTest, QuitAtAPromptThatNeverClearsEndsWithoutWriting) {
    // A thousand failures are far more than three answers can use up, so the load cannot succeed
    // and only the quit answer can end the run.
    station.files.failReads("SC1CRDX.SCR", Condition::diskMediaError, 1000);
    // Two empty answers each bring another failed attempt. The third is quit with blanks around
    // it, which must still be recognised.
    station.keyboard.type("\r\r quit \r");
    run();
    EXPECT_EQ(status, shell::quitStatus);
    // Guards the constant itself: were quitStatus 0, the check above would pass while a quit
    // looked like a normal end.
    EXPECT_NE(status, 0);
    EXPECT_EQ(atEnter.size(), 3u);
    EXPECT_EQ(station.files.writes("RIGDX.PIF"), 0);
    EXPECT_EQ(station.files.writes("RIGDX.DIR"), 0);
    EXPECT_TRUE(station.rigOn(1).frames().empty());
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 1 , 1 , 2 \r\n");
}

TEST_F(RecoveryTest, DeviceTimeoutWhileAFrameIsSentSendsTheSameFrameAgain) {
    station.keyboard.press(" ");
    station.keyboard.after(1);
    station.keyboard.press("r");
    station.keyboard.after(1);
    station.keyboard.press(fakes::enter);
    fakes::RigEndpoint& rig = station.rigOn(1);
    double enterAt = -1;
    // The failure is armed when R is taken, after start-up's poll has gone out, so it hits the
    // first frame of R's own poll.
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "r") {
            rig.failSend = Condition::deviceTimeout;
            rig.failSendTimes = 1;
        }
        if (k == fakes::enter) {
            atEnter.push_back(fakes::screenRows());
            enterAt = station.clock.now;
        }
    };
    run();
    ASSERT_EQ(atEnter.size(), 1u);
    // Index 18 is row 19: here the prompt appears at the top of the lower window, not on row 1 as
    // it does during start-up.
    EXPECT_EQ(atEnter[0][18], padded("Device not ready. Fix and press ENTER"));
    for (int r = 19; r < 25; ++r) EXPECT_EQ(atEnter[0][r], std::string(80, ' ')) << "row " << r + 1;
    const auto frames = rig.frames();
    // Two frames from start-up and two from R. The send that timed out leaves no frame of its own,
    // and the time check below places the third frame at or after Enter.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(fakes::hex(frames[2].bytes), "FE FE 04 02 03 FD");
    EXPECT_GE(frames[2].at, enterAt);
    EXPECT_EQ(fakes::hex(frames[3].bytes), "FE FE 04 02 04 FD");
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
}

TEST_F(RecoveryTest, LineErrorInAReplyPollsAgainWithoutAPrompt) {
    station.keyboard.press(" ");
    station.keyboard.after(1);
    station.keyboard.press("r");
    fakes::RigEndpoint& rig = station.rigOn(1);
    station.keyboard.onTake = [&](const std::string& k) {
        if (k != "r") return;
        rig.lineErrorOnNextReply = true;
        // The rig's frequency changes and the shown text is spoiled, so the final text can only
        // come from a reply read after the error, not from start-up's poll.
        rig.rig.state.vfo[0].frequencyHz = 7040000;
        records::statusLine().vfoText = "stale";
    };
    run();
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
    EXPECT_TRUE(atEnter.empty());
    // Start-up's poll, the poll of R whose first answer failed, the poll in its place, then
    // the rest of R's poll.
    EXPECT_EQ(
        frameTexts(rig.frames()),
        (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD", "FE FE 04 02 03 FD",
                                  "FE FE 04 02 03 FD", "FE FE 04 02 04 FD", "FE FE 04 02 04 FD"}));
    EXPECT_EQ(records::statusLine().vfoText, " 7040 KHz");
    EXPECT_EQ(records::statusLine().modeText, "USB ");
}

// A command whose first frame is answered with a line error: the poll runs in place of the
// reply handler, then the command carries on with its next frame.
TEST_F(RecoveryTest, LineErrorDuringACommandPollsAndTheCommandCarriesOn) {
    fakes::RigEndpoint& rig = station.rigOn(1);
    rig.rig.options.echo = false;
    rig.rig.state.memories[3] = {3573000, 0x00, true};
    // Start-up is skipped here, so the recovery handler, the window, the port and the receive
    // handler must be set up by hand before the command runs.
    station.runUntilIdle([&] {
        shell::installErrorRecovery();
        console::setWindow(19, 25);
        riglink::openControllerPort();
        // As a poll leaves it when the mode answer never came.
        riglink::setReceiveHandler(1, riglink::onModeReply);
        riglink::receiveOn(1);
        rig.lineErrorOnNextReply = true;
        commands::selectMemory(3);
    });
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
    // Frame 08 03 picks the channel and gets the line error. The next 03 and 04 are the poll run
    // in its place, then 08 alone carries the command on, and its closing poll sends 03 and 04
    // again.
    EXPECT_EQ(
        frameTexts(rig.frames()),
        (std::vector<std::string>{"FE FE 04 02 08 03 FD", "FE FE 04 02 03 FD", "FE FE 04 02 04 FD",
                                  "FE FE 04 02 08 FD", "FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    EXPECT_EQ(records::statusLine().sourceText, "MEMORY ");
    // Both texts come from memory 3 as filled above: 3573000 Hz reads as 3573 KHz and mode 0x00 as
    // LSB.
    EXPECT_EQ(records::statusLine().vfoText, " 3573 KHz");
    EXPECT_EQ(records::statusLine().modeText, "LSB ");
}

TEST_F(RecoveryTest, SerialDeviceRemovedWhileRunningPollsAndGoesOnWhenItIsBack) {
    fakes::RigEndpoint& rig = station.rigOn(1);
    station.keyboard.press(" ");
    station.keyboard.after(1);
    station.keyboard.press(fakes::upArrow);
    station.keyboard.after(5);
    station.keyboard.press(fakes::enter);
    station.keyboard.after(5);
    station.keyboard.press(fakes::enter);
    station.keyboard.after(1);
    station.keyboard.type("ey");
    int enters = 0;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == fakes::upArrow) rig.vanished = true;
        if (k != fakes::enter) return;
        atEnter.push_back(fakes::screenRows());
        // The device is still gone at the first Enter, so the same prompt must come back; only the
        // second answer finds it present.
        if (++enters == 2) rig.vanished = false;  // plugged in again
    };
    run();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(atEnter.size(), 2u);
    for (const auto& rows : atEnter) {
        EXPECT_EQ(rows[18], padded("ERROR #  68 "));
        EXPECT_EQ(rows[19], padded("HIT ENTER TO RESUME? "));
    }
    const auto frames = rig.frames();
    // Nothing is recorded while the device is away: two frames are start-up's, and the last two
    // are one complete poll after its return.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(fakes::hex(frames[2].bytes), "FE FE 04 02 03 FD");
    EXPECT_EQ(fakes::hex(frames[3].bytes), "FE FE 04 02 04 FD");
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
}

}  // namespace

namespace {

// Key B with no terminal port at all: the general prompt names COM2 and the ways out, Esc
// brings the command prompt back with the channel on the controller port, and the program
// goes on and ends normally.
TEST_F(RecoveryTest, EscapeLeavesAPromptInsideACommandForTheCommandPrompt) {
    station.keyboard.press(" ");
    station.keyboard.after(1);
    station.keyboard.press("b");
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    station.keyboard.after(1);
    station.keyboard.type("ey");
    std::vector<std::string> atEscape;
    std::vector<std::string> atExit;
    std::size_t framesAtEscape = 0;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == fakes::escape) {
            atEscape = fakes::screenRows();
            framesAtEscape = station.rigOn(1).frames().size();
        }
        if (k == "e") atExit = fakes::screenRows();
    };
    run();

    EXPECT_EQ(status, 0);
    ASSERT_EQ(atEscape.size(), 25u);
    EXPECT_EQ(atEscape[18], padded("ERROR #  68 "));
    EXPECT_EQ(atEscape[19], padded("HIT ENTER TO RESUME? "));
    EXPECT_EQ(atEscape[23], padded("COM2: device unavailable"));
    EXPECT_EQ(atEscape[24],
              padded("Enter tries again, Esc returns to the command prompt, QUIT ends rigdx"));
    // Back at the prompt: the controller port polled again, the status line drawn.
    const auto frames = frameTexts(station.rigOn(1).frames());
    EXPECT_EQ(
        std::vector<std::string>(frames.begin() + static_cast<long>(framesAtEscape), frames.end()),
        (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    ASSERT_EQ(atExit.size(), 25u);
    EXPECT_EQ(atExit[18].find("ERROR"), std::string::npos);
    EXPECT_EQ(atExit[24].substr(0, 21), " VFO FREQ-> 14250 KHz");
    EXPECT_TRUE(shell::endMessage().empty());
}

// The controller port gone at the command prompt: Esc gives the poll up without trying the
// port again at once; the next command that needs it brings the prompt back.
TEST_F(RecoveryTest, EscapeAtAVanishedControllerPortDoesNotTryItAgainAtOnce) {
    fakes::RigEndpoint& rig = station.rigOn(1);
    station.keyboard.press(" ");
    station.keyboard.after(1);
    station.keyboard.press("r");
    station.keyboard.after(1);
    station.keyboard.press(fakes::escape);
    station.keyboard.after(1);
    station.keyboard.type("ey");
    int errorTonesAtExit = -1;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "r") rig.vanished = true;
        if (k == "e") errorTonesAtExit = station.speaker.count(fakes::errorToneHz);
    };
    run();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errorTonesAtExit, 1);
}

// Before the program is up, a missing picture: the prompt as it always read, then, once the
// file is still missing after Enter, its name and the ways out; Ctrl-C or QUIT end the run as
// a start-up failure, with the line that names the file.
TEST_F(RecoveryTest, AMissingPictureAtStartUpIsNamedAndEndsAsAStartUpFailure) {
    for (const char* leave : {"\x03", "quit\r"}) {
        SCOPED_TRACE(leave);
        FakeStation fresh;
        fresh.writeStationFiles();
        fresh.files.remove("SC1CRDX.SCR");
        std::vector<std::vector<std::string>> screens;
        fresh.keyboard.onTake = [&](const std::string& k) {
            if (k == fakes::enter || k == "\x03" || k == "q")
                screens.push_back(fakes::screenRows());
        };
        fresh.keyboard.type(std::string("\r") + leave);
        int ended = -1;
        fresh.runUntilIdle([&] { ended = shell::runProgram(); });
        EXPECT_EQ(ended, shell::startUpFailureStatus);
        EXPECT_EQ(shell::endMessage(), "rigdx: SC1CRDX.SCR: file not found (error 53)");
        ASSERT_GE(screens.size(), 2u);
        EXPECT_EQ(screens[0][0], padded("File not found. New file name:? "));
        EXPECT_EQ(screens[0][23], std::string(80, ' '));
        EXPECT_EQ(screens[1][0], padded("File not found. New file name:? "));
        EXPECT_EQ(screens[1][23], padded("SC1CRDX.SCR: file not found"));
        EXPECT_EQ(screens[1][24], padded("Enter tries again, QUIT or Ctrl-C ends rigdx"));
        EXPECT_TRUE(fresh.rigOn(1).frames().empty());
    }
}

// A prompt of the table left unanswered for a few seconds names what failed too, and the
// answer is still typed after the prompt.
TEST_F(RecoveryTest, APromptLeftUnansweredNamesWhatFailedAfterAFewSeconds) {
    station.files.remove("SC1CRDX.SCR");
    station.keyboard.after(5);
    station.keyboard.type("x\x03");
    std::vector<std::string> atCtrlC;
    station.keyboard.onTake = [&](const std::string& k) {
        if (k == "\x03") atCtrlC = fakes::screenRows();
    };
    run();
    EXPECT_EQ(status, shell::startUpFailureStatus);
    ASSERT_EQ(atCtrlC.size(), 25u);
    EXPECT_EQ(atCtrlC[0], padded("File not found. New file name:? x"));
    EXPECT_EQ(atCtrlC[23], padded("SC1CRDX.SCR: file not found"));
    EXPECT_EQ(atCtrlC[24], padded("Enter tries again, QUIT or Ctrl-C ends rigdx"));
}

TEST(FailureLine, NamesTheFailureAndPointsToTheDoctorWhereADeviceWasNotFound) {
    const struct {
        console::Failure failure;
        const char* line;
    } cases[] = {
        {{Condition::deviceUnavailable, "COM1 (/dev/ttyS0)"},
         "rigdx: COM1 (/dev/ttyS0): device unavailable (error 68); rigdx-doctor explains"},
        {{Condition::deviceUnavailable, "COM1 (-> /dev/ttyUSB0)"},
         "rigdx: COM1 (-> /dev/ttyUSB0): device unavailable (error 68); rigdx-doctor explains"},
        {{Condition::deviceUnavailable, "COM1"}, "rigdx: COM1: device unavailable (error 68)"},
        {{Condition::deviceUnavailable, "COM1 (tcp://127.0.0.1:4000: connection refused)"},
         "rigdx: COM1 (tcp://127.0.0.1:4000: connection refused): device unavailable (error 68)"},
        {{Condition::fileNotFound, "SC1CRDX.SCR"}, "rigdx: SC1CRDX.SCR: file not found (error 53)"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::failureLine(c.failure), c.line);
}

}  // namespace
