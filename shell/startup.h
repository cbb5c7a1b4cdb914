// Start-up and shutdown: the steps from program entry to the command loop, the re-entry
// point after the settings editor, the working screen and the exit command.
#pragma once

namespace shell {

// Thrown by restartFromSettings and caught by runProgram, which runs steps 4 to 16 again.
struct RestartRequest {};
// Thrown when the program ends; runProgram returns its status.
struct ProgramEnd {
    int status = 0;
};

// Steps 1 to 16; returns the exit status once the program ends.
int runProgram();
[[noreturn]] void restartFromSettings();
void showWorkingScreen();
void confirmExit();

// The screen image files chosen by the monitor setting.
const char* titleScreenFile();
const char* workingScreenFile();

}  // namespace shell
