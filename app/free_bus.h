// The free bus shared out: the shared control port, flrig's port and the virtual CI-V ports
// each get a turn at the command prompt, one piece of bus work a pass, in rotation.
#pragma once

#include <functional>

namespace app {

// Adds a task (true when it used the bus) to the rotation; the id removes it again.
int addFreeBusTask(std::function<bool()> task);
void removeFreeBusTask(int id);

}  // namespace app
