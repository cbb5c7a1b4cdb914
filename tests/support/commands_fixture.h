// A fixture that puts the system in the command-loop state (window on rows 19 to 25, default
// settings, controller port open on the simulated rig) so a test can call one command directly
// with scripted keys, then read the frames on the wire, the tones, the screen and the records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "shell/command_loop.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace fakes {

inline const std::string pollFrequency = "FE FE 04 02 03 FD";
inline const std::string pollMode = "FE FE 04 02 04 FD";

// One whole station per instance; table-driven tests make a fresh one for every case.
struct CommandHarness {
    FakeStation station;
    RigEndpoint& rig = station.rigOn(1);
    records::StatusLine& status = records::statusLine();
    records::ControlFlags& flags = records::controlFlags();

    CommandHarness() {
        console::setWindow(19, 25);
        riglink::openControllerPort();
    }

    // Runs `command`; true when it returned, false when it was left waiting for input.
    bool run(void (*command)()) {
        bool returned = false;
        station.runUntilIdle([&] {
            command();
            returned = true;
        });
        return returned;
    }

    // Every frame written so far, as hex text, oldest first.
    std::vector<std::string> frames() const { return frameTexts(rig.writes); }
    double frameTime(std::size_t index) const { return rig.writes.at(index).at; }

    int beeps() const { return station.speaker.count(beepHz); }
    int errorTones() const { return station.speaker.count(errorToneHz); }
    std::vector<int> tonePitches() const {
        std::vector<int> pitches;
        for (const ToneRecord& t : station.speaker.tones) pitches.push_back(t.frequencyHz);
        return pitches;
    }

    // Row r of the screen with its trailing blanks cut off.
    static std::string row(int r) {
        std::string text = console::rowText(r);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // The command area, rows 19 to 25, each row with its trailing blanks cut off.
    static std::vector<std::string> commandArea() {
        std::vector<std::string> rows;
        for (int r = 19; r <= 25; ++r) rows.push_back(row(r));
        return rows;
    }
    // The command area of a dialogue shown afresh: an empty row 19, `line` on row 20, no more.
    static std::vector<std::string> areaWithOnly(const std::string& line) {
        return {"", line, "", "", "", "", ""};
    }
    // The status line as the command loop draws it after a command.
    static std::string statusRow() {
        console::clearWindow();
        shell::drawStatusLine();
        return console::rowText(25);
    }
};

class CommandFixture : public ::testing::Test, public CommandHarness {};

}  // namespace fakes

// The names every command test file uses, for one using-directive.
namespace commands_scenario {

using fakes::CommandFixture;
using fakes::CommandHarness;
using fakes::pollFrequency;
using fakes::pollMode;
using Strings = std::vector<std::string>;

}  // namespace commands_scenario
