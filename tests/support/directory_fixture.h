// The scenario fixture of the directory tests: a station whose program is started, passes the
// title with a key, opens the browser with T and then takes the keys each test scripts. The
// frames a test looks at are those written from the moment the browser opened, whatever the
// start-up sent before it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "directory/store.h"
#include "records/records.h"
#include "shell/startup.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace directory_scenario {

// The browser's prompt on row 25 as far as the "? " behind it.
inline const std::string prompt =
    "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? ";

// TIME SIGNAL, NET and a CW station: a directory of 3.
inline const std::string threeEntries =
    " 3 \r\nTIME SIGNAL,5000,AM\r\nNET,3940,LSB\r\nCW CLUB,7040.5,CW\r\n";

// Notes how many frames the rig had when the browser opened (key T taken by the command loop),
// so a test sees the browser's frames whatever the start-up sent before.
class BrowserOpening {
  public:
    // The rig is the one on port 1 when the key comes, so a test may put its own there first.
    explicit BrowserOpening(fakes::FakeStation& station) : station_(station) {
        station.keyboard.onTake = [this](const std::string& key) {
            if (!from_ && (key == "T" || key == "t")) from_ = station_.rigOn(1).frames().size();
        };
    }
    BrowserOpening(const BrowserOpening&) = delete;
    BrowserOpening& operator=(const BrowserOpening&) = delete;
    std::vector<fakes::SentWrite> frames() const {
        std::vector<fakes::SentWrite> all = station_.rigOn(1).frames();
        if (!from_ || all.size() <= *from_) return {};
        return {all.begin() + static_cast<long>(*from_), all.end()};
    }

  private:
    fakes::FakeStation& station_;
    std::optional<std::size_t> from_;
};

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
    // Frames written since the browser opened.
    std::vector<fakes::SentWrite> framesInBrowser() const { return opening_.frames(); }
    std::vector<std::string> hexFrames(const std::vector<fakes::SentWrite>& frames) {
        return fakes::frameTexts(frames);
    }
    int clicks() const { return station.speaker.count(fakes::beepHz); }
    int errorTones() const { return station.speaker.count(fakes::errorToneHz); }
    std::string savedFile() { return station.files.get("RIGDX.DIR").value_or("<none>"); }
    std::string row(int r) { return console::rowText(r); }

  private:
    BrowserOpening opening_{station};
};

}  // namespace directory_scenario
