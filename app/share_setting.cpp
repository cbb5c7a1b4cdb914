// The `share` line of RIGDX.INI. Read in a file of its own: the options reader still carries
// the provisional profile record, which must not meet civ/civ.h in one file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "app/shared_port.h"
#include "records/station_options.h"

namespace app {

std::optional<ShareSetting> readShareSetting(std::string& fault) {
    const std::filesystem::path path = records::stationOptionsFileName;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (status.type() != std::filesystem::file_type::regular) {
        fault = records::faultMessage({0, "not a regular file"});
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof()) {
        fault = records::faultMessage({0, "cannot be read"});
        return std::nullopt;
    }
    const auto parsed = records::parseStationOptions(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (const auto* wrong = std::get_if<records::OptionsFault>(&parsed)) {
        fault = records::faultMessage(*wrong);
        return std::nullopt;
    }
    const auto& options = std::get<records::StationOptions>(parsed);
    if (!options.share) return std::nullopt;
    return ShareSetting{options.share->host, options.share->port};
}

}  // namespace app
