// The directory browser and the two row-25 operations every directory question uses.
#pragma once

#include <string>
#include <string_view>

namespace directory {

// Entries shown on one page, and the highest entry any page shows.
constexpr int pageEntries = 40;
constexpr int lastPagedEntry = 480;

inline constexpr std::string_view promptQuestion =
    "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT";

void browseDirectory();
void clearPromptLine();
std::string askOnPromptLine(std::string_view question);  // text answer
float askNumberOnPromptLine(std::string_view question);  // number answer

// The browser's body colours for the monitor setting (page lines, row 25, clearing).
void setBodyColors();

}  // namespace directory
