// Load and save of a full 500-entry station directory, in process against the in-memory file
// store: the whole start-up read and the whole save on leaving the browser.
#include <benchmark/benchmark.h>

#include <string>

#include "directory/store.h"
#include "tests/support/fakes.h"

namespace {

std::string fullDirectoryFile() {
    std::string file = " 500 \r\n";
    for (int n = 1; n <= directory::capacity; ++n)
        file += "STATION NUMBER " + std::to_string(n) + " OF THE LIST," +
                std::to_string(1800 + n * 50) + ".5,USB\r\n";
    return file;
}

void loadFullDirectory(benchmark::State& state) {
    fakes::FakeStation station;
    station.files.put("RIGDX.DIR", fullDirectoryFile());
    for (auto _ : state) {
        directory::loadDirectory();
        benchmark::DoNotOptimize(directory::stationDirectory().count);
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) *
                            static_cast<long>(fullDirectoryFile().size()));
}
BENCHMARK(loadFullDirectory);

void saveFullDirectory(benchmark::State& state) {
    fakes::FakeStation station;
    station.files.put("RIGDX.DIR", fullDirectoryFile());
    directory::loadDirectory();
    for (auto _ : state) {
        directory::stationDirectory().modified = true;
        directory::saveDirectory();
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) *
                            static_cast<long>(fullDirectoryFile().size()));
}
BENCHMARK(saveFullDirectory);

}  // namespace

BENCHMARK_MAIN();
