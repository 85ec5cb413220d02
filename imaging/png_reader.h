#pragma once
// PNG through libpng's simplified interface. Its errors and warnings come
// back as text rather than being printed on stderr (as they are through Qt's
// reader), so they pass through Qt's message handler like every other
// library's lines: shown with --verbose, dropped otherwise.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace velmoran {

enum class PngStatus { Ok, Damaged, OutOfMemory };

struct PngPicture {
    QImage image;  // opaque RGB32: transparent parts over white
    PngStatus status = PngStatus::Damaged;
};

bool isPng(const QByteArray& bytes);

// The size the header (IHDR) gives; invalid when there is none.
QSize pngHeaderSize(const QByteArray& bytes);

// Decodes the whole picture.
PngPicture readPng(const QByteArray& bytes);

}  // namespace velmoran
