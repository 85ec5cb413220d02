#pragma once
// File-name patterns such as "*.bmp;*.jpg;*.gif" (';'-separated wildcards,
// letter case ignored; "*" and "*.*" take every name), prepared once: the
// file lists and the batch test every name of folders that may hold
// hundreds of thousands.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace velmoran {

class NamePattern {
public:
    NamePattern() = default;  // takes no name
    explicit NamePattern(const QString& patterns);
    bool matches(const QString& name) const;

private:
    bool all_ = false;
    QStringList suffixes_;  // ".jpg" for "*.jpg", compared without a regular expression
    std::vector<QRegularExpression> others_;
};

}  // namespace velmoran
