// The records of the whole run.
#include "records/records.h"

#include "records/station_options.h"

namespace records {
namespace {
Settings theSettings;
StatusLine theStatusLine;
ControlFlags theFlags;
civ::RigProfile theProfile = civ::firstRig;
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

void resetRecords() {
    theSettings = Settings{};
    theStatusLine = StatusLine{};
    theFlags = ControlFlags{};
    theProfile = civ::firstRig;
    stationOptions() = StationOptions{};
}

}  // namespace records
