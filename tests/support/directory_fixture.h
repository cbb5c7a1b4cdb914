// The scenario fixture of the directory tests: a station whose program is started, passes the
// title with a key, opens the browser with T and then takes the keys each test scripts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "directory/store.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "tests/support/fakes.h"

namespace directory_scenario {

// The browser's prompt on row 25 as far as the "? " behind it.
inline const std::string prompt =
    "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? ";

// TIME SIGNAL, NET and a CW station: a directory of 3.
inline const std::string threeEntries =
    " 3 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\nCW CLUB,7040.5,CW\r\n";

class DirectoryScenario : public ::testing::Test {
  protected:
    fakes::FakeStation station;

    void SetUp() override { station.writeStationFiles(); }

    void useDirectory(const std::string& file) { station.files.put("RIGDX.DIR", file); }
    // A directory of `count` entries; entry n is "STATION n" on 7000 + n kHz in USB.
    void useNumberedDirectory(int count) {
        std::string file = " ";
        file += std::to_string(count) + " \r\n";
        for (int n = 1; n <= count; ++n) {
            file += "STATION ";
            file += std::to_string(n) + "," + std::to_string(7000 + n) + ",USB\r\n";
        }
        useDirectory(file);
    }

    // Start-up, the title key and T; then `keys`, all ready at once.
    void browse(const std::string& keys = {}) {
        station.keyboard.type(" T");
        station.keyboard.type(keys);
    }
    void run() {
        station.runUntilIdle([] { shell::runProgram(); });
    }

    fakes::RigEndpoint& rig() { return station.rigOn(1); }
    // Frames written after the start-up status poll (its 03h and 04h questions).
    std::vector<fakes::SentWrite> framesAfterStartup() {
        std::vector<fakes::SentWrite> all = rig().frames();
        if (all.size() <= 2) return {};
        return {all.begin() + 2, all.end()};
    }
    std::vector<std::string> hexFrames(const std::vector<fakes::SentWrite>& frames) {
        std::vector<std::string> out;
        for (const fakes::SentWrite& f : frames) out.push_back(fakes::hex(f.bytes));
        return out;
    }
    int clicks() const { return station.speaker.count(2500); }
    int errorTones() const { return station.speaker.count(50); }
    std::string savedFile() { return station.files.get("RIGDX.DIR").value_or("<none>"); }
    std::string row(int r) { return console::rowText(r); }
};

}  // namespace directory_scenario
