// Start-up and shutdown: from program entry to the command loop, the re-entry point after the
// settings editor, the working screen and the exit command.
#pragma once

#include <string>

namespace shell {

// Thrown by restartFromSettings and caught by runProgram, which starts again from the settings.
struct RestartRequest {};
// Thrown when the program ends; runProgram returns its status. `message`, when there is one,
// is the line for standard error once the terminal is restored.
struct ProgramEnd {
    int status = 0;
    std::string message;
};

// Loads the directory, then starts from the settings until the program ends; returns the exit
// status.
int runProgram();
// The message of the ProgramEnd that ended the last runProgram; empty when there was none.
const std::string& endMessage();
[[noreturn]] void restartFromSettings();
void showWorkingScreen();
void confirmExit();

// The screen image files chosen by the monitor setting.
const char* titleScreenFile();
const char* workingScreenFile();

}  // namespace shell
