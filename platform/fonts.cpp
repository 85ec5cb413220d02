#include "platform/fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace velmoran {
namespace {

// Installed families tried in order for each designed name. The Ming
// faces of AR PL reserve one pixel below the baseline at 9 pt, which cuts
// underscores and descenders off list rows and the last line of a text; the
// Noto faces hold them.
const QStringList kSerif = {"Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN",
                            "WenQuanYi Zen Hei"};
const QStringList kSans = {"Noto Sans CJK SC", "WenQuanYi Zen Hei", "AR PL UMing CN"};
const QStringList kBrush = {"AR PL UKai CN", "Noto Serif CJK SC", "Noto Sans CJK SC"};

}  // namespace

void installChineseFonts() {
    QFont::insertSubstitutions(QStringLiteral("宋体"), kSerif);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), kSerif);
    QFont::insertSubstitutions(QStringLiteral("黑体"), kSans);
    QFont::insertSubstitutions(QStringLiteral("SimHei"), kSans);
    QFont::insertSubstitutions(QStringLiteral("华文行楷"), kBrush);
    QApplication::setFont(designFont(QStringLiteral("宋体"), 9));
}

QFont designFont(const QString& family, double pointSize, bool bold) {
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

}  // namespace velmoran
