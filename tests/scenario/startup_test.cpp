// Start-up to the command loop, the status poll against the simulated rig, and exit.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <optional>

#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "tests/support/fakes.h"

namespace {

using fakes::FakeStation;

// Tests put files and keys into the station first and then call run(), because runProgram consumes
// the whole script inside that one call.
class StartupTest : public ::testing::Test {
  protected:
    FakeStation station;
    // Starts at -1 so that a check for 0 can pass only after runProgram has returned and its
    // result has been stored.
    int status = -1;
    void run() {
        station.runUntilIdle([&] { status = shell::runProgram(); });
    }
};

TEST_F(StartupTest, TitleWaitsForAKeyThenPollsAndShowsTheWorkingScreen) {
    station.writeStationFiles();
    station.keyboard.after(1.0);
    station.keyboard.press(fakes::F1);
    run();
    EXPECT_EQ(station.rigOn(1).frames().size(), 2u);
    EXPECT_EQ(fakes::hex(station.rigOn(1).frames()[0].bytes), "FE FE 04 02 03 FD");
    // The key comes at 1.0 s, so an earlier time stamp here would mean the rig was questioned
    // before the title screen was answered.
    EXPECT_GE(station.rigOn(1).frames()[0].at, 1.0);
    EXPECT_EQ(records::statusLine().vfoText, " 14250 KHz");
    EXPECT_EQ(records::statusLine().modeText, "USB ");
    // Rows 1-18 show the working picture, row 19 the date and time, row 25 the status line.
    EXPECT_EQ(console::rowText(1), std::string(80, 'W'));
    EXPECT_EQ(console::rowText(19).substr(59, 12), "03-05-2024  ");
    EXPECT_EQ(console::rowText(25).substr(0, 21), " VFO FREQ-> 14250 KHz");
    EXPECT_EQ(console::rowText(25).substr(44, 13), " MODE-> USB  ");
}

TEST_F(StartupTest, ExitWithYesEndsWithStatusZeroAndABlankScreen) {
    station.writeStationFiles();
    // The space answers the title screen, e asks for the exit and y confirms it.
    station.keyboard.type(" ey");
    run();
    EXPECT_EQ(status, 0);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(console::rowText(r), std::string(80, ' '));
}

}  // namespace

namespace {

TEST(StartupFailures, BeforeRecoveryAFailureEndsTheProgramNamingTheFile) {
    struct Case {
        const char* file;
        // No value means the file is removed; a value replaces what writeStationFiles put there.
        std::optional<std::string> content;
        console::Condition condition;
    };
    const Case cases[] = {
        {"RIGDX.PIF", std::nullopt, console::Condition::fileNotFound},
        {"RIGDX.PIF", " 1 , 2 , 1 \r\n", console::Condition::inputPastEnd},
        {"RIGDX.PIF", " 1 , 2 , X , 1 , 2 \r\n", console::Condition::badFileMode},
    };
    for (const Case& c : cases) {
        // A new station for each case keeps one broken file and its recorded frames out of the
        // next case.
        fakes::FakeStation station;
        station.writeStationFiles();
        if (c.content)
            station.files.put(c.file, *c.content);
        else
            station.files.remove(c.file);
        try {
            station.runUntilIdle([] { shell::runProgram(); });
            // Reached only if runProgram returns normally; otherwise an ignored bad file would go
            // unreported.
            ADD_FAILURE() << "no failure";
        } catch (const console::Failure& f) {
            EXPECT_EQ(f.condition(), c.condition);
            EXPECT_NE(f.subject().find(c.file), std::string::npos);
        }
        EXPECT_TRUE(station.rigOn(1).frames().empty());
    }
}

TEST(StartupFailures, AMissingControllerPortEndsTheProgram) {
    fakes::FakeStation station;
    // The first number selects the controller port. Nothing is attached to port 2, so opening it
    // fails with COM2 as the subject.
    station.writeStationFiles(" 2 , 1 , 1 , 1 , 2 \r\n");
    try {
        station.runUntilIdle([] { shell::runProgram(); });
        ADD_FAILURE() << "no failure";
    } catch (const console::Failure& f) {
        EXPECT_EQ(f.condition(), console::Condition::deviceUnavailable);
        EXPECT_EQ(f.subject(), "COM2");
    }
}

}  // namespace
