// JPEG XL through libjxl: the first frame, turned upright by libjxl, in 8 or
// 16 bits a channel, with the colour profile of the pixels it gives (which
// for pictures coded in libjxl's own colour space is the one it converts to).
// Built into the velmoran-jxl module, the one part of the program that links
// libjxl.

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <memory>

#include "imaging/reader_module.h"

namespace velmoran {
namespace {

struct DecoderDestroy {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
struct RunnerDestroy {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};

QByteArray pixelProfile(JxlDecoder* d) {
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS) return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(d, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t*>(icc.data()), size) != JXL_DEC_SUCCESS)
        return {};
    return icc;
}

QSize uprightOf(const JxlBasicInfo& info) {
    const QSize stored(int(std::min<uint32_t>(info.xsize, 1u << 30)), int(std::min<uint32_t>(info.ysize, 1u << 30)));
    return info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

// Runs the decoder over the whole file; with `pixels` false it stops after
// the header. The end of the data before the picture's means a cut-off file.
DecodedPicture run(const QByteArray& bytes, bool pixels) {
    std::unique_ptr<JxlDecoder, DecoderDestroy> d(JxlDecoderCreate(nullptr));
    if (!d) return decodeFailure(LoadError::OutOfMemory);
    int events = JXL_DEC_BASIC_INFO;
    std::unique_ptr<void, RunnerDestroy> runner;
    if (pixels) {
        events |= JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;
        runner.reset(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
        if (runner) JxlDecoderSetParallelRunner(d.get(), JxlThreadParallelRunner, runner.get());
    }
    if (JxlDecoderSubscribeEvents(d.get(), events) != JXL_DEC_SUCCESS) return decodeFailure(LoadError::Damaged);
    // The input is not closed: libjxl then asks for more where a cut-off
    // file ends instead of failing.
    JxlDecoderSetInput(d.get(), reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));

    DecodedPicture out;
    JxlBasicInfo info{};
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        switch (JxlDecoderProcessInput(d.get())) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(d.get(), &info) != JXL_DEC_SUCCESS) return decodeFailure(LoadError::Damaged);
            out.size = uprightOf(info);
            if (out.size.isEmpty()) return decodeFailure(LoadError::Damaged);
            if (beyondMaxPixels(out.size)) return decodeFailure(LoadError::TooLarge, out.size);
            if (!pixels) return out;
            format.data_type = info.bits_per_sample > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            break;
        case JXL_DEC_COLOR_ENCODING: out.icc = pixelProfile(d.get()); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            const bool deep = format.data_type == JXL_TYPE_UINT16;
            const bool alpha = info.alpha_bits > 0;
            out.pixels = QImage(out.size, deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                               : alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            if (out.pixels.isNull()) return decodeFailure(LoadError::OutOfMemory, out.size);
            std::size_t needed = 0;
            // Rows without padding: 4- and 8-byte pixels give them in a QImage.
            if (JxlDecoderImageOutBufferSize(d.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                needed != std::size_t(out.pixels.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(d.get(), &format, out.pixels.bits(), needed) != JXL_DEC_SUCCESS)
                return decodeFailure(LoadError::Damaged, out.size);
            break;
        }
        case JXL_DEC_FULL_IMAGE: return out;  // the first frame is enough
        case JXL_DEC_NEED_MORE_INPUT: return decodeFailure(LoadError::Truncated, out.size);
        case JXL_DEC_SUCCESS: return out.pixels.isNull() && pixels ? decodeFailure(LoadError::Damaged, out.size) : out;
        case JXL_DEC_ERROR:
        default: return decodeFailure(LoadError::Damaged, out.size);
        }
    }
}

DecodedPicture readSize(const QByteArray& bytes) { return run(bytes, false); }

DecodedPicture decode(const QByteArray& bytes, const WantedSize&) { return run(bytes, true); }

}  // namespace

const FormatAdaptor kJxlReader{"JPEG XL", nullptr, decode, readSize, nullptr};

QImage decodeWrittenJxl(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<JxlDecoder, DecoderDestroy> decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS)
        return {};
    JxlDecoderSetInput(decoder.get(), data, size);
    JxlDecoderCloseInput(decoder.get());
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) return {};
            image = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBA8888);
            if (image.isNull()) return {};
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            // Rows packed without padding: 4 bytes a pixel keep QImage's rows aligned.
            if (image.isNull() || JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(),
                                                              std::size_t(image.sizeInBytes())) != JXL_DEC_SUCCESS)
                return {};
        } else if (status == JXL_DEC_FULL_IMAGE) {
            continue;
        } else if (status == JXL_DEC_SUCCESS) {
            return image;
        } else {
            return {};
        }
    }
}

}  // namespace velmoran
