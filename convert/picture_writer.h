#pragma once
// Hands the working picture to the writer of the chosen format and words the
// outcome for the user.

#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

#include "codecs/progress.h"
#include "codecs/raster.h"
#include "codecs/result.h"
#include "convert/save_target.h"

namespace velmoran::convert {

struct SaveRequest {
    WriterCall call;
    bool transparent = true;  // icons: white becomes transparent
};

// Whether the writer takes the picture and options, without writing.
codecs::Result checkPicture(const codecs::Raster& raster, const SaveRequest& request);

// Writes `path` whole or not at all; an existing file is replaced only when
// the new one is complete.
codecs::Result writePicture(const codecs::Raster& raster, const SaveRequest& request, const QString& path,
                            const codecs::ProgressFn& progress = {});

// A raster of `size` without pixels behind it, for checkPicture only.
codecs::Raster sizeOnlyRaster(QSize size);

// Bytes of memory the machine can give now, when the system says.
std::optional<std::uint64_t> availableMemory();
// Refuses a picture of `size` whose pixels need more memory than the machine
// can give; empty when it may go ahead.
QString memoryRefusal(QSize size);

// A message for the user about a refused or failed write of `fileName`.
QString failureText(const codecs::Result& result, const SaveRequest& request, const QString& fileName,
                    QSize pictureSize);

}  // namespace velmoran::convert
