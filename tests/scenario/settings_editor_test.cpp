// The settings editor in-process: the five questions, refused keys, the beep rule, the scan
// delay range, the saved file, and the restart on the new settings with the rest kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console.h"
#include "directory/store.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/station_options.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

using console::Condition;
using fakes::FakeStation;

using fakes::frameTexts;
using fakes::padded;

// Each test queues its keys and hooks first, then one call to run() plays the whole program
// through them. What the operator saw on the way is judged from the recorded screens, the end
// state from the console, files and records. Recorded rows count from 0 while console::rowText
// counts from 1, so index 18 here is screen row 19.
class SettingsEditorTest : public ::testing::Test {
  protected:
    FakeStation station;
    // The screen as it stood when each key was handed to the program.
    std::vector<std::pair<std::string, std::vector<std::string>>> screens;
    std::vector<double> beepTimes;

    void SetUp() override {
        station.writeStationFiles();
        // A test that installs its own onTake replaces this one and has to call record() itself,
        // or screenAt() finds no keys.
        station.keyboard.onTake = [this](const std::string& k) { record(k); };
    }
    void record(const std::string& k) { screens.emplace_back(k, fakes::screenRows()); }
    // The screen when the n-th (from 0) key equal to `k` was taken.
    const std::vector<std::string>& screenAt(const std::string& k, int n = 0) {
        // The count goes down only on a matching key, because && stops at the first false part.
        // With n = 1 the first match is passed over and the second returned.
        for (const auto& [key, rows] : screens)
            if (key == k && n-- == 0) return rows;
        // Has 25 empty rows so that callers can still index any screen row after the failure is
        // noted, and is static because a reference to it is returned.
        static const std::vector<std::string> none(25);
        ADD_FAILURE() << "key not taken";
        return none;
    }
    // The title key, then O one second later and the first `answers` at once.
    void openEditor(const std::string& answers) {
        station.keyboard.press(" ");
        station.keyboard.after(1);
        station.keyboard.type("o" + answers);
    }
    int beeps() const { return station.speaker.count(fakes::beepHz); }
    void run() {
        station.runUntilIdle([] { shell::runProgram(); });
    }
};

