#pragma once
// The box structure that HEIF and AVIF files share (ISO base media file
// format), looked at without a library.

#include <QByteArray>

namespace velmoran {

// Whether a top-level box says it goes on past the end of the file: a file
// cut off, whatever the format's library then finds missing.
bool boxesCutOff(const QByteArray& bytes);

// Whether the file starts with a whole file-type box (ftyp) naming `brand`
// ("avif") as its major brand or among its compatible ones.
bool hasBrand(const QByteArray& bytes, const char* brand);

}  // namespace velmoran
