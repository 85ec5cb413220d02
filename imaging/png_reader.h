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
    QImage image;     // RGB32, or ARGB32 (not premultiplied) when the file has transparency
    QByteArray icc;   // the iCCP chunk's profile; empty when there is none (or it is unreadable)
    int orientation = 1;  // the EXIF orientation of its eXIf chunk (the pixels are as stored)
    PngStatus status = PngStatus::Damaged;
};

bool isPng(const QByteArray& bytes);

// The size the header (IHDR) gives; invalid when there is none.
QSize pngHeaderSize(const QByteArray& bytes);

// The EXIF orientation 1..8 of the eXIf chunk; 1 when there is none.
int pngOrientation(const QByteArray& bytes);

// Decodes the whole picture. 16-bit samples are taken as sRGB-coded, as
// viewers show them, and rounded to 8 bits.
PngPicture readPng(const QByteArray& bytes);

}  // namespace velmoran
