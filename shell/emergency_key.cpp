// The emergency key taken out of the keys as they are read, and the transmit banner kept on
// every screen at the same reads.
#include "shell/emergency_key.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "link/transmit.h"

namespace shell {
namespace {

// Top right, on row 1: the border or the title line of every picture, the browser and the
// editors, and never the command window (rows 19 to 25) where prompts, menus, the recovery
// prompt and terminal mode write, nor the status line.
constexpr int bannerRow = 1;
constexpr int bannerColumn = console::columns - static_cast<int>(transmitBanner.size()) + 1;
constexpr std::uint8_t bannerAttribute = 4 * 16 + 15;  // bright white on red

std::size_t cell(int column) {
    return 160 * static_cast<std::size_t>(bannerRow - 1) + 2 * static_cast<std::size_t>(column - 1);
}

struct Corner {
    std::array<std::uint8_t, 2 * transmitBanner.size()> under{};
    bool shown = false;
};
Corner corner;

bool bannerStands() {
    const console::Page& page = console::state().pages[0];
    for (std::size_t i = 0; i < transmitBanner.size(); ++i)
        if (page[cell(bannerColumn) + 2 * i] != static_cast<std::uint8_t>(transmitBanner[i]) ||
            page[cell(bannerColumn) + 2 * i + 1] != bannerAttribute)
            return false;
    return true;
}

}  // namespace

void keepTransmitBanner() {
    console::Page& page = console::state().pages[0];
    const auto at = page.begin() + static_cast<std::ptrdiff_t>(cell(bannerColumn));
    if (riglink::transmitNotOff()) {
        if (bannerStands()) return;
        // What the screen drew there since is what comes back when transmit ends.
        std::copy(at, at + static_cast<std::ptrdiff_t>(corner.under.size()), corner.under.begin());
        for (std::size_t i = 0; i < transmitBanner.size(); ++i) {
            at[static_cast<std::ptrdiff_t>(2 * i)] = static_cast<std::uint8_t>(transmitBanner[i]);
            at[static_cast<std::ptrdiff_t>(2 * i + 1)] = bannerAttribute;
        }
        corner.shown = true;
        return;
    }
    if (!corner.shown) return;
    if (bannerStands()) std::copy(corner.under.begin(), corner.under.end(), at);
    corner.shown = false;
}

void resetTransmitBanner() {
    corner = Corner{};
}

std::string EmergencyKeyboard::readKey() {
    // The key after it is handed on at once: a wait would not wake for a key already typed.
    for (;;) {
        std::string key = keys_.readKey();
        keepTransmitBanner();
        // With nothing to end it is a key like any other (terminal mode sends it on).
        if (key != emergencyKey || !riglink::transmitNotOff()) return key;
        if (dropTransmit_) dropTransmit_();
    }
}

}  // namespace shell
