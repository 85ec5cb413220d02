/*
 * Writes a one-image icon: directory, bitmap header, colour table, colour bits, then the AND mask.
 * SaveAsIco checks the input, captures the raster at the chosen depth and emits the parts in that
 * order; the path form passes its sink to the same code. The directory goes first and states the
 * size of the image after it, so the sizes added up there must match what is written later. Both
 * the cleared colours and the mask are decided from the raster's own pixels, so the two agree.
 */
#include "codecs/ico_writer.h"

#include "codecs/capture.h"
#include "codecs/writer_support.h"

namespace velmoran::codecs {

namespace {

constexpr int kSide = 32;
// 6 bytes of header and one 16-byte entry, which is also where the image starts.
constexpr std::uint32_t kDirectorySize = 22;
constexpr std::uint32_t kMaskSize = 128;

// The top byte is ignored, so 0x00FFFFFF and 0xFFFFFFFF both count as white.
inline bool isWhite(std::uint32_t pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }

std::uint32_t colorCount(int depth) { return depth == 8 ? 256 : depth == 4 ? 16 : 0; }

const RgbQuad* colorTable(const CapturedBitmap& c) {
    return c.depth == 8 ? c.Info8.colors.data() : c.depth == 4 ? c.Info4.colors.data() : nullptr;
}

void writeDirectory(Sink& out, int depth, std::uint32_t imageBytes) {
    out.writeU16le(0);  // reserved
    out.writeU16le(1);  // resource type: icon
    out.writeU16le(1);  // one image
    out.writeByte(kSide);
    out.writeByte(kSide);
    out.writeByte(depth == 8 ? 255 : depth == 4 ? 16 : 0);  // colour count (255, not 0, for 256 colours)
    out.writeByte(0);   // reserved
    out.writeU16le(0);  // planes
    out.writeU16le(std::uint16_t(depth));
    out.writeU32le(imageBytes);
    out.writeU32le(kDirectorySize);  // offset of the image
}

// Gives the pixels that the mask makes transparent colour 0. Only exactly
// white pixels are touched: a near-white pixel that maps to the white palette
// entry stays white and opaque.
void clearMaskedColors(const Raster& raster, CapturedBitmap& c) {
    // An icon is drawn by ANDing the screen with the mask and XORing the colour on top, so a
    // masked pixel must be 0 to leave the screen unchanged.
    for (int y = 0; y < kSide; ++y) {
        const std::uint32_t* src = raster.row(y);
        std::uint8_t* dst = c.row(y);
        for (int x = 0; x < kSide; ++x) {
            if (!isWhite(src[x])) continue;
            if (c.depth == 24) {
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = 0;
            } else if (c.depth == 8) {
                dst[x] = 0;
            } else {
                // The even pixel sits in the high four bits: x = 5 keeps the high half of byte 2
                // and clears the low half.
                dst[x / 2] &= std::uint8_t(x % 2 ? 0xF0 : 0x0F);
            }
        }
    }
}

}  // namespace

namespace ico {

std::array<std::uint8_t, 128> AndMask(const Raster& raster, bool transparent) {
    std::array<std::uint8_t, 128> mask{};
    if (!transparent) return mask;
    for (int i = 0; i < kSide; ++i) {
        // Row i counts up from the bottom. Picture row 31 fills bytes 0 to 3, and x = 10 there
        // sets 0x80 >> 2 = 0x20 in byte 1.
        const std::uint32_t* src = raster.row(kSide - 1 - i);
        for (int x = 0; x < kSide; ++x)
            if (isWhite(src[x])) mask[std::size_t(4 * i + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    }
    return mask;
}

}  // namespace ico

Result CheckIco(const Raster& raster, const IcoOptions& options) {
    if (options.depth != 24 && options.depth != 8 && options.depth != 4)
        return Result::failure(Status::InvalidArgument,
                               "ICO depth must be 24, 8 or 4 bits, not " + std::to_string(options.depth));
    // TooLarge is let through so that an oversized picture gets the WrongSize message below with
    // its dimensions; other failures are returned as they are.
    if (Result r = detail::checkPictureSize(raster, "ICO", kSide, kSide); !r && r.status != Status::TooLarge)
        return r;
    if (raster.width != kSide || raster.height != kSide)
        return Result::failure(Status::WrongSize, "an icon must be 32 x 32 pixels, the picture is " +
                                                      std::to_string(raster.width) + " x " +
                                                      std::to_string(raster.height));
    return Result::success();
}

Result SaveAsIco(const Raster& raster, const IcoOptions& options, Sink& out, const ProgressFn& progress) {
    if (Result r = CheckIco(raster, options); !r) return r;
    return detail::guardedWrite(out, [&] {
        CapturedBitmap c = CaptureBitmap(raster, options.depth);
        const std::uint32_t tableBytes = 4 * colorCount(c.depth);
        // At 4 bits, with 512 bytes of colour bits, the image size is 40 + 64 + 512 + 128 = 744.
        writeDirectory(out, c.depth, 40 + tableBytes + std::uint32_t(c.ImageSize) + kMaskSize);

        BitmapInfoHeader header = c.header();
        header.biHeight = 2 * kSide;  // colour image and mask together
        writeInfoHeader(out, header);
        writeColorTable(out, colorTable(c), colorCount(c.depth));

        // Has to run before the bits are written. The mask reads the raster, not the capture, so
        // clearing does not disturb it.
        if (options.transparent) clearMaskedColors(raster, c);
        out.write(c.Bits.data(), c.ImageSize);
        const auto mask = ico::AndMask(raster, options.transparent);
        out.write(mask.data(), mask.size());
        report(progress, 100);
        return Result::success();
    });
}

Result SaveAsIco(const Raster& raster, const IcoOptions& options, const std::string& path,
                 const ProgressFn& progress) {
    return detail::writeToPath(path, CheckIco(raster, options),
                               [&](Sink& out) { return SaveAsIco(raster, options, out, progress); });
}

}  // namespace velmoran::codecs
