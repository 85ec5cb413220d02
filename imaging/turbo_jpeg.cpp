#include "imaging/turbo_jpeg.h"

#include <turbojpeg.h>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/jpeg_coefficient_store.h"
#include "imaging/picture_memory.h"
#include "jpeg/progressive_scans.h"

namespace velmoran {
namespace {

// Errors jump back to the setjmp of decompress(); warnings are noted and
// decoding goes on, as TurboJPEG does.
struct DecodeErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned;
    bool endMissing;
};

[[noreturn]] void decodeErrorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Keeps the first warning's text (the one a caller is told), and whether the
// data ended early anywhere: the file itself ended, or a scan met the end
// marker before its last block (a cut file with an end marker put back).
void decodeMessage(j_common_ptr cinfo, int level) {
    auto* errors = reinterpret_cast<DecodeErrors*>(cinfo->err);
    if (level >= 0) return;
    if (!errors->warned) cinfo->err->format_message(cinfo, errors->message);
    errors->warned = true;
    const int code = cinfo->err->msg_code;
    const auto* decoder = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && decoder->unread_marker == JPEG_EOI))
        errors->endMissing = true;
}

// Whether a progressive picture ended before every coefficient of every
// component had all its bits: its last scans are missing.
bool scansMissing(const jpeg_decompress_struct* cinfo) {
    if (!cinfo->progressive_mode || !cinfo->coef_bits) return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0) return true;
    return false;
}

// The scaling factor that decodes `stored` to exactly `scaled`.
bool scaleFor(QSize stored, QSize scaled, unsigned& num, unsigned& denom) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        if (f.num > f.denom) continue;
        if (TJSCALED(stored.width(), f) == scaled.width() && TJSCALED(stored.height(), f) == scaled.height()) {
            num = unsigned(f.num);
            denom = unsigned(f.denom);
            return true;
        }
    }
    return false;
}

}  // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct cinfo{};
    DecodeErrors errors{};
    CoefficientStore coefficients;  // a progressive picture's coefficients, kept between pictures
    ProgressiveScans scans;         // the faster decoding of progressive scans
    std::vector<JSAMPROW> rows;
};

namespace {

void startErrors(JpegDecoder::State& s, jpeg_decompress_struct* cinfo) {
    cinfo->err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = decodeErrorExit;
    s.errors.pub.emit_message = decodeMessage;
    s.errors.warned = s.errors.endMissing = false;
    s.errors.message[0] = '\0';
}

// The one place that calls libjpeg to decode, with TurboJPEG's settings for
// 32-bit BGRX output (accurate DCT, smooth chroma upsampling); progressive
// scans through the faster decoder when `fastScans`. Nothing with a
// destructor lives in this frame, so the jump back from an error skips no
// cleanup.
JpegDecodeStatus decompress(JpegDecoder::State& s, const std::uint8_t* data, std::size_t size, QSize scaled,
                            bool fastScans) {
    jpeg_decompress_struct* cinfo = &s.cinfo;
    startErrors(s, cinfo);
    if (setjmp(s.errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return s.errors.pub.msg_code == JERR_OUT_OF_MEMORY ? JpegDecodeStatus::OutOfMemory : JpegDecodeStatus::Failed;
    }
    jpeg_create_decompress(cinfo);
    s.coefficients.attach(reinterpret_cast<j_common_ptr>(cinfo),
                          fastScans ? s.scans.attachWhenReady() : CoefficientStore::WhenReady());
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_EXT_BGRX;
    unsigned num = 1, denom = 1;
    if (!scaleFor(QSize(int(cinfo->image_width), int(cinfo->image_height)), scaled, num, denom))
        ERREXIT(cinfo, JERR_BUFFER_SIZE);
    cinfo->scale_num = num;
    cinfo->scale_denom = denom;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != JDIMENSION(scaled.width()) || cinfo->output_height != JDIMENSION(scaled.height()))
        ERREXIT(cinfo, JERR_BUFFER_SIZE);
    while (cinfo->output_scanline < cinfo->output_height)
        jpeg_read_scanlines(cinfo, s.rows.data() + cinfo->output_scanline,
                            cinfo->output_height - cinfo->output_scanline);
    const bool incomplete = s.errors.endMissing || scansMissing(cinfo);
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    // Other warnings (stray bytes before a marker and the like) are common in
    // camera files and leave a complete picture; a missing end does not.
    return incomplete ? JpegDecodeStatus::Truncated : JpegDecodeStatus::Ok;
}

// The stored size from the header. Warnings (stray bytes before a marker
// and the like) do not stop it: the picture behind them decodes.
bool readJpegHeader(JpegDecoder::State& s, const std::uint8_t* data, std::size_t size, JpegHeader& header) {
    jpeg_decompress_struct* cinfo = &s.cinfo;
    startErrors(s, cinfo);
    if (setjmp(s.errors.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(cinfo, TRUE);
    header.width = int(cinfo->image_width);
    header.height = int(cinfo->image_height);
    jpeg_destroy_decompress(cinfo);
    return true;
}

}  // namespace

JpegDecoder::JpegDecoder() : state_(std::make_unique<State>()) {}

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, JpegHeader& header) {
    if (readJpegHeader(*state_, data, size, header)) return true;
    error_ = state_->errors.message;
    return false;
}

JpegDecodeStatus JpegDecoder::decode(const std::uint8_t* data, std::size_t size, QSize scaled, QImage& image) {
    // A buffer someone else still holds is replaced, not copied and overwritten.
    if (image.size() != scaled || image.format() != QImage::Format_RGB32 || !image.isDetached()) {
        image = newRgb32Picture(scaled);
        if (image.isNull()) return fail("out of memory", JpegDecodeStatus::OutOfMemory);
    }
    State& s = *state_;
    try {
        s.rows.resize(std::size_t(scaled.height()));
    } catch (const std::bad_alloc&) {
        return fail("out of memory", JpegDecodeStatus::OutOfMemory);
    }
    for (int y = 0; y < scaled.height(); ++y) s.rows[std::size_t(y)] = image.scanLine(y);
    JpegDecodeStatus status = decompress(s, data, size, scaled, true);
    // A progressive file the faster decoder did not expect: libjpeg's own decoder.
    if (status == JpegDecodeStatus::Failed && s.scans.gaveUp()) status = decompress(s, data, size, scaled, false);
    error_ = s.errors.warned || status == JpegDecodeStatus::Failed || status == JpegDecodeStatus::OutOfMemory
                 ? s.errors.message
                 : "";
    return status;
}

QSize scaledDecodeSize(QSize stored, QSize wanted) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize best = stored;
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor& f = factors[i];
        if (f.num >= f.denom) continue;  // enlarging factors
        QSize s(TJSCALED(stored.width(), f), TJSCALED(stored.height(), f));
        if (s.width() >= wanted.width() && s.height() >= wanted.height() &&
            qint64(s.width()) * s.height() < qint64(best.width()) * best.height())
            best = s;
    }
    return best;
}

}  // namespace velmoran
