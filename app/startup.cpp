#include "app/startup.h"

#include <QScreen>

#include "app/frm_main.h"
#include "app/show_maximised.h"
#include "platform/twips.h"
#include "platform/ui_seam.h"

namespace velmoran {

bool screenBelowDesign(QSize s) {
    return s.width() < kMinimumScreenWidthTwips || s.height() < kMinimumScreenHeightTwips;
}

QSize screenSizeTwips(const QScreen* screen) {
    const QSize px = screen ? screen->size() : QSize();
    return QSize(static_cast<int>(pixelsToTwips(px.width())),
                 static_cast<int>(pixelsToTwips(px.height())));
}

void warnIfScreenTooSmall(QSize screenTwips) {
    if (!screenBelowDesign(screenTwips)) return;
    showMessage(nullptr,
                QStringLiteral("软件需要 1024 * 768 的屏幕分辨率才能正常显示。"
                               "否则运行界面可能和设计界面不相同。"),
                QStringLiteral("屏幕尺寸较小"), MsgIcon::Information, MsgButtons::Ok);
}

std::unique_ptr<frm_Main> startUp(QSize screenTwips, const QString& file) {
    warnIfScreenTooSmall(screenTwips);
    auto window = std::make_unique<frm_Main>();
    showMaximisedOnScreen(window.get());
    if (!file.isEmpty()) window->OpenPictureFile(file);
    return window;
}

}  // namespace velmoran
