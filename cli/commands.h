#pragma once
// The subcommands of velmoran-cli. Each lives in its own file and is listed
// once in commands.cpp.

#include <string>
#include <vector>

namespace velmoran::cli {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* usage;  // one or more lines for --help
    int (*run)(const Args& args);
};

const std::vector<Command>& commands();

// --verbose was given (any command): commands may tell more on standard output.
bool verbose();
void setVerbose(bool on);
std::string usageText();

}  // namespace velmoran::cli
