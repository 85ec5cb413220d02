// AVIF through libavif (AV1 by whichever encoder it was built with, aom
// first): 8-bit YUV 4:2:0, full range, BT.601 coefficients, sRGB colours
// unless an ICC profile is given; one quantizer for colour and alpha. Built
// into the velmoran-avif module, the one part of the program that links
// libavif.

#include <avif/avif.h>

#include <memory>
#include <string>

#include "encoders/encode.h"
#include "encoders/encoder_module.h"
#include "encoders/xmp.h"

namespace velmoran::encoders {
namespace {

using codecs::Result;
using codecs::Status;

struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};

Result failure(avifResult result) {
    if (result == AVIF_RESULT_OUT_OF_MEMORY) return Result::failure(Status::OutOfMemory, "out of memory");
    return Result::failure(Status::InvalidArgument, std::string("AVIF encoding failed: ") + avifResultToString(result));
}

// The colour description (the profile when there is one, else sRGB's code
// points) and the metadata: EXIF, and the writing program as XMP.
void describeColours(const Metadata& metadata, avifImage& image) {
    if (!metadata.icc.empty()) {
        avifImageSetProfileICC(&image, metadata.icc.data(), metadata.icc.size());
    } else {
        image.colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        image.transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    }
    image.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    image.yuvRange = AVIF_RANGE_FULL;
    if (!metadata.exif.empty()) avifImageSetMetadataExif(&image, metadata.exif.data(), metadata.exif.size());
    if (!metadata.software.empty()) {
        const std::string xmp = creatorToolXmp(metadata.software);
        avifImageSetMetadataXMP(&image, reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size());
    }
}

void configure(const EncodeOptions& options, avifEncoder& encoder) {
    const int q = avifQuantizer(options.quality);
    encoder.minQuantizer = encoder.maxQuantizer = q;
    encoder.minQuantizerAlpha = encoder.maxQuantizerAlpha = q;
    encoder.speed = avifSpeed(options.effort ? options.effort : defaultEffort(Format::Avif));
    encoder.maxThreads = options.threads;
}

}  // namespace

Result writeAvif(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out) {
    if (Result checked = checkInput(pixels, options); !checked) return checked;
    if (options.lossless) return Result::failure(Status::InvalidArgument, "AVIF is written lossy only");
    std::unique_ptr<avifImage, ImageDeleter> image(
        avifImageCreate(pixels.width, pixels.height, 8, AVIF_PIXEL_FORMAT_YUV420));
    if (!image) return Result::failure(Status::OutOfMemory, "out of memory");
    describeColours(options.metadata, *image);

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = pixels.bgra ? AVIF_RGB_FORMAT_BGRA : pixels.alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
    rgb.ignoreAlpha = !pixels.alpha;  // the fourth byte of BGRA without alpha is unused
    rgb.depth = 8;
    rgb.pixels = const_cast<std::uint8_t*>(pixels.data);  // read only
    rgb.rowBytes = std::uint32_t(pixels.rowBytes());
    if (avifResult r = avifImageRGBToYUV(image.get(), &rgb); r != AVIF_RESULT_OK) return failure(r);

    std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder) return Result::failure(Status::OutOfMemory, "out of memory");
    configure(options, *encoder);
    avifRWData file = AVIF_DATA_EMPTY;
    const avifResult r = avifEncoderWrite(encoder.get(), image.get(), &file);
    if (r == AVIF_RESULT_OK) out.write(file.data, file.size);
    avifRWDataFree(&file);
    return r == AVIF_RESULT_OK ? Result::success() : failure(r);
}

}  // namespace velmoran::encoders
