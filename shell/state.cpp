// Everything back to program entry.
#include "shell/state.h"

#include "console/console.h"
#include "console/failure.h"
#include "directory/store.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "shell/emergency_key.h"

namespace shell {

void resetSharedState() {
    records::resetRecords();
    console::resetConsole();
    console::installRecoveryHandler(nullptr);
    resetTransmitBanner();
    riglink::resetLink();
    directory::resetDirectory();
}

}  // namespace shell
