// Velmoran: makes picture files smaller and converts them between formats.

#include <QApplication>

#include "platform/fonts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmoran::installChineseFonts();
    return 0;
}
