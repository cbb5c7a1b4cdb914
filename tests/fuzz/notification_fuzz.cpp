// Fuzz target: random byte streams, line errors and timings through the receive notification
// and the status poll. Nothing fails, hangs or nests; the status texts stay ones the line shows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "shell/error_recovery.h"
#include "tests/support/fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fakes::FakeStation station;
    station.writeStationFiles();
    fakes::RigEndpoint& rig = station.rigOn(1);
    rig.rig.options.silent = true;
    records::loadSettings();
    console::setWindow(19, 25);
    riglink::openControllerPort();
    shell::installErrorRecovery();

    // Each input byte pair: a delay in milliseconds and a byte, bit 8 of the delay a line error.
    double at = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        at += (data[i] & 0x7F) / 1000.0;
        rig.deliver({data[i + 1]}, at, (data[i] & 0x80) != 0);
    }
    station.keyboard.type("\r\r\r\r");
    station.runUntilIdle([&] {
        riglink::requestStatus();
        riglink::pauseSeconds(at + 1.0);
    });
    const records::StatusLine& status = records::statusLine();
    if (status.vfoText.size() > 20 || status.modeText.size() > 5) std::abort();
    if (riglink::rigLink().delivering) std::abort();
    return 0;
}
