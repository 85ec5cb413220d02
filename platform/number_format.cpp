/*
 * Formats file sizes, pixel sizes and percentages for display, and supplies the half-to-even
 * rounding used for pixel sizes. Sizes stay whole numbers of hundredths from fileSize to
 * FileSize::number, so no floating-point error reaches the text.
 */
#include "platform/number_format.h"

#include <cmath>
#include <limits>

namespace velmoran {
namespace {

// n / 1024 rounded to whole units, halves away from zero (n >= 0).
long long divide1024(long long n) { return (n + 512) / 1024; }

QString infoText(const QString& start, long long bytes, long long width, long long height) {
    const FileSize size = fileSize(bytes);
    return start + size.number() + size.unitPart() + QString::number(width) + QStringLiteral(" x") +
           QString::number(height);
}

}  // namespace

// Hundredths of 100 give "1", 150 give "1.5" and 105 give "1.05": the two-digit padding keeps the
// zero after the point.
QString FileSize::number() const {
    QString text = QString::number(hundredths / 100);
    const long long fraction = hundredths % 100;
    if (fraction == 0) return text;
    if (fraction % 10 == 0) return text + QLatin1Char('.') + QString::number(fraction / 10);
    return text + QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

QString FileSize::unitPart() const {
    return megabytes ? QStringLiteral(" MB  WxH = ") : QStringLiteral(" KB  WxH = ");
}

// A negative count is taken as 0. The unit is chosen after rounding: 1048570 bytes give 102399
// hundredths, shown as 1023.99 KB, while 1048571 bytes round up to 102400 and are divided once
// more to 100, shown as 1 MB.
FileSize fileSize(long long bytes) {
    FileSize size;
    size.hundredths = divide1024(bytes < 0 ? 0 : bytes * 100);
    if (size.hundredths >= 1024 * 100) {
        size.hundredths = divide1024(size.hundredths);
        size.megabytes = true;
    }
    return size;
}

long long roundHalfEven(double value) {
    // Beyond the range of long long (and for NaN) the cast would be undefined:
    // such values stand at the nearest end, NaN at 0.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value < -kLimit) return std::numeric_limits<long long>::min();
    const double down = std::floor(value);
    const double rest = value - down;
    long long whole = static_cast<long long>(down);
    // floor leaves `rest` in 0..1 for negative values too: -2.5 gives -3 and 0.5, and since -3 is
    // odd the result is -2.
    if (rest > 0.5 || (rest == 0.5 && whole % 2 != 0)) ++whole;
    return whole;
}

QString originalInfoText(long long bytes, long long width, long long height) {
    return infoText(QStringLiteral("原图片大小： ="), bytes, width, height);
}

QString newInfoText(long long bytes, long long width, long long height) {
    return infoText(QStringLiteral("新图片大小：="), bytes, width, height);
}

QString percentText(int value) { return QString::number(value) + QLatin1Char('%'); }

}  // namespace velmoran
