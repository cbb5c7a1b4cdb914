// The rigdx-dir command: export, import and check of the station directory file in a folder.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace dirtool {

// Exit statuses: everything mapped, some rows or entries reported, a usage or file error.
enum class ExitStatus : int { clean = 0, reported = 1, failed = 2 };

// Runs the command `args` (without the program name) on the directory file in `folder`;
// relative file arguments are taken as given (from the current directory).
ExitStatus runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                   std::ostream& out, std::ostream& err);

}  // namespace dirtool
