#include "codecs/writer_support.h"

namespace velmoran::codecs::detail {

Result checkPictureSize(const Raster& raster, const char* format, std::int64_t maxWidth, std::int64_t maxHeight) {
    if (!raster.hasPixels() && raster.width > 0 && raster.height > 0)
        return Result::failure(Status::InvalidArgument, "the picture has no pixels");
    const std::int64_t width = capturedWidth(raster.width), height = raster.height;
    const std::string size = std::to_string(raster.width) + " x " + std::to_string(raster.height);
    if (width < 2 || height < 1)
        return Result::failure(Status::TooSmall,
                               "the picture is " + size + " pixels; at least 2 x 1 are needed");
    if (width > maxWidth || height > maxHeight)
        return Result::failure(Status::TooLarge, "the picture is " + size + " pixels; " + format + " holds at most " +
                                                     std::to_string(maxWidth) + " x " + std::to_string(maxHeight));
    return Result::success();
}

}  // namespace velmoran::codecs::detail
