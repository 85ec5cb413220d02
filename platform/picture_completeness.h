#pragma once
// Qt's BMP and GIF readers show whatever part of a cut-off file they got;
// these checks tell a whole file from one that ends before its picture does.

#include <QByteArray>

namespace velmoran {

// False when a BMP file is shorter than its header says its pixels need.
// Files that are not BMP count as complete.
bool bmpIsComplete(const QByteArray& bytes);

// False when a GIF file ends before the data of its first frame does.
// Files that are not GIF count as complete.
bool gifFirstFrameIsComplete(const QByteArray& bytes);

}  // namespace velmoran
