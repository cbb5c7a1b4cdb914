// A scratch folder made the current directory for one test and left again afterwards, so the
// back-ends' "names relative to the current directory" are tested as they are used.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace platform_test {

class TempFolder {
  public:
    TempFolder() : home_(std::filesystem::current_path()) {
        std::filesystem::current_path(scratch_.path());
    }
    ~TempFolder() { std::filesystem::current_path(home_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return scratch_.path(); }

    // By name in the current directory, as the code under test sees it.
    static void put(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every name in the folder, sorted: shows that no temporary file was left behind.
    std::vector<std::string> names() const {
        const auto sorted = scratch_.names();
        return {sorted.begin(), sorted.end()};
    }

  private:
    // Declared first: the folder exists before it is entered and is removed after it is left.
    test_support::ScratchFolder scratch_{"rigdx"};
    std::filesystem::path home_;
};

}  // namespace platform_test
