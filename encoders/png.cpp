// PNG through libpng: 8-bit RGB or RGBA, always lossless; the effort is
// zlib's level. The ICC profile goes into iCCP, EXIF into eXIf.

#include <png.h>

#include <csetjmp>
#include <vector>

#include "encoders/encode.h"

namespace velmoran::encoders {
namespace {

using codecs::Result;
using codecs::Status;

void writeToSink(png_structp png, png_bytep data, png_size_t size) {
    static_cast<codecs::Sink*>(png_get_io_ptr(png))->write(data, size);
}

void flushNothing(png_structp) {}

// Set up and written inside one setjmp frame, which holds nothing that needs
// destroying: libpng longjmps here on any error.
bool writePng(png_structp png, png_infop info, const Pixels& pixels, const EncodeOptions& options,
              codecs::Sink& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, writeToSink, flushNothing);
    png_set_compression_level(png, pngLevel(options.effort ? options.effort : defaultEffort(Format::Png)));
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8,
                 pixels.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const Metadata& meta = options.metadata;
    if (!meta.icc.empty())
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, meta.icc.data(),
                     png_uint_32(meta.icc.size()));
    else
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!meta.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(meta.exif.size()), const_cast<png_bytep>(meta.exif.data()));
    png_text software{};
    if (!meta.software.empty()) {
        software.compression = PNG_TEXT_COMPRESSION_NONE;
        software.key = const_cast<char*>("Software");
        software.text = const_cast<char*>(meta.software.c_str());
        png_set_text(png, info, &software, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) png_write_row(png, pixels.row(y));
    png_write_end(png, nullptr);
    return true;
}

void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

Result encodePng(const Pixels& given, const EncodeOptions& options, codecs::Sink& out) {
    if (Result checked = checkInput(given, options); !checked) return checked;
    std::vector<std::uint8_t> rgb;
    const Pixels pixels = inRgbOrder(given, rgb);  // written in R, G, B order
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Result::failure(Status::OutOfMemory, "out of memory");
    }
    const bool written = writePng(png, info, pixels, options, out);
    png_destroy_write_struct(&png, &info);
    return written ? Result::success() : Result::failure(Status::InvalidArgument, "PNG encoding failed");
}

}  // namespace velmoran::encoders
