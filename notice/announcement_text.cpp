#include "notice/announcement_text.h"

#include <QStringDecoder>

namespace velmoran {

QString decodeAnnouncement(const QByteArray& bytes) {
    // Stateless: a sequence cut off at the end is an error, not held back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    if (!utf8.hasError()) return asUtf8;
    QStringDecoder gb18030("GB18030");
    if (!gb18030.isValid()) return asUtf8;  // no such codec: show what UTF-8 made of it
    return gb18030.decode(bytes);
}

QStringList announcementLines(const QString& text) {
    QStringList lines;
    QString current;
    bool open = false;  // characters seen since the last line ending
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines.append(current);
            current.clear();
            open = false;
        } else {
            current.append(c);
            open = true;
        }
    }
    if (open) lines.append(current);
    return lines;
}

}  // namespace velmoran
