// The key click and the error tone.
#pragma once

namespace shell {

void beep();
void errorTone();

}  // namespace shell