TEST_F(SettingsEditorTest, AnswersAreSavedByteExactAndTheRestartUsesTheNewPort) {
    // The second port's rig must exist before the restart, which otherwise stops at an error
    // prompt.
    fakes::RigEndpoint& rig2 = station.rigOn(2);
    rig2.rig.state.vfo[0] = {7074000, 0x00, true};
    std::vector<std::string> atSaving;
    // Captures the screen at the moment of writing, since the saving message is gone once the
    // restart draws the title.
    station.files.onWrite = [&](const std::string&) { atSaving = fakes::screenRows(); };
    std::vector<std::string> reads;
    station.files.onRead = [&](const std::string& name) { reads.push_back(name); };

    // Controller port 2, terminal port 1, colour, beeps on, delay 2.5: saved in that order as 2,
    // 1, 1, 1, 2.5, with colour and beeps written as 1.
    openEditor("21cy2.5\r");
    // The gap lets the save and restart finish first, so F1 meets the new title and not the
    // editor.
    station.keyboard.after(5);
    station.keyboard.press(fakes::F1);  // the restarted title's key
    station.keyboard.onTake = [&](const std::string& k) {
        record(k);
        // The changes below are made as the editor is opened, after the first poll, so that a
        // restart which cleared or reloaded these records would be noticed.
        if (k != "o") return;
        records::statusLine().sourceText = "VFO 'B '";
        records::statusLine().selectedMemory = 7;
        directory::stationDirectory().count = 1;
        directory::entry(1) = {"W1AW", "14047.5", "CW"};
    };
    run();

    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 2 , 1 , 1 , 1 , 2.5 \r\n");
    EXPECT_EQ(station.files.writes("RIGDX.PIF"), 1);
    ASSERT_EQ(atSaving.size(), 25u);
    EXPECT_EQ(atSaving[18], padded("** Saving CONFIG FILE **"));

    // The title waits for its key; the texts are as the first poll left them until then.
    const auto& title = screenAt(fakes::F1);
    EXPECT_EQ(title[0], std::string(80, 'T'));
    EXPECT_EQ(title[24], std::string(80, 'T'));
    const auto frames = rig2.frames();
    ASSERT_EQ(frameTexts(frames),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    // No frame may reach the new port before the title's key has been taken; the poll belongs
    // after it.
    EXPECT_GE(frames[0].at, station.keyboard.lastKeyTakenAt());
    // The old port saw the first start's two questions and nothing from the restart.
    EXPECT_EQ(station.rigOn(1).frames().size(), 2u);

    EXPECT_EQ(records::statusLine().vfoText, " 7074 KHz");
    EXPECT_EQ(records::statusLine().modeText, "LSB ");
    EXPECT_EQ(records::statusLine().sourceText, "VFO 'B '");
    EXPECT_EQ(records::statusLine().selectedMemory, 7);
    EXPECT_EQ(directory::stationDirectory().count, 1);
    EXPECT_EQ(directory::entry(1).name, "W1AW");
    // The settings are read at the start and again at the restart, but the directory is not read a
    // second time, which is why the entry made by hand survives.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "RIGDX.PIF"), 2);
    EXPECT_LE(std::count(reads.begin(), reads.end(), "RIGDX.DIR"), 1);
    EXPECT_FLOAT_EQ(records::settings().scanDelay, 2.5f);
    EXPECT_EQ(console::rowText(1), std::string(80, 'W'));
}

TEST_F(SettingsEditorTest, TheRestartReadsRigdxIniAgain) {
    // RIGDX.INI changes while the editor is open; the restart talks to the rig it names.
    openEditor("12cy2\r");
    station.keyboard.after(5);
    station.keyboard.press(fakes::F1);
    station.keyboard.onTake = [&](const std::string& k) {
        record(k);
        // Written only once the first start has read its options, so the first two frames go to 04
        // and the two after the restart to 2A.
        if (k == "o") station.files.put("RIGDX.INI", "rig_address = 2A\n");
    };
    run();
    EXPECT_EQ(frameTexts(station.rigOn(1).frames()),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD",
                                        "FE FE 2A 02 03 FD", "FE FE 2A 02 04 FD"}));
    EXPECT_EQ(records::rigProfile().rigAddress, 0x2A);
}

