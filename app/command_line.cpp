#include "app/command_line.h"

#include <QFileInfo>

#include "imaging/file_names.h"

namespace velmoran {

QStringList argumentsOf(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << fileNameFromBytes(QByteArray(argv[i]));
    return args;
}

CommandLine parseCommandLine(const QStringList& args) {
    CommandLine line;
    QStringList files;
    bool optionsEnded = false;
    for (const QString& arg : args) {
        if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h")))
            return {CommandLine::Action::Help, {}, {}};
        if (!optionsEnded && arg == QLatin1String("--version")) return {CommandLine::Action::Version, {}, {}};
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            if (line.error.isEmpty()) line.error = QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            files << arg;
        }
    }
    if (files.size() > 1 && line.error.isEmpty())
        line.error = QStringLiteral("only one picture can be opened at a time");
    if (files.size() == 1 && files.front().isEmpty() && line.error.isEmpty())
        line.error = QStringLiteral("the picture's name is empty");
    if (!line.error.isEmpty()) {
        line.action = CommandLine::Action::Error;
        return line;
    }
    if (!files.isEmpty()) line.file = QFileInfo(files.front()).absoluteFilePath();
    return line;
}

QStringList withoutToolkitOptions(const QStringList& args) {
    // The options Qt's application objects and its X11 plugin take, with one
    // or two leading dashes; the first group takes a value.
    static const QStringList withValue = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                          "display", "geometry", "style", "stylesheet", "title", "name"};
    static const QStringList flags = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};
    QStringList kept;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--")) {
            kept += args.mid(i);
            break;
        }
        QString name = arg;
        if (name.startsWith(QLatin1String("--"))) name.remove(0, 1);
        if (!name.startsWith(QLatin1Char('-'))) {
            kept << arg;
            continue;
        }
        name.remove(0, 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("qmljsdebugger="))) continue;
        if (equals > 0 && withValue.contains(name.left(equals))) continue;
        if (flags.contains(name)) continue;
        if (withValue.contains(name) && i + 1 < args.size()) {
            ++i;  // its value
            continue;
        }
        kept << arg;
    }
    return kept;
}

QString commandLineUsage() {
    return QStringLiteral(
        "Usage: velmoran [FILE]\n"
        "Makes picture files smaller and converts them between formats.\n"
        "\n"
        "  FILE       a picture to open at start (BMP, JPEG, GIF, ICO, CUR, WMF, EMF)\n"
        "  --help     show this help\n"
        "  --version  show the version\n"
        "\n"
        "velmoran-cli does the same work from scripts (see velmoran-cli --help).\n");
}

}  // namespace velmoran
