// The records of the whole run.
#include "records/records.h"

namespace records {
namespace {
Settings theSettings;
StatusLine theStatusLine;
ControlFlags theFlags;
}  // namespace

Settings& settings() {
    return theSettings;
}
StatusLine& statusLine() {
    return theStatusLine;
}
ControlFlags& controlFlags() {
    return theFlags;
}

void resetRecords() {
    theSettings = Settings{};
    theStatusLine = StatusLine{};
    theFlags = ControlFlags{};
}

}  // namespace records
