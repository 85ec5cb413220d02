#pragma once
// File names are bytes on Linux and not always UTF-8: Latin-1 names from old
// disks and archives are common. QFile::decodeName turns each byte that is
// not UTF-8 into U+FFFD, so such a file could be neither opened nor written
// under its own name. A name decoded here keeps every byte: UTF-8 as text,
// any other byte b as the lone surrogate U+DC00 + b (as Python's
// "surrogateescape"), which fileNameBytes turns back into b. Names that are
// UTF-8 give exactly what QFile's functions give.

#include <QByteArray>
#include <QString>

#include <string>

namespace velmoran {

QString fileNameFromBytes(const QByteArray& bytes);
QByteArray fileNameBytes(const QString& name);

// A name for messages, readable and on one line: UTF-8 text as it is, a
// backslash doubled, control characters and bytes that are not UTF-8
// escaped (\n, \t, \r, \xE9).
std::string printableFileName(const QByteArray& bytes);
QString printableFileName(const QString& name);

}  // namespace velmoran
