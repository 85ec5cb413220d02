// Velmoran: makes picture files smaller and converts them between formats.

#include <QApplication>
#include <QScreen>

#include "app/frm_main.h"
#include "app/startup.h"
#include "platform/fonts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmoran::installChineseFonts();
    auto window = velmoran::startUp(velmoran::screenSizeTwips(QGuiApplication::primaryScreen()));
    return app.exec();
}
