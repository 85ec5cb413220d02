// velmoran-cli: the program's picture engines for scripts.

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/output_options.h"
#include "cli/qt_messages.h"
#include "codecs/sink.h"
#include "imaging/metafile.h"

#ifndef VELMORAN_VERSION
#define VELMORAN_VERSION "0"
#endif

namespace {

void printUsage(std::FILE* out) {
    std::fputs(velmoran::cli::usageText().c_str(), out);
}

int* argcKept = nullptr;
char** argvKept = nullptr;

// Metafiles with text are drawn with Qt's fonts, which need a GUI
// application; the offscreen platform needs no display. Made only then: it
// costs every other command a part of its start for nothing. Never torn
// down: its teardown reads the whole font configuration only to free it.
void makeGuiApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* const app = new QGuiApplication(*argcKept, argvKept);
    (void)app;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Options end at "--": a file may be called "--verbose" or "--help".
    const auto optionsEnd = std::find(args.begin(), args.end(), std::string("--"));
    const auto verbose = std::remove(args.begin(), optionsEnd, std::string("--verbose"));
    const bool verboseGiven = verbose != optionsEnd;
    args.erase(verbose, optionsEnd);
    velmoran::cli::routeQtMessages(verboseGiven);
    velmoran::cli::setVerbose(verboseGiven);
    // A write stopped by timeout or Ctrl-C leaves no temporary file behind.
    velmoran::codecs::removeTemporaryFilesOnStopSignals();
    argcKept = &argc;
    argvKept = argv;
    // `batch` reads its pictures on worker threads, where no application may
    // be made: it makes one at once. The others make one on their own thread
    // when a metafile is to be drawn.
    if (!args.empty() && args.front() == "batch") makeGuiApplication();
    else velmoran::setBeforeDrawingMetafiles(makeGuiApplication);
    if (args.empty()) {
        printUsage(stderr);
        return 2;
    }
    const std::string& command = args.front();
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("velmoran-cli %s\n", VELMORAN_VERSION);
        return 0;
    }
    for (const auto& c : velmoran::cli::commands()) {
        if (command != c.name) continue;
        const velmoran::cli::Args rest(args.begin() + 1, args.end());
        const auto restOptionsEnd = std::find(rest.begin(), rest.end(), "--");
        if (std::find(rest.begin(), restOptionsEnd, "--help") != restOptionsEnd) {  // "COMMAND --help"
            std::fputs(c.usage, stdout);
            if (command == "compress" || command == "batch") std::fputs(velmoran::cli::kOutputFormatsUsage, stdout);
            return 0;
        }
        return c.run(rest);
    }
    std::fprintf(stderr, "velmoran-cli: unknown command '%s' (see --help)\n", command.c_str());
    return 2;
}
