#include "platform/natural_order.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace velmoran {

void sortNaturally(QStringList& names) {
    // The C locale collates byte by byte and ignores the numeric mode; the
    // program's users read Chinese, so that collation stands in for it.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::Chinese, QLocale::China);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;  // equal for the collator: keep a fixed order
    });
}

}  // namespace velmoran
