// Wall time from the operator's key to the first byte of the frame it causes, in-process with
// the fakes: the Enter of key F's answer to the 05h frame, and key M's mode key to the 06h frame.
// Each iteration runs the whole command, status poll included, as the key does in the program;
// the virtual clock makes the pauses cost nothing, so what is measured is the code path itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "tests/support/fakes.h"

namespace {

using WallClock = std::chrono::steady_clock;

// The key-to-frame time is a few hundred nanoseconds of an iteration that costs some ten
// microseconds (the poll after the frame), so a run sized by the measured time alone would take
// millions of iterations and minutes; a fixed count keeps the run short and the figure steady.
constexpr benchmark::IterationCount keyToFrameIterations = 20000;

// Notes the wall time a given key is handed to the program.
class StampingKeyboard : public console::Keyboard {
  public:
    StampingKeyboard(fakes::ScriptedKeyboard& inner, std::string stampKey)
        : inner_(inner), stampKey_(std::move(stampKey)) {}
    std::string readKey() override {
        std::string key = inner_.readKey();
        if (key == stampKey_) keyAt = WallClock::now();
        return key;
    }
    WallClock::time_point keyAt{};

  private:
    fakes::ScriptedKeyboard& inner_;
    std::string stampKey_;
};

// Notes the wall time the first frame with a given command reaches the wire.
class StampingRig : public fakes::RigEndpoint {
  public:
    using RigEndpoint::RigEndpoint;
    std::uint8_t command = 0;
    WallClock::time_point frameAt{};

  protected:
    void onBytes(std::span<const std::uint8_t> bytes, double lastArrival) override {
        if (frameAt == WallClock::time_point{} && bytes.size() > 4 && bytes[4] == command)
            frameAt = WallClock::now();
        RigEndpoint::onBytes(bytes, lastArrival);
    }
};

void keyToFrame(benchmark::State& state, void (*command)(), const std::string& answer,
                const std::string& stampKey, std::uint8_t frameCommand) {
    fakes::FakeStation station;
    auto rig = std::make_shared<StampingRig>(station.clock);
    rig->command = frameCommand;
    station.ports.endpoints[1] = rig;
    StampingKeyboard keyboard(station.keyboard, stampKey);
    console::devices().keyboard = &keyboard;
    console::setWindow(19, 25);
    riglink::openControllerPort();
    double worst = 0;
    for (auto _ : state) {
        keyboard.keyAt = {};
        rig->frameAt = {};
        station.keyboard.type(answer);
        station.runUntilIdle(command);
        if (keyboard.keyAt == WallClock::time_point{} || rig->frameAt < keyboard.keyAt) {
            state.SkipWithError("the key did not lead to its frame");
            break;
        }
        const std::chrono::duration<double> elapsed = rig->frameAt - keyboard.keyAt;
        state.SetIterationTime(elapsed.count());
        worst = std::max(worst, elapsed.count());
        // What the fakes record for each command would otherwise grow with every iteration.
        rig->writes.clear();
        rig->rig.forgetFrames();
        station.speaker.tones.clear();
    }
    state.counters["worst_us"] = worst * 1e6;
}

void frequencyEnterTo05Frame(benchmark::State& state) {
    keyToFrame(state, commands::enterFrequency, "14250\r", "\r", 0x05);
}

void modeKeyTo06Frame(benchmark::State& state) {
    keyToFrame(state, commands::chooseMode, "u", "u", 0x06);
}

// The whole of key F with its status poll; only the wall time, the pauses being virtual.
void wholeFrequencyCommand(benchmark::State& state) {
    fakes::FakeStation station;
    station.rigOn(1);
    console::setWindow(19, 25);
    riglink::openControllerPort();
    for (auto _ : state) {
        station.keyboard.type("14250\r");
        station.runUntilIdle(commands::enterFrequency);
        station.rigOn(1).writes.clear();
        station.rigOn(1).rig.forgetFrames();
        station.speaker.tones.clear();
    }
}

}  // namespace

BENCHMARK(frequencyEnterTo05Frame)
    ->UseManualTime()
    ->Iterations(keyToFrameIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(modeKeyTo06Frame)
    ->UseManualTime()
    ->Iterations(keyToFrameIterations)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeFrequencyCommand)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
