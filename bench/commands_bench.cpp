// Wall time from the operator's key to the first byte of the frame it causes, in-process with
// the fakes: the Enter of key F's answer to the 05h frame, and key M's mode key to the 06h frame.
// The virtual clock makes the pauses cost nothing, so what is measured is the code path itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "console/console.h"
#include "link/rig_link.h"
#include "tests/support/fakes.h"

namespace {

using WallClock = std::chrono::steady_clock;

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
        if (bytes.size() > 4 && bytes[4] == command) frameAt = WallClock::now();
        RigEndpoint::onBytes(bytes, lastArrival);
    }
};

void keyToFrame(benchmark::State& state, void (*command)(), const std::string& answer,
                const std::string& stampKey, std::uint8_t frameCommand) {
    fakes::FakeStation station;
    auto rig = std::make_shared<StampingRig>(station.clock);
    rig->command = frameCommand;
    rig->closeWaitsForOutput = true;
    station.ports.endpoints[1] = rig;
    StampingKeyboard keyboard(station.keyboard, stampKey);
    console::devices().keyboard = &keyboard;
    console::setWindow(19, 25);
    riglink::openControllerPort();
    for (auto _ : state) {
        station.keyboard.type(answer);
        station.runUntilIdle(command);
        const std::chrono::duration<double> elapsed = rig->frameAt - keyboard.keyAt;
        state.SetIterationTime(elapsed.count());
        rig->writes.clear();
    }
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
    station.rigOn(1).closeWaitsForOutput = true;
    console::setWindow(19, 25);
    riglink::openControllerPort();
    for (auto _ : state) {
        station.keyboard.type("14250\r");
        station.runUntilIdle(commands::enterFrequency);
        station.rigOn(1).writes.clear();
    }
}

}  // namespace

BENCHMARK(frequencyEnterTo05Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(modeKeyTo06Frame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(wholeFrequencyCommand)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
