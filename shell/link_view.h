// The shell's view of what the link reports: the screen shown at every check point, the
// banner of the operator's poll, the command area drawn afresh when the status texts change.
#pragma once

namespace shell {

// Installs the view into the link, for the whole run.
void installLinkView();

}  // namespace shell
