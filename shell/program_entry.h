// What rigdx says outside its screen: the answers to --help and --version, and the line of
// advice that follows a failure ending the program before it is up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure.h"

namespace shell {

// Printed instead of running the station: `text` goes to standard output when `status` is 0,
// to standard error otherwise.
struct CommandLineAnswer {
    int status = 0;
    std::string text;
};

inline constexpr int usageStatus = 2;

// No arguments: nothing, and the station runs. --help (-h) and --version answer with status 0;
// anything else is a usage error. --help names `readyFolder`, the ready station folder.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string_view>& arguments,
                                                   std::string_view readyFolder);

// After a start-up failure because the settings or directory file is missing: the line that
// says how to get a station folder, a copy of `readyFolder`, and start `program` there (a
// command from programCommand). Empty for any other failure.
std::string firstRunAdvice(const console::Failure& failure, std::string_view readyFolder,
                           std::string_view program = "rigdx");

// The command that starts this program again from another folder: "rigdx" when it was found on
// PATH (`startedAs`, its argv[0], has no slash), else its path, made absolute with
// `workingFolder` since the advice changes folder first.
std::string programCommand(std::string_view startedAs, std::string_view workingFolder);

}  // namespace shell
