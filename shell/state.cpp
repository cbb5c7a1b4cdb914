// The shared records and the one reset every test fixture uses.
#include "shell/state.h"

#include "console/console.h"
#include "console/failure.h"
#include "directory/store.h"
#include "link/rig_link.h"

namespace shell {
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

void resetSharedState() {
    theSettings = Settings{};
    theStatusLine = StatusLine{};
    theFlags = ControlFlags{};
    console::resetConsole();
    console::installRecoveryHandler(nullptr);
    riglink::resetLink();
    directory::resetDirectory();
}

}  // namespace shell
