// The dialogues' wait for a key.
#include "commands/keys.h"

#include "console/console.h"
#include "link/rig_link.h"

namespace commands {

std::string waitForKey() {
    for (;;) {
        std::string key = console::readKey();
        if (!key.empty()) return key;
        riglink::pollReceive();
        console::idle();
    }
}

}  // namespace commands
