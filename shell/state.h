// The one reset every test fixture uses.
#pragma once

namespace shell {

// Everything back to program entry: records, console, link, directory, recovery.
void resetSharedState();

}  // namespace shell
