#pragma once
// The EXIF orientation tag of JPEG files: cameras store the sensor's rows as
// they came and note how the picture must be turned to stand upright.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

namespace velmoran {

// Orientation 1..8 from the file's EXIF block; 1 when there is none or it
// cannot be read.
int jpegExifOrientation(const std::uint8_t* data, std::size_t size);

// Orientation 1..8 from an EXIF block as other formats carry it: the TIFF
// structure, optionally after "Exif\0\0"; 1 when it cannot be read.
int exifBlockOrientation(const std::uint8_t* data, std::size_t size);

// Orientations 5..8 turn the picture a quarter, so width and height swap.
inline bool orientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

inline QSize uprightSize(QSize stored, int orientation) {
    return orientationSwapsSides(orientation) ? stored.transposed() : stored;
}

// The picture as stored, turned and mirrored so that it stands upright.
QImage applyExifOrientation(const QImage& stored, int orientation);

}  // namespace velmoran
