#include "platform/name_pattern.h"

namespace velmoran {

NamePattern::NamePattern(const QString& patterns) {
    for (const QString& p : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString wildcard = p.trimmed();
        if (wildcard == QLatin1String("*.*") || wildcard == QLatin1String("*")) {
            all_ = true;
            continue;
        }
        const QString rest = wildcard.mid(1);
        if (wildcard.startsWith(u'*') && !rest.contains(u'*') && !rest.contains(u'?') && !rest.contains(u'['))
            suffixes_ << rest;
        else
            others_.emplace_back(QRegularExpression::wildcardToRegularExpression(wildcard),
                                 QRegularExpression::CaseInsensitiveOption);
    }
}

bool NamePattern::matches(const QString& name) const {
    if (all_) return true;
    for (const QString& suffix : suffixes_)
        if (name.endsWith(suffix, Qt::CaseInsensitive)) return true;
    for (const QRegularExpression& re : others_)
        if (re.match(name).hasMatch()) return true;
    return false;
}

}  // namespace velmoran
