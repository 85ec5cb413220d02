#include "cli/qt_messages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace velmoran::cli {
namespace {

void printQtMessage(QtMsgType, const QMessageLogContext& context, const QString& text) {
    const char* category = context.category && *context.category ? context.category : "qt";
    std::fprintf(stderr, "velmoran-cli: [%s] %s\n", category, text.toLocal8Bit().constData());
}

void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void routeQtMessages(bool verbose) { qInstallMessageHandler(verbose ? printQtMessage : dropQtMessage); }

}  // namespace velmoran::cli
