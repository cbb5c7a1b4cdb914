// The settings editor is not built yet.
#include "shell/settings_editor.h"

namespace shell {
void editSettings() {}
}  // namespace shell
