// Where the ready station folder is that a new user copies.
#pragma once

#include <string>

namespace platform {

// The folder beside the running program's installation (share/rigdx/station next to its bin
// folder, wherever the package was installed or unpacked), else where the build installs it.
std::string readyStationFolder();

}  // namespace platform
