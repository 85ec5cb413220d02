#include "convert/save_target.h"

#include <QLocale>
#include <cmath>

namespace velmoran::convert {

QStringList formatNames() {
    return {QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("gif"), QStringLiteral("jpg")};
}

QString extensionOf(Format f) { return formatNames().at(static_cast<int>(f)); }

std::optional<Format> formatFromText(const QString& text) {
    const int i = formatNames().indexOf(text);
    if (i < 0) return std::nullopt;
    return static_cast<Format>(i);
}

DepthList depthListFor(const QString& formatText) {
    const QStringList colourDepths{QStringLiteral("24位真色彩"), QStringLiteral("8位256色"),
                                   QStringLiteral("4位16色")};
    const auto f = formatFromText(formatText);
    if (!f) return {};
    switch (*f) {
    case Format::Bmp: return {colourDepths, false, false};
    case Format::Ico: return {colourDepths, true, false};
    case Format::Gif: return {{QStringLiteral("8位256色"), QStringLiteral("2位4色")}, false, false};
    case Format::Jpg: return {{QStringLiteral("真色彩"), QStringLiteral("8位灰度")}, false, true};
    }
    return {};
}

QString proposedSaveName(const QString& openName, Format f) {
    return openName.left(qMax(0, openName.size() - 3)) + extensionOf(f);
}

QString withExtension(const QString& name, Format f) {
    const QString e = QLatin1Char('.') + extensionOf(f);
    return name.right(4) == e ? name : name + e;
}

WriterCall writerCall(Format f, int depthIndex, int quality) {
    WriterCall c{f, 24, 0};
    switch (f) {
    case Format::Bmp:
    case Format::Ico: c.depth = depthIndex == 0 ? 24 : depthIndex == 1 ? 8 : 4; break;
    case Format::Gif: c.depth = depthIndex == 0 ? 8 : 2; break;
    case Format::Jpg:
        c.depth = depthIndex == 0 ? 24 : 8;
        c.quality = quality;
        break;
    }
    return c;
}

std::optional<int> parseQuality(const QString& text) {
    bool ok = false;
    const double typed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) return std::nullopt;
    const double q = std::nearbyint(typed);  // halves to even: 85.5 -> 86, 50.5 -> 50
    if (q < kMinQuality || q > kMaxQuality) return std::nullopt;
    return static_cast<int>(q);
}

}  // namespace velmoran::convert
