// What the link reports, drawn.
#include "shell/link_view.h"

#include "console/console.h"
#include "console/devices.h"
#include "link/rig_link.h"

namespace shell {
namespace {

void showScreen() {
    if (console::devices().screen) console::devices().screen->present(console::state());
}

void showPollBanner() {
    console::clearWindow();
    console::moveCursor(25, 28);
    console::writeText("** REQUESTING STATUS **");
}

// The texts are drawn afresh by the command loop, so a shorter one leaves nothing behind.
void clearForNewStatus() {
    console::clearWindow();
}

}  // namespace

void installLinkView() {
    riglink::setReports({showScreen, showPollBanner, clearForNewStatus});
}

}  // namespace shell
