// AVIF through libavif, with dav1d for the AV1 data when libavif has it
// (libavif picks its fastest decoder otherwise). The YUV planes are turned
// into 8-bit BGRA straight into the picture's buffer (libyuv does that when
// libavif was built with it). The container's rotation and mirroring (irot,
// imir) come back as an EXIF orientation for the loader to apply; the colour
// profile is the embedded ICC profile, or one made from the nclx primaries.
// Built into the velmoran-avif module, the one part of the program that
// links libavif.

#include <avif/avif.h>

#include <QColorSpace>
#include <QPointF>

#include <algorithm>
#include <memory>
#include <thread>

#include "imaging/bmff_boxes.h"
#include "imaging/reader_module.h"
#include "imaging/picture_memory.h"

namespace velmoran {
namespace {

LoadError errorOf(avifResult r) {
    switch (r) {
    case AVIF_RESULT_OK: return LoadError::None;
    case AVIF_RESULT_OUT_OF_MEMORY: return LoadError::OutOfMemory;
    case AVIF_RESULT_TRUNCATED_DATA: return LoadError::Truncated;
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
    case AVIF_RESULT_NOT_IMPLEMENTED: return LoadError::Unsupported;
    default: return LoadError::Damaged;
    }
}

struct DecoderFree {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderFree>;

// The file parsed far enough to know its primary picture's size and boxes.
Decoder parse(const QByteArray& bytes, LoadError& error) {
    Decoder decoder(avifDecoderCreate());
    if (!decoder) {
        error = LoadError::OutOfMemory;
        return nullptr;
    }
    if (avifCodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE))
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    // Viewers open files that bend the rules a little (no pixi box, an odd
    // clean aperture); so does the program.
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->ignoreXMP = AVIF_TRUE;
    decoder->ignoreExif = AVIF_TRUE;
    avifResult r = avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          std::size_t(bytes.size()));
    if (r == AVIF_RESULT_OK) r = avifDecoderParse(decoder.get());
    if (r != AVIF_RESULT_OK) {
        error = boxesCutOff(bytes) ? LoadError::Truncated : errorOf(r);
        return nullptr;
    }
    return decoder;
}

// The EXIF orientation that does what irot (a quarter turns anticlockwise)
// and then imir (mode 0 exchanges top and bottom, 1 left and right) do.
int orientationOf(const avifImage* image) {
    const int angle = image->transformFlags & AVIF_TRANSFORM_IROT ? image->irot.angle & 3 : 0;
    static constexpr int kTurned[4] = {1, 8, 3, 6};
    static constexpr int kTopBottom[4] = {4, 5, 2, 7};
    static constexpr int kLeftRight[4] = {2, 7, 4, 5};
    if (!(image->transformFlags & AVIF_TRANSFORM_IMIR)) return kTurned[angle];
    return image->imir.mode == 0 ? kTopBottom[angle] : kLeftRight[angle];
}

// An ICC profile for nclx primaries other than sRGB's, or empty.
QByteArray profileFromNclx(const avifImage* image) {
    const avifColorPrimaries primaries = image->colorPrimaries;
    const avifTransferCharacteristics transfer = image->transferCharacteristics;
    if (primaries == AVIF_COLOR_PRIMARIES_BT709 || primaries == AVIF_COLOR_PRIMARIES_UNSPECIFIED) return {};
    if (transfer == AVIF_TRANSFER_CHARACTERISTICS_SMPTE2084 || transfer == AVIF_TRANSFER_CHARACTERISTICS_HLG)
        return {};
    float xy[8] = {};  // red, green, blue, white
    avifColorPrimariesGetValues(primaries, xy);
    const bool linear = transfer == AVIF_TRANSFER_CHARACTERISTICS_LINEAR;
    const QColorSpace space(QPointF(xy[6], xy[7]), QPointF(xy[0], xy[1]), QPointF(xy[2], xy[3]),
                            QPointF(xy[4], xy[5]),
                            linear ? QColorSpace::TransferFunction::Linear : QColorSpace::TransferFunction::SRgb);
    return space.isValid() ? space.iccProfile() : QByteArray();
}

QByteArray colourProfile(const avifImage* image) {
    if (image->icc.size > 0)
        return QByteArray(reinterpret_cast<const char*>(image->icc.data), qsizetype(image->icc.size));
    return profileFromNclx(image);
}

// The decoded planes as RGB32, or ARGB32 with the file's transparency.
QImage toPixels(avifImage* image, LoadError& error) {
    const bool alpha = image->alphaPlane != nullptr;
    // In huge pages where the system has them: fresh pages are most of the
    // cost of the conversion.
    QImage out = newRgb32Picture(QSize(int(image->width), int(image->height)));
    if (alpha) out.reinterpretAsFormat(QImage::Format_ARGB32);
    if (out.isNull()) {
        error = LoadError::OutOfMemory;
        return {};
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;  // Qt's 32-bit pixels, little-endian
    rgb.depth = 8;
    rgb.pixels = out.bits();
    rgb.rowBytes = uint32_t(out.bytesPerLine());
    const avifResult r = avifImageYUVToRGB(image, &rgb);
    if (r != AVIF_RESULT_OK) {
        error = errorOf(r);
        return {};
    }
    return out;
}

DecodedPicture readSize(const QByteArray& bytes) {
    LoadError error = LoadError::None;
    const Decoder decoder = parse(bytes, error);
    if (!decoder) return decodeFailure(error);
    DecodedPicture out;
    const QSize stored(int(decoder->image->width), int(decoder->image->height));
    if (stored.isEmpty()) return decodeFailure(LoadError::Damaged);
    const int orientation = orientationOf(decoder->image);
    out.size = orientation >= 5 ? stored.transposed() : stored;
    if (beyondMaxPixels(out.size)) return decodeFailure(LoadError::TooLarge, out.size);
    return out;
}

DecodedPicture decode(const QByteArray& bytes, const WantedSize&) {
    LoadError error = LoadError::None;
    const Decoder decoder = parse(bytes, error);
    if (!decoder) return decodeFailure(error);
    const QSize stored(int(decoder->image->width), int(decoder->image->height));
    if (stored.isEmpty()) return decodeFailure(LoadError::Damaged);
    DecodedPicture out;
    out.orientation = orientationOf(decoder->image);
    out.size = out.orientation >= 5 ? stored.transposed() : stored;
    if (beyondMaxPixels(out.size)) return decodeFailure(LoadError::TooLarge, out.size);
    if (const avifResult r = avifDecoderNextImage(decoder.get()); r != AVIF_RESULT_OK)
        return decodeFailure(boxesCutOff(bytes) ? LoadError::Truncated : errorOf(r), out.size);
    out.icc = colourProfile(decoder->image);
    out.pixels = toPixels(decoder->image, error);
    if (out.pixels.isNull()) return decodeFailure(error == LoadError::None ? LoadError::OutOfMemory : error, out.size);
    return out;
}

}  // namespace

const FormatAdaptor kAvifReader{"AVIF", nullptr, decode, readSize, nullptr};

QImage decodeWrittenAvif(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(), avifDecoderDestroy);
    std::unique_ptr<avifImage, void (*)(avifImage*)> image(avifImageCreateEmpty(), avifImageDestroy);
    if (!decoder || !image || avifDecoderReadMemory(decoder.get(), image.get(), data, size) != AVIF_RESULT_OK)
        return {};
    QImage out(int(image->width), int(image->height), QImage::Format_ARGB32);
    if (out.isNull()) return {};
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.depth = 8;
    rgb.pixels = out.bits();
    rgb.rowBytes = std::uint32_t(out.bytesPerLine());
    if (avifImageYUVToRGB(image.get(), &rgb) != AVIF_RESULT_OK) return {};
    return out;
}

std::string avifXmpOfFile(const std::string& path) {
    const auto destroy = [](avifDecoder* d) { avifDecoderDestroy(d); };
    std::unique_ptr<avifDecoder, decltype(destroy)> decoder(avifDecoderCreate(), destroy);
    if (!decoder) return {};
    decoder->strictFlags = AVIF_STRICT_DISABLED;  // as the picture loader reads AVIF
    decoder->ignoreExif = AVIF_TRUE;
    // Parsing reads the boxes and the metadata items; the AV1 data is left
    // in the file.
    if (avifDecoderSetIOFile(decoder.get(), path.c_str()) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder.get()) != AVIF_RESULT_OK)
        return {};
    const avifRWData& xmp = decoder->image->xmp;
    return std::string(reinterpret_cast<const char*>(xmp.data), xmp.size);
}

}  // namespace velmoran
