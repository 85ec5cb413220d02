#include "cli/info_command.h"

#include <QString>

#include <cstdio>
#include <sys/stat.h>

#include "cli/file_arguments.h"
#include "platform/number_format.h"
#include "imaging/picture_loader.h"

namespace velmoran::cli {

const char* const kInfoUsage =
    "  info IN    print the file size and the picture's own width and height of IN,\n"
    "             as the main window shows them: 原图片大小： =345.67 KB  WxH = 1024 x768\n";

int runInfo(const Args& args) {
    // "info NAME" or "info -- NAME" (a name that starts with "-").
    const bool ended = !args.empty() && args[0] == "--";
    if (args.size() != (ended ? 2u : 1u) || (!ended && args[0].size() > 1 && args[0][0] == '-')) {
        std::fprintf(stderr, "velmoran-cli info: expected one file name IN (see velmoran-cli --help)\n");
        return 2;
    }
    const std::string& name = args.back();
    // Only the size is needed: the header gives it for most formats.
    PictureLoader loader;
    const LoadedPicture picture = loader.readSize(pathArgument(name));
    if (!picture.ok()) {
        std::fprintf(stderr, "velmoran-cli info: %s: %s\n", printable(name).c_str(), printable(picture.reason).c_str());
        return 1;
    }
    struct stat st {};
    ::stat(name.c_str(), &st);
    const QString text = originalInfoText(st.st_size, picture.size.width(), picture.size.height());
    std::printf("%s\n", text.toUtf8().constData());
    return 0;
}

}  // namespace velmoran::cli
