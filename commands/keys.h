// Waiting for the operator's key in a dialogue, with the link's check points meanwhile.
#pragma once

#include <string>

namespace commands {

// Polls the keyboard until a key comes, offering a check point on every pass.
std::string waitForKey();

}  // namespace commands
