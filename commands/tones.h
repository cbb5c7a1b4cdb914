// The key click and the error tone.
#pragma once

namespace commands {

void beep();
void errorTone();

}  // namespace commands
