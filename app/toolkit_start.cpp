#include "app/toolkit_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velmoran {
namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previous = nullptr;
std::vector<HeldMessage>& held() {
    static std::vector<HeldMessage> messages;
    return messages;
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        held().push_back({type, QByteArray(context.category), text});
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        std::fputs("velmoran: no display to show the window on (DISPLAY is not set)\n", stderr);
    else
        std::fprintf(stderr, "velmoran: cannot show the window on display \"%s\"\n", display.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

ToolkitStart::ToolkitStart() { previous = qInstallMessageHandler(holdMessage); }

void ToolkitStart::done() {
    if (!active_) return;
    active_ = false;
    qInstallMessageHandler(previous);
    for (const HeldMessage& m : held()) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.isEmpty() ? nullptr : m.category.constData());
        if (previous) previous(m.type, context, m.text);
        else std::fprintf(stderr, "%s\n", qPrintable(m.text));
    }
    held().clear();
}

}  // namespace velmoran
