// The settings editor of key O.
#pragma once

namespace shell {

void editSettings();

}  // namespace shell
