#include "cli/info_command.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>

#include "platform/number_format.h"
#include "imaging/picture_loader.h"

namespace velmoran::cli {

const char* const kInfoUsage =
    "  info IN    print the file size and the picture's own width and height of IN,\n"
    "             as the main window shows them: 原图片大小： =345.67 KB  WxH = 1024 x768\n";

int runInfo(const Args& args) {
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
        std::fprintf(stderr, "velmoran-cli info: expected one file name IN (see velmoran-cli --help)\n");
        return 2;
    }
    const QString path = QString::fromStdString(args[0]);
    // Only the size is needed: the header gives it for most formats.
    PictureLoader loader;
    const LoadedPicture picture = loader.readSize(path);
    if (!picture.ok()) {
        std::fprintf(stderr, "velmoran-cli info: %s: %s\n", args[0].c_str(), picture.reason.c_str());
        return 1;
    }
    const QString text = originalInfoText(QFileInfo(path).size(), picture.size.width(), picture.size.height());
    std::printf("%s\n", text.toUtf8().constData());
    return 0;
}

}  // namespace velmoran::cli
