// The emergency key taken out of the keys as they are read.
#include "shell/emergency_key.h"

namespace shell {

std::string EmergencyKeyboard::readKey() {
    std::string key = keys_.readKey();
    if (key != emergencyKey) return key;
    if (dropTransmit_) dropTransmit_();
    return {};
}

}  // namespace shell
