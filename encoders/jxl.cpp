// JPEG XL through libjxl: lossy at the distance cjxl gives our quality
// (colours coded in XYB), or lossless with the original colours. EXIF goes
// into an "Exif" box, which makes the file a container; without metadata it
// is a bare codestream, as cjxl writes it. Built into the velmoran-jxl
// module, the one part of the program that links libjxl.

#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "encoders/encode.h"
#include "encoders/encoder_module.h"
#include "encoders/xmp.h"

namespace velmoran::encoders {
namespace {

using codecs::Result;
using codecs::Status;

struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct RunnerDeleter {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

Result failed(const char* what) { return Result::failure(Status::InvalidArgument, std::string("JPEG XL: ") + what); }

bool describe(JxlEncoder* encoder, const Pixels& pixels, const EncodeOptions& options) {
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = std::uint32_t(pixels.width);
    info.ysize = std::uint32_t(pixels.height);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.alpha_bits = pixels.alpha ? 8 : 0;
    info.num_extra_channels = pixels.alpha ? 1 : 0;
    info.uses_original_profile = options.lossless ? JXL_TRUE : JXL_FALSE;
    if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS) return false;
    const auto& icc = options.metadata.icc;
    if (!icc.empty()) return JxlEncoderSetICCProfile(encoder, icc.data(), icc.size()) == JXL_ENC_SUCCESS;
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    return JxlEncoderSetColorEncoding(encoder, &srgb) == JXL_ENC_SUCCESS;
}

bool settle(JxlEncoderFrameSettings* settings, const EncodeOptions& options) {
    const int effort = jxlEffort(options.effort ? options.effort : defaultEffort(Format::Jxl));
    if (JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, effort) != JXL_ENC_SUCCESS)
        return false;
    if (options.lossless) return JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS;
    return JxlEncoderSetFrameDistance(settings, jxlDistance(options.quality)) == JXL_ENC_SUCCESS;
}

// The Exif box: a 4-byte offset to the TIFF header (0), then the TIFF structure.
bool addExif(JxlEncoder* encoder, const std::vector<std::uint8_t>& exif) {
    std::vector<std::uint8_t> box(4, 0);
    box.insert(box.end(), exif.begin(), exif.end());
    return JxlEncoderUseBoxes(encoder) == JXL_ENC_SUCCESS &&
           JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE) == JXL_ENC_SUCCESS;
}

// The rows tightly packed, as libjxl takes them; the caller's own memory when they already are.
const std::uint8_t* packedRows(const Pixels& pixels, std::vector<std::uint8_t>& copy) {
    const std::size_t row = std::size_t(pixels.width) * std::size_t(pixels.channels());
    if (std::size_t(pixels.rowBytes()) == row) return pixels.data;
    copy.resize(row * std::size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y) std::memcpy(copy.data() + y * row, pixels.row(y), row);
    return copy.data();
}

Result drain(JxlEncoder* encoder, codecs::Sink& out) {
    std::vector<std::uint8_t> chunk(1 << 16);
    for (;;) {
        std::uint8_t* next = chunk.data();
        std::size_t avail = chunk.size();
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
        out.write(chunk.data(), chunk.size() - avail);
        if (status == JXL_ENC_SUCCESS) return Result::success();
        if (status != JXL_ENC_NEED_MORE_OUTPUT) return failed("encoding failed");
    }
}

// The xml box: an XMP packet naming the program that wrote the file.
bool addXmp(JxlEncoder* encoder, const std::string& software) {
    const std::string xmp = creatorToolXmp(software);
    return JxlEncoderUseBoxes(encoder) == JXL_ENC_SUCCESS &&
           JxlEncoderAddBox(encoder, "xml ", reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size(),
                            JXL_FALSE) == JXL_ENC_SUCCESS;
}

}  // namespace

Result writeJxl(const Pixels& given, const EncodeOptions& options, codecs::Sink& out) {
    if (Result checked = checkInput(given, options); !checked) return checked;
    std::vector<std::uint8_t> rgb;
    const Pixels pixels = inRgbOrder(given, rgb);  // libjxl takes R, G, B order only
    std::unique_ptr<JxlEncoder, EncoderDeleter> encoder(JxlEncoderCreate(nullptr));
    std::unique_ptr<void, RunnerDeleter> runner(JxlThreadParallelRunnerCreate(nullptr, std::size_t(options.threads)));
    if (!encoder || !runner) return Result::failure(Status::OutOfMemory, "out of memory");
    if (JxlEncoderSetParallelRunner(encoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS)
        return failed("cannot start its threads");
    if (!options.metadata.exif.empty() && !addExif(encoder.get(), options.metadata.exif))
        return failed("cannot add the EXIF data");
    if (!options.metadata.software.empty() && !addXmp(encoder.get(), options.metadata.software))
        return failed("cannot add the XMP data");
    if (!describe(encoder.get(), pixels, options)) return failed("picture refused");
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (!settings || !settle(settings, options)) return failed("settings refused");

    std::vector<std::uint8_t> copy;
    const std::uint8_t* rows = packedRows(pixels, copy);
    const JxlPixelFormat format{std::uint32_t(pixels.channels()), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const std::size_t bytes = std::size_t(pixels.width) * std::size_t(pixels.channels()) * std::size_t(pixels.height);
    if (JxlEncoderAddImageFrame(settings, &format, rows, bytes) != JXL_ENC_SUCCESS) return failed("frame refused");
    JxlEncoderCloseInput(encoder.get());
    return drain(encoder.get(), out);
}

}  // namespace velmoran::encoders
