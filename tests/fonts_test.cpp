#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "platform/fonts.h"

using velmoran::designFont;

namespace {

class FontsTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "fonts_test";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
        velmoran::installChineseFonts();
    }
};

}  // namespace

// Every designed family must land on a font that has the program's Chinese
// glyphs; a Latin fallback would draw them as empty boxes.
TEST_P(FontsTest, DesignedFamilyDrawsChineseGlyphs) {
    const QFont font = designFont(QString::fromUtf8(GetParam()), 9);
    const QString resolved = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(resolved).contains(QFontDatabase::SimplifiedChinese))
        << GetParam() << " resolved to " << resolved.toStdString();
    const QFontMetrics metrics(font);
    for (QChar c : QStringLiteral("打开图片连压多图帮助信息软件最新公告像素")) {
        EXPECT_TRUE(metrics.inFont(c)) << GetParam() << " lacks U+" << std::hex << int(c.unicode())
                                       << " (resolved to " << resolved.toStdString() << ")";
    }
}

// Underscores and descenders lie inside the line the font reserves, so a
// list row ("grace_hopper.jpg") or the last line of a message box does not
// cut them off.
TEST_P(FontsTest, FileNamesFitInsideTheLine) {
    for (double size : {9.0, 10.5, 12.0}) {
        const QFontMetrics metrics(designFont(QString::fromUtf8(GetParam()), size));
        const QRect ink = metrics.tightBoundingRect(QStringLiteral("grace_hopper.jpg 图片_gjpqy"));
        EXPECT_LT(ink.bottom(), metrics.descent()) << GetParam() << " at " << size << " pt";
        EXPECT_GE(ink.top(), -metrics.ascent()) << GetParam() << " at " << size << " pt";
    }
}

INSTANTIATE_TEST_SUITE_P(DesignedFamilies, FontsTest,
                         ::testing::Values("宋体", "黑体", "华文行楷"));
