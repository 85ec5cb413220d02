// WebP through libwebp, with the settings cwebp gives for the same numbers:
// lossy pictures are imported straight to YUV 4:2:0 (no sharp YUV), lossless
// ones take the lossless preset of the effort and keep every pixel exactly. EXIF and ICC go into their
// chunks through libwebpmux.

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <string>

#include "encoders/encode.h"
#include "encoders/xmp.h"

namespace velmoran::encoders {
namespace {

using codecs::Result;
using codecs::Status;

struct PictureGuard {
    WebPPicture* picture;
    ~PictureGuard() { WebPPictureFree(picture); }
};

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

bool makeConfig(const EncodeOptions& options, int effort, WebPConfig& config) {
    if (!WebPConfigInit(&config)) return false;
    if (options.lossless) {
        if (!WebPConfigLosslessPreset(&config, effort - 1)) return false;
        config.exact = 1;  // lossless means every pixel, also the colour under full transparency
    } else {
        config.quality = webpQuality(options.quality);
        config.method = webpMethod(effort);
    }
    return WebPValidateConfig(&config) != 0;
}

bool importPixels(const Pixels& pixels, WebPPicture& picture) {
    picture.width = pixels.width;
    picture.height = pixels.height;
    const int stride = int(pixels.rowBytes());
    auto import = pixels.bgra ? (pixels.alpha ? WebPPictureImportBGRA : WebPPictureImportBGRX)
                              : (pixels.alpha ? WebPPictureImportRGBA : WebPPictureImportRGB);
    return import(&picture, pixels.data, stride) != 0;
}

// The picture's bitstream with the metadata chunks added.
Result withMetadata(const WebPMemoryWriter& image, const Metadata& metadata, codecs::Sink& out) {
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxNew());
    if (!mux) return Result::failure(Status::OutOfMemory, "out of memory");
    const WebPData bitstream{image.mem, image.size};
    bool ok = WebPMuxSetImage(mux.get(), &bitstream, 0) == WEBP_MUX_OK;
    if (ok && !metadata.icc.empty()) {
        const WebPData icc{metadata.icc.data(), metadata.icc.size()};
        ok = WebPMuxSetChunk(mux.get(), "ICCP", &icc, 1) == WEBP_MUX_OK;
    }
    if (ok && !metadata.exif.empty()) {
        const WebPData exif{metadata.exif.data(), metadata.exif.size()};
        ok = WebPMuxSetChunk(mux.get(), "EXIF", &exif, 1) == WEBP_MUX_OK;
    }
    const std::string xmp = metadata.software.empty() ? std::string() : creatorToolXmp(metadata.software);
    if (ok && !xmp.empty()) {
        const WebPData packet{reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()};
        ok = WebPMuxSetChunk(mux.get(), "XMP ", &packet, 1) == WEBP_MUX_OK;
    }
    WebPData file{nullptr, 0};
    if (!ok || WebPMuxAssemble(mux.get(), &file) != WEBP_MUX_OK)
        return Result::failure(Status::InvalidArgument, "cannot add the metadata to the WebP file");
    out.write(file.bytes, file.size);
    WebPDataClear(&file);
    return Result::success();
}

Result encodeFailure(const WebPPicture& picture) {
    switch (picture.error_code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return Result::failure(Status::OutOfMemory, "out of memory");
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return Result::failure(Status::TooLarge, "WebP takes at most 16383 x 16383 pixels");
    default: return Result::failure(Status::InvalidArgument, "WebP encoding failed (libwebp error " +
                                                                 std::to_string(int(picture.error_code)) + ")");
    }
}

}  // namespace

Result encodeWebp(const Pixels& pixels, const EncodeOptions& options, codecs::Sink& out) {
    if (Result checked = checkInput(pixels, options); !checked) return checked;
    if (pixels.width > WEBP_MAX_DIMENSION || pixels.height > WEBP_MAX_DIMENSION)
        return Result::failure(Status::TooLarge, "WebP takes at most 16383 x 16383 pixels");
    WebPConfig config;
    if (!makeConfig(options, options.effort ? options.effort : defaultEffort(Format::Webp), config))
        return Result::failure(Status::InvalidArgument, "invalid WebP settings");

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return Result::failure(Status::InvalidArgument, "libwebp version mismatch");
    PictureGuard guard{&picture};
    picture.use_argb = options.lossless;  // lossless codes ARGB; lossy is imported straight to YUV
    if (!importPixels(pixels, picture)) return Result::failure(Status::OutOfMemory, "out of memory");

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool encoded = WebPEncode(&config, &picture) != 0;
    Result result = encoded ? Result::success() : encodeFailure(picture);
    if (encoded) {
        if (options.metadata.exif.empty() && options.metadata.icc.empty() && options.metadata.software.empty())
            out.write(writer.mem, writer.size);
        else
            result = withMetadata(writer, options.metadata, out);
    }
    WebPMemoryWriterClear(&writer);
    return result;
}

}  // namespace velmoran::encoders
