// A station whose RIGDX.INI picks a rig profile, with the simulated rig answering as a rig of
// the table, in the command-loop state with the controller port open.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "civ/rig_profiles.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "records/station_options.h"
#include "tests/support/fakes.h"
#include "tests/support/screen_text.h"

namespace {

// A station whose RIGDX.INI says `ini`, its simulated rig answering as `simulated`, in the
// command-loop state with the controller port open.
struct ProfileHarness {
    fakes::FakeStation station;
    fakes::RigEndpoint& rig = station.rigOn(1);

    ProfileHarness(const std::string& ini, const char* simulated,
                   std::uint32_t startHz = 14250000) {
        station.files.put("RIGDX.INI", ini);
        records::loadStationOptions();
        rig.rig.facts = sim::factsOf(*civ::findRigProfile(simulated));
        rig.rig.facts.address = records::rigProfile().rigAddress;
        rig.rig.state.vfo[0].frequencyHz = startHz;
        console::setWindow(19, 25);
        riglink::openControllerPort();
    }
    bool run(const std::function<void()>& command, const std::string& keys = {}) {
        station.keyboard.type(keys);
        bool returned = false;
        station.runUntilIdle([&] {
            command();
            returned = true;
        });
        return returned;
    }
    std::vector<std::string> frames() const { return fakes::frameTexts(rig.writes); }
    int errorTones() const { return station.speaker.count(fakes::errorToneHz); }
};

}  // namespace
