// The directory browser and the two row-25 operations every directory question uses.
#pragma once

#include <string>
#include <string_view>

namespace directory {

void browseDirectory();
void clearPromptLine();
std::string askOnPromptLine(std::string_view question);  // text answer
float askNumberOnPromptLine(std::string_view question);  // number answer

}  // namespace directory
