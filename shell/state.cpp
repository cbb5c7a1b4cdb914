// Everything back to program entry.
#include "shell/state.h"

#include "console/console.h"
#include "console/failure.h"
#include "directory/store.h"
#include "link/rig_link.h"
#include "records/records.h"
#include "shell/emergency_key.h"
#include "shell/error_recovery.h"
#include "shell/link_view.h"

namespace shell {

// Puts each subsystem's shared state back in turn and leaves no recovery handler installed. The
// link view goes in after the link's own reset, so that reset cannot undo it.
void resetSharedState() {
    records::resetRecords();
    console::resetConsole();
    console::installRecoveryHandler(nullptr);
    resetTransmitBanner();
    resetRecovery();
    riglink::resetLink();
    installLinkView();
    directory::resetDirectory();
}

}  // namespace shell
