// The emergency key taken out of the keys as they are read.
#include "shell/emergency_key.h"

namespace shell {

std::string EmergencyKeyboard::readKey() {
    // The key after it is handed on at once: a wait would not wake for a key already typed.
    for (;;) {
        std::string key = keys_.readKey();
        if (key != emergencyKey) return key;
        if (dropTransmit_) dropTransmit_();
    }
}

}  // namespace shell