TEST_F(SettingsEditorTest, ABadRigdxIniAtTheRestartEndsTheProgramWithNothingSent) {
    openEditor("12cy2\r");
    station.keyboard.onTake = [&](const std::string& k) {
        record(k);
        if (k == "o") station.files.put("RIGDX.INI", "speed = 1234\n");
    };
    std::string message;
    station.runUntilIdle([&] {
        // Caught inside the callback, so the error ends the program's run without passing through
        // the fake station.
        try {
            shell::runProgram();
        } catch (const records::OptionsError& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(message,
              "RIGDX.INI line 1: speed \"1234\" is not one of 300 600 1200 2400 4800 9600 19200 "
              "38400 57600 115200");
    // Only the first start's poll went out.
    EXPECT_EQ(station.rigOn(1).frames().size(), 2u);
}

TEST_F(SettingsEditorTest, QuestionsInOrderAndOtherKeysAreIgnoredSilently) {
    openEditor("");
    // Each group puts refused keys before the accepted one: 3, A, Enter and the arrow before 1; F1
    // and x before 2; 1 and y before c; c, m and 1 before n. A refused key must neither answer the
    // question nor move on to the next.
    station.keyboard.type("3A\r");
    station.keyboard.press(fakes::upArrow);
    station.keyboard.type("1");
    station.keyboard.press(fakes::F1);
    station.keyboard.type("x2");
    station.keyboard.type("1yc");
    station.keyboard.type("cm");
    station.keyboard.type("1n");
    station.keyboard.type("5\r");
    run();

    const auto& q1 = screenAt("1");
    EXPECT_EQ(q1[18], std::string(80, ' '));
    EXPECT_EQ(q1[19], padded("COM PORT FOR CONTROLLER"));
    EXPECT_EQ(q1[20], padded("(1) OR (2) ?"));
    for (int r = 21; r < 25; ++r) EXPECT_EQ(q1[r], std::string(80, ' ')) << "row " << r + 1;
    const auto& q2 = screenAt("2");
    EXPECT_EQ(q2[19], padded("COM PORT FOR DUMB TERMINAL"));
    EXPECT_EQ(q2[20], padded("(1) OR (2) ?"));
    EXPECT_EQ(screenAt("c")[19], padded("(C)OLOR OR (M)ONOCHROME MONITOR ?"));
    EXPECT_EQ(screenAt("n")[19], padded("KEYBOARD BEEPS (Y/N) ?"));
    // Index 1, because the first Enter was the refused one typed at the port question.
    EXPECT_EQ(screenAt("\r", 1)[19], padded("SCAN DELAY (SECONDS)? 5"));

    // o, then one beep per accepted answer: 1, 2, c, n (still on when asked), none after 5.
    EXPECT_EQ(beeps(), 5);
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 1 , 0 , 5 \r\n");
    EXPECT_EQ(console::rowText(1), std::string(80, 'T'));
}

TEST_F(SettingsEditorTest, BeepsSwitchedOnSoundOnlyFromTheScanDelay) {
    // Starts with beeps off, the fourth value being 0, so o, 1, 2, m and y are all taken silently.
    station.writeStationFiles(" 1 , 2 , 1 , 0 , 2 \r\n");
    openEditor("12my");
    station.keyboard.after(1);
    station.keyboard.type(".5\r");
    run();
    ASSERT_EQ(beeps(), 1);
    for (const fakes::ToneRecord& t : station.speaker.tones)
        if (t.frequencyHz == fakes::beepHz) {
            // The editor opens one second after the title key and the delay is typed one second
            // after that, so a beep for an earlier answer would start before 2.0.
            EXPECT_GE(t.startsAt, 2.0);  // after the scan delay
        }
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 0 , 1 , .5 \r\n");
    // Monochrome now: the restart loads the monochrome title.
    EXPECT_EQ(console::rowText(1), std::string(80, 't'));
}

TEST_F(SettingsEditorTest, ScanDelayOutsideTheRangeIsAskedAgainSilently) {
    openEditor("12cy");
    // 0.4, 10.01, text (value 0), empty (value 0), a comma, then 10.
    station.keyboard.type(".4\r10.01\rabc\r\r2,5\r10\r");
    // Six Enters are recorded: index 0 ends .4, 1 ends 10.01, 2 ends abc, 3 the empty line, 4 ends
    // 2,5 and 5 ends 10. The upper limit itself is accepted.
    run();

    // Each rejected value brings a fresh, cleared question.
    for (int n = 1; n <= 4; ++n) {
        const auto& rows = screenAt("\r", n);
        EXPECT_EQ(rows[18], std::string(80, ' '));
        // Compares the question alone, since the text typed for the next attempt already follows
        // it.
        EXPECT_EQ(rows[19].substr(0, 22), "SCAN DELAY (SECONDS)? ") << n;
        EXPECT_EQ(rows[20], std::string(80, ' ')) << n;
    }
    const auto& afterComma = screenAt("\r", 5);
    // A comma is handled differently from a value out of range: the screen is not cleared, and the
    // question is repeated below the message.
    EXPECT_EQ(afterComma[19], padded("SCAN DELAY (SECONDS)? 2,5"));
    EXPECT_EQ(afterComma[20], padded("Redo from start"));
    EXPECT_EQ(afterComma[21], padded("SCAN DELAY (SECONDS)? 10"));
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 0);
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 1 , 1 , 10 \r\n");
}

TEST_F(SettingsEditorTest, WriteProtectedSaveIsAttemptedAgainAfterEnter) {
    // The first save is refused and the one after Enter succeeds, with no question asked again.
    station.files.failWrites("RIGDX.PIF", Condition::permissionDenied);
    openEditor("12cy3\r");
    station.keyboard.after(1);
    station.keyboard.type("\r");
    run();

    // Index 0 is the Enter that ended the scan delay; index 1 answers the prompt.
    const auto& prompt = screenAt("\r", 1);
    EXPECT_EQ(prompt[18], padded("Disk write protected. Change and press ENTER"));
    EXPECT_EQ(prompt[19], std::string(80, ' '));
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 1);
    // The refused attempt is not counted, so a single write means that the second attempt was also
    // the last.
    EXPECT_EQ(station.files.writes("RIGDX.PIF"), 1);
    EXPECT_EQ(station.files.get("RIGDX.PIF"), " 1 , 2 , 1 , 1 , 3 \r\n");
    EXPECT_EQ(console::rowText(1), std::string(80, 'T'));  // restarted, at the title
}

TEST_F(SettingsEditorTest, MissingControllerPortAtTheRestartIsReportedUntilItExists) {
    // Names port 2, which has no rig yet. The first Enter ends the scan delay and the next two
    // each answer an error prompt.
    openEditor("21cy3\r");
    station.keyboard.after(1);
    station.keyboard.type("\r");
    station.keyboard.after(1);
    station.keyboard.type("\r");
    station.keyboard.after(1);
    station.keyboard.press(" ");
    int enters = 0;
    station.keyboard.onTake = [&](const std::string& k) {
        record(k);
        // The rig appears while the third Enter is being taken, before the program acts on it, so
        // the retry that follows finds the port. The count rises on Enter alone.
        if (k == "\r" && ++enters == 3) station.rigOn(2);  // the second prompt's Enter
    };
    run();

    for (int n = 1; n <= 2; ++n) {
        const auto& prompt = screenAt("\r", n);
        EXPECT_EQ(prompt[0], padded("ERROR #  68 "));
        EXPECT_EQ(prompt[1], padded("HIT ENTER TO RESUME? "));
    }
    EXPECT_EQ(station.speaker.count(fakes::errorToneHz), 2);
    EXPECT_EQ(frameTexts(station.rigOn(2).frames()),
              (std::vector<std::string>{"FE FE 04 02 03 FD", "FE FE 04 02 04 FD"}));
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
}

TEST_F(SettingsEditorTest, JunkInTheSettingsFileAtTheRestartIsAClearConditionThenRetried) {
    // Counts reads of the settings file: 1 is the first start, 2 the restart, 3 the retry after
    // Enter.
    int reads = 0;
    station.files.onRead = [&](const std::string& name) {
        if (name != "RIGDX.PIF") return;
        ++reads;
        // Replaces what the editor has just saved with a word where a number belongs, so the
        // restart meets it on its own read.
        if (reads == 2) station.files.put("RIGDX.PIF", " 1 , 2 , colour , 1 , 2 \r\n");
        // Written without the padding that the program's own saves have, which must be accepted
        // too.
        if (reads == 3) station.files.put("RIGDX.PIF", "1,2,0,1,4\r\n");
    };
    openEditor("12cy3\r");
    station.keyboard.after(1);
    station.keyboard.type("\r");
    run();

    const auto& prompt = screenAt("\r", 1);
    EXPECT_EQ(prompt[0], padded("ERROR #  54 "));
    EXPECT_EQ(prompt[1], padded("HIT ENTER TO RESUME? "));
    EXPECT_EQ(reads, 3);
    // The 4 comes from the file as reread; the 3 typed in the editor would mean the retry had used
    // remembered answers.
    EXPECT_FLOAT_EQ(records::settings().scanDelay, 4.0f);
    EXPECT_EQ(console::rowText(1), std::string(80, 't'));  // the monochrome title of the file
}

}  // namespace
