// Velmoran: makes picture files smaller and converts them between formats.

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include <cstdio>

#include "app/command_line.h"
#include "app/frm_main.h"
#include "app/startup.h"
#include "app/toolkit_start.h"
#include "platform/fonts.h"
#include "platform/remembered_folders.h"

#ifndef VELMORAN_VERSION
#define VELMORAN_VERSION "0"
#endif

namespace {

// Prints the help or the version; true when the line asked for one of them.
bool answeredAtOnce(const velmoran::CommandLine& line) {
    using Action = velmoran::CommandLine::Action;
    if (line.action == Action::Help) std::fputs(velmoran::commandLineUsage().toLocal8Bit().constData(), stdout);
    if (line.action == Action::Version) std::printf("velmoran %s\n", VELMORAN_VERSION);
    return line.action == Action::Help || line.action == Action::Version;
}

}  // namespace

int main(int argc, char** argv) {
    // Help, version and a bad line need no display, so they are answered
    // before Qt starts.
    const velmoran::CommandLine early =
        velmoran::parseCommandLine(velmoran::withoutToolkitOptions(velmoran::argumentsOf(argc, argv)));
    if (answeredAtOnce(early)) return 0;
    if (early.action == velmoran::CommandLine::Action::Error) {
        std::fprintf(stderr, "velmoran: %s\n\n%s", early.error.toLocal8Bit().constData(),
                     velmoran::commandLineUsage().toLocal8Bit().constData());
        return 2;
    }

    velmoran::ToolkitStart start;
    QApplication app(argc, argv);
    start.done();
    QApplication::setApplicationVersion(QStringLiteral(VELMORAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmoran.Velmoran"));
    // Qt has taken its own options (-platform, -style ...) out of argv by now.
    const velmoran::CommandLine line = velmoran::parseCommandLine(velmoran::argumentsOf(argc, argv));
    if (line.action == velmoran::CommandLine::Action::Error) {
        std::fprintf(stderr, "velmoran: %s (see --help)\n", line.error.toLocal8Bit().constData());
        return 2;
    }

    velmoran::installChineseFonts();
    // Qt's own dialogs (file dialogs, their overwrite question) speak Chinese too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    velmoran::setFolderMemoryFile(velmoran::defaultFolderMemoryFile());
    auto window = velmoran::startUp(velmoran::screenSizeTwips(QGuiApplication::primaryScreen()), line.file);
    return app.exec();
}
