#include "codecs/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "codecs/capture.h"
#include "codecs/writer_support.h"

namespace velmoran::codecs {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kBatchBytes = 256 * 1024;

std::uint32_t colorCount(int depth) { return depth == 8 ? 256 : depth == 4 ? 16 : 0; }
std::uint32_t pixelOffset(int depth) { return kFileHeaderSize + kInfoHeaderSize + 4 * colorCount(depth); }

const RgbQuad* colorTable(const CapturedBitmap& c) {
    return c.depth == 8 ? c.Info8.colors.data() : c.depth == 4 ? c.Info4.colors.data() : nullptr;
}

void writeFileHeader(Sink& out, std::uint32_t fileSize, std::uint32_t offset) {
    out.writeByte('B');
    out.writeByte('M');
    out.writeU32le(fileSize);
    out.writeU16le(0);  // reserved
    out.writeU16le(0);  // reserved
    out.writeU32le(offset);
}

// The captured rows, bottom row first, a batch of rows per write: the whole
// capture is never held at once.
void writeRows(const Raster& raster, const CapturedBitmap& c, Sink& out) {
    const std::size_t batchRows = std::max<std::size_t>(1, kBatchBytes / c.RowSize);
    std::vector<std::uint8_t> batch(batchRows * c.RowSize);
    std::size_t filled = 0;
    for (int y = c.height - 1; y >= 0; --y) {
        captureRow(raster, c.depth, y, batch.data() + filled);
        filled += c.RowSize;
        if (filled == batch.size() || y == 0) {
            out.write(batch.data(), filled);
            filled = 0;
        }
    }
}

}  // namespace

Result CheckBmp(const Raster& raster, const BmpOptions& options) {
    if (options.depth != 24 && options.depth != 8 && options.depth != 4)
        return Result::failure(Status::InvalidArgument,
                               "BMP depth must be 24, 8 or 4 bits, not " + std::to_string(options.depth));
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    if (Result r = detail::checkPictureSize(raster, "BMP", kMaxSide, kMaxSide); !r) return r;
    // The file size is a 32-bit field.
    const std::uint64_t rowSize = captureRowSize(capturedWidth(raster.width), options.depth);
    const std::uint64_t fileSize = pixelOffset(options.depth) + rowSize * std::uint64_t(raster.height);
    if (fileSize > std::numeric_limits<std::uint32_t>::max())
        return Result::failure(Status::TooLarge, "the picture is " + std::to_string(raster.width) + " x " +
                                                     std::to_string(raster.height) +
                                                     " pixels; a BMP file holds at most 4 GiB");
    return Result::success();
}

Result SaveAsBmp(const Raster& raster, const BmpOptions& options, Sink& out, const ProgressFn& progress) {
    if (Result r = CheckBmp(raster, options); !r) return r;
    return detail::guardedWrite(out, [&] {
        const CapturedBitmap c = describeCapture(raster, options.depth);
        const std::uint32_t offset = pixelOffset(c.depth);
        writeFileHeader(out, offset + std::uint32_t(c.ImageSize), offset);
        writeInfoHeader(out, c.header());
        writeColorTable(out, colorTable(c), colorCount(c.depth));
        writeRows(raster, c, out);
        report(progress, 100);
        return Result::success();
    });
}

Result SaveAsBmp(const Raster& raster, const BmpOptions& options, const std::string& path,
                 const ProgressFn& progress) {
    return detail::writeToPath(path, CheckBmp(raster, options),
                               [&](Sink& out) { return SaveAsBmp(raster, options, out, progress); });
}

}  // namespace velmoran::codecs
