// Processor cost of the link beyond the pauses it asks for: key R to the first byte of the 03h
// frame, and the whole status poll against the simulated transceiver. The virtual clock makes
// the pauses free, so what is measured is the program's own work.
#include <benchmark/benchmark.h>

#include <chrono>

#include "console/console.h"
#include "link/rig_link.h"
#include "link/status_poll.h"
#include "records/settings_file.h"
#include "shell/command_loop.h"
#include "tests/support/fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

// A rig endpoint that notes the real time of the first byte written to it.
class TimedRig : public fakes::RigEndpoint {
  public:
    using RigEndpoint::RigEndpoint;
    Clock::time_point firstWrite{};

  protected:
    void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) override {
        if (firstWrite == Clock::time_point{}) firstWrite = Clock::now();
        RigEndpoint::onBytes(bytes, lastArrival);
    }
};

struct Station {
    fakes::FakeStation station;
    TimedRig* rig = nullptr;
    Station() {
        station.writeStationFiles();
        station.clock.idleLimit = console::never;
        auto timed = std::make_shared<TimedRig>(station.clock);
        rig = timed.get();
        station.ports.endpoints[1] = timed;
        records::loadSettings();
        console::setWindow(19, 25);
        riglink::openControllerPort();
    }
};

void BM_KeyRToFirstFrameByte(benchmark::State& state) {
    Station s;
    for (auto _ : state) {
        s.rig->firstWrite = {};
        const auto start = Clock::now();
        shell::commandForKey("R")();
        if (s.rig->firstWrite < start) {
            state.SkipWithError("key R sent no frame");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(s.rig->firstWrite - start).count());
        // The records of every write and frame would grow with each iteration.
        s.rig->writes.clear();
        s.rig->rig.forgetFrames();
    }
}
// The measured part is a fifth of the iteration (the rest is the poll), so a fixed count keeps
// the run from growing to fill the default measuring time with that part alone.
BENCHMARK(BM_KeyRToFirstFrameByte)
    ->UseManualTime()
    ->Iterations(50000)
    ->Unit(benchmark::kMicrosecond);

void BM_WholeStatusPoll(benchmark::State& state) {
    Station s;
    for (auto _ : state) {
        riglink::requestStatus();
        s.rig->writes.clear();
        s.rig->rig.forgetFrames();
    }
}
BENCHMARK(BM_WholeStatusPoll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
