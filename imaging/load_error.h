#pragma once
// Why a picture did not open, and the largest picture that does.

#include <QtGlobal>

namespace velmoran {

enum class LoadError {
    None,
    Missing,      // no such file
    Unreadable,   // no permission, a folder, an I/O error
    NotAFile,     // a pipe, socket or device: only regular files are read
    Truncated,    // the file ends before the picture does
    Damaged,      // the picture data makes no sense
    Unsupported,  // a known format, but a side or feature its reader does not take
    NotAPicture,  // no reader knows the content
    TooLarge,     // more than kMaxPicturePixels
    OutOfMemory,
    NotInstalled,  // a known format whose module is not installed or cannot be loaded
};

// The largest picture that opens: 16384 x 16384 pixels (268 megapixels).
inline constexpr qint64 kMaxPicturePixels = qint64(16384) * 16384;

}  // namespace velmoran
