#pragma once
// The file names of the formats the loader reads, for the open dialogs' filters
// and the folder lists, which ignore letter case. The loader itself goes by
// content, never by name.

#include <QString>

namespace velmoran {

// The names of today's formats, besides the classic "*.bmp;*.jpg;*.gif;*.ico;
// *.cur;*.wmf;*.emf": JPEG's other names, PNG, TIFF, WebP, HEIF, AVIF, JPEG XL.
inline constexpr char kTodaysPictureNames[] =
    "*.jpeg;*.jpe;*.jfif;*.tif;*.tiff;*.heic;*.heif;*.avif;*.webp;*.png;*.jxl";

// `pattern` ("*.bmp;*.jpg;*.gif") followed by each of today's names it lacks.
QString withTodaysPictureNames(const QString& pattern);

}  // namespace velmoran
