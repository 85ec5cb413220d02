#pragma once
// velmoran-cli info IN: the file's size and the picture's own dimensions, as
// the main window's information label shows them.

#include "cli/commands.h"

namespace velmoran::cli {

extern const char* const kInfoUsage;

// Exit status 0 on success, 1 when the picture cannot be read, 2 for a usage
// mistake; each failure prints one line on stderr.
int runInfo(const Args& args);

}  // namespace velmoran::cli
