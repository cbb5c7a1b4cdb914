// The browser is not built yet.
#include "directory/browser.h"

namespace directory {
void browseDirectory() {}
void clearPromptLine() {}
std::string askOnPromptLine(std::string_view) {
    return {};
}
float askNumberOnPromptLine(std::string_view) {
    return 0;
}
}  // namespace directory
