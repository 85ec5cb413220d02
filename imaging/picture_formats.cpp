#include "imaging/picture_formats.h"

#include <QStringList>

namespace velmoran {

QString withTodaysPictureNames(const QString& pattern) {
    QStringList names = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : QString::fromLatin1(kTodaysPictureNames).split(QLatin1Char(';')))
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    return names.join(QLatin1Char(';'));
}

}  // namespace velmoran
