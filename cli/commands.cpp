#include "cli/commands.h"

#include "cli/batch_command.h"
#include "cli/compress_command.h"
#include "cli/convert_command.h"
#include "cli/info_command.h"
#include "cli/optimize_command.h"
#include "cli/output_options.h"

namespace velmoran::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"batch", kBatchUsage, runBatch},
        {"compress", kCompressUsage, runCompress},
        {"convert", kConvertUsage, runConvert},
        {"info", kInfoUsage, runInfo},
        {"optimize", kOptimizeUsage, runOptimize},
    };
    return list;
}

namespace {
bool verboseOn = false;
}  // namespace

bool verbose() { return verboseOn; }
void setVerbose(bool on) { verboseOn = on; }

std::string usageText() {
    std::string text =
        "Usage: velmoran-cli COMMAND [ARGS...]\n"
        "Makes picture files smaller and converts them between formats.\n\n"
        "Commands:\n";
    for (const auto& c : commands()) text += c.usage;
    text += kOutputFormatsUsage;
    text +=
        "  --verbose  also show the picture readers' own warnings (any command), and the\n"
        "             quality compress chose and its file's score, and batch's median and\n"
        "             lowest score\n"
        "  --help     show this help\n"
        "  --version  show the version\n";
    return text;
}

}  // namespace velmoran::cli
