// The key click sounds only with key beeps on; the error tone always sounds.
#include "commands/tones.h"

#include "console/console.h"
#include "records/records.h"

namespace commands {

void beep() {
    if (records::settings().keyBeeps == 0) return;
    console::tone(2500, 1);
}

void errorTone() {
    console::tone(50, 5);
}

}  // namespace commands
