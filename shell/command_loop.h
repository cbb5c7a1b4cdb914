// The command loop and its status line.
#pragma once

#include <array>
#include <string_view>

namespace shell {

struct CommandKey {
    char key;
    void (*operation)();
};

extern const std::array<CommandKey, 16> commandKeys;

// `notice`, when not empty, is shown in the command window until the first key.
[[noreturn]] void commandLoop(std::string_view notice = {});
void drawStatusLine();
// The command of a key text, or nullptr for a key that is not one of the sixteen.
void (*commandForKey(std::string_view key))();

}  // namespace shell
