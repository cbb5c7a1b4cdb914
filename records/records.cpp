// The records of the whole run.
#include "records/records.h"

#include "records/rig_state.h"
#include "records/station_options.h"

namespace records {
namespace {
// Holds one shared instance of five run-wide records and hands out mutable references, so a write
// through an accessor is seen by later readers.
Settings theSettings;
StatusLine theStatusLine;
ControlFlags theFlags;
civ::RigProfile theProfile = civ::firstRig;
RigState theRigState;
}  // namespace

Settings& settings() {
    return theSettings;
}
StatusLine& statusLine() {
    return theStatusLine;
}
civ::RigProfile& rigProfile() {
    return theProfile;
}
ControlFlags& controlFlags() {
    return theFlags;
}
RigState& rigState() {
    return theRigState;
}

// Assigns over the existing objects, so references handed out earlier stay valid and show the
// fresh values.
void resetRecords() {
    theSettings = Settings{};
    theStatusLine = StatusLine{};
    theFlags = ControlFlags{};
    theProfile = civ::firstRig;
    theRigState = RigState{};
    stationOptions() = StationOptions{};
}

}  // namespace records
