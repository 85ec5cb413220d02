// Velmoran: makes picture files smaller and converts them between formats.

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include "app/frm_main.h"
#include "app/startup.h"
#include "platform/fonts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmoran::installChineseFonts();
    // Qt's own dialogs (file dialogs, their overwrite question) speak Chinese too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    auto window = velmoran::startUp(velmoran::screenSizeTwips(QGuiApplication::primaryScreen()));
    return app.exec();
}
