// The key click and the error tone.
#pragma once

namespace records {

void beep();
void errorTone();

}  // namespace records
