#pragma once
// Turning the downloaded announcement's bytes into the lines shown.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmoran {

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark dropped),
// otherwise GB18030, the encoding of the older Chinese announcements.
QString decodeAnnouncement(const QByteArray& bytes);

// The text's lines. A line ends in CR LF, CR or LF; a last line without an
// ending still counts, and an ending at the very end adds no empty line.
QStringList announcementLines(const QString& text);

}  // namespace velmoran
