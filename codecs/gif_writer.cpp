/*
 * Turns a raster into a GIF stream, or into a file at a path. Both savers run CheckGif first; the
 * path form then hands its sink to the Sink form, which checks again before writing. The chosen
 * GifMode fixes capture depth, colour table and LZW settings together, so its fields must agree
 * with each other. Rows are captured, mapped to indices and fed to the encoder one at a time, so
 * just one row is held here rather than the whole picture.
 */
#include "codecs/gif_writer.h"

#include <cstring>

#include "codecs/capture.h"
#include "codecs/gif_lzw.h"
#include "codecs/writer_support.h"

namespace velmoran::codecs {

namespace {

// The low three bits of screenFlags give the table size as n for 2^(n+1) entries: 0xE7 has 7 for
// 256, 0xA1 has 1 for 4. Readers skip that many entries, so colors must match.
struct GifMode {
    int colors;         // 256 or 4
    int captureDepth;   // 8 or 4
    std::uint8_t screenFlags;
    int minCodeSize;
    int tableFullAt;    // entries at which the string table starts afresh
};

constexpr GifMode k256Colors{256, 8, 0xE7, 8, 3837};  // table present, 8-bit resolution, 256 entries
constexpr GifMode k4Greys{4, 4, 0xA1, 2, 4089};       // table present, 3-bit resolution, 4 entries

// The 16 VGA colours as grey levels: black, the six dark colours, the eight
// light ones, white.
constexpr std::uint8_t kGreyOfVga[16] = {0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3};
constexpr std::uint8_t kGreyLevels[4] = {0, 64, 128, 255};

void writeColorTable(Sink& out, const GifMode& mode) {
    if (mode.colors == 256) {
        for (const RgbQuad& q : cubeColorTable()) {
            const std::uint8_t rgb[3] = {q.red, q.green, q.blue};
            out.write(rgb, 3);
        }
    } else {
        for (std::uint8_t level : kGreyLevels) {
            const std::uint8_t rgb[3] = {level, level, level};
            out.write(rgb, 3);
        }
    }
}

// Comes to 36 bytes for four greys: 13 for signature and screen, 12 for the table, 10 for the
// image descriptor and 1 for the code size.
void writeHeader(Sink& out, const GifMode& mode, int width, int height, std::uint8_t background) {
    out.write("GIF89a", 6);
    out.writeU16le(std::uint16_t(width));   // logical screen
    out.writeU16le(std::uint16_t(height));
    out.writeByte(mode.screenFlags);
    out.writeByte(background);              // index of the top-left pixel
    out.writeByte(0);                       // pixel aspect ratio
    writeColorTable(out, mode);
    out.writeByte(0x2C);                    // image separator
    out.writeU16le(0);                      // left
    out.writeU16le(0);                      // top
    out.writeU16le(std::uint16_t(width));
    out.writeU16le(std::uint16_t(height));
    out.writeByte(0);                       // no local table, not interlaced
    out.writeByte(std::uint8_t(mode.minCodeSize));
}

}  // namespace

namespace gif {

void MapPixelsToIndices(const std::uint8_t* capturedRow, int width, int colors, std::uint8_t* out) {
    if (colors == 256) {
        std::memcpy(out, capturedRow, std::size_t(width));
        return;
    }
    // Each captured byte holds two pixels, the left one in the high four bits, so 0x1F becomes
    // indices 1 and 3. The loop writes out[x + 1] on every round, so width has to be even.
    for (int x = 0; x < width; x += 2) {
        const std::uint8_t b = capturedRow[x / 2];
        out[x] = kGreyOfVga[b >> 4];
        out[x + 1] = kGreyOfVga[b & 0x0F];
    }
}

}  // namespace gif

Result CheckGif(const Raster& raster, const GifOptions& options) {
    if (options.depth != 8 && options.depth != 2)
        return Result::failure(Status::InvalidArgument,
                               "GIF depth must be 8 (256 colours) or 2 (4 greys), not " + std::to_string(options.depth));
    return detail::checkPictureSize(raster, "GIF", 65535, 65535);
}

Result SaveAsGif(const Raster& raster, const GifOptions& options, Sink& out, const ProgressFn& progress) {
    if (Result r = CheckGif(raster, options); !r) return r;
    const GifMode& mode = options.depth == 8 ? k256Colors : k4Greys;
    return detail::guardedWrite(out, [&] {
        // Row by row: the capture of each row feeds the encoder straight away.
        const CapturedBitmap c = describeCapture(raster, mode.captureDepth);
        std::vector<std::uint8_t> captured(c.RowSize), indices(std::size_t(c.width));
        const bool direct = mode.colors == 256;  // the captured row is the indices already

        // The returned pointer refers to a buffer that the next call overwrites, so each row has
        // to reach the encoder before another is asked for.
        auto rowIndices = [&](int y) -> const std::uint8_t* {
            captureRow(raster, c.depth, y, captured.data());
            if (direct) return captured.data();
            gif::MapPixelsToIndices(captured.data(), c.width, mode.colors, indices.data());
            return indices.data();
        };

        // Row 0 is captured ahead of the header because the background byte is its first index.
        const std::uint8_t* row = rowIndices(0);
        writeHeader(out, mode, c.width, c.height, row[0]);
        gif::SubBlockWriter blocks(out);
        // The pixel count is widened before multiplying: 65535 x 65535 is 4294836225, more than a
        // 32-bit int holds.
        gif::LzwEncoder lzw(mode.minCodeSize, mode.tableFullAt, std::uint64_t(c.width) * std::uint64_t(c.height),
                            blocks, progress);
        lzw.add(row, std::size_t(c.width));
        for (int y = 1; y < c.height; ++y) lzw.add(rowIndices(y), std::size_t(c.width));
        lzw.finish();
        out.writeByte(0x00);  // block terminator
        out.writeByte(0x3B);  // trailer
        report(progress, 100);
        return Result::success();
    });
}

Result SaveAsGif(const Raster& raster, const GifOptions& options, const std::string& path,
                 const ProgressFn& progress) {
    return detail::writeToPath(path, CheckGif(raster, options),
                               [&](Sink& out) { return SaveAsGif(raster, options, out, progress); });
}

}  // namespace velmoran::codecs
