// The ready station folder, found from the running program's own path.
#include "platform/ready_station.h"

#include <filesystem>
#include <system_error>

#include "build_info.h"

namespace platform {

std::string readyStationFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside =
            fs::canonical(program.parent_path() / build_info::stationFromPrograms, error);
        if (!error && fs::is_regular_file(beside / "RIGDX.PIF", error)) return beside.string();
    }
    return std::string(build_info::installedStation);
}

}  // namespace platform
