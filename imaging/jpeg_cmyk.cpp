#include "imaging/jpeg_cmyk.h"

// jpeglib.h expects FILE and size_t to be declared before it.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace velmoran {
namespace {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endMissing;
};

[[noreturn]] void errorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

void noteWarning(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<Errors*>(cinfo->err)->endMissing = true;
}

enum class Outcome { Ok, Truncated, Failed, NotCmyk };

// Decodes into `rows` (one per output line of `scaled`); `adobe` tells
// whether an Adobe segment was seen. Nothing with a destructor lives in this
// frame, so the jump back from an error skips no cleanup.
Outcome decompress(const QByteArray& bytes, QSize scaled, JSAMPROW* rows, bool& adobe) {
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.emit_message = noteWarning;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::Failed;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        return Outcome::NotCmyk;
    }
    cinfo.out_color_space = JCS_CMYK;
    // The scaling factor that gives `scaled` (libjpeg's M/8 steps).
    for (unsigned num = 1; num <= 8; ++num) {
        cinfo.scale_num = num;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        if (cinfo.output_width == JDIMENSION(scaled.width()) && cinfo.output_height == JDIMENSION(scaled.height())) break;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != JDIMENSION(scaled.width()) || cinfo.output_height != JDIMENSION(scaled.height()))
        ERREXIT(&cinfo, JERR_BUFFER_SIZE);
    adobe = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return errors.endMissing ? Outcome::Truncated : Outcome::Ok;
}

}  // namespace

bool isFourComponentJpeg(const QByteArray& bytes) {
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype at = 2;
    while (at + 4 <= n && d[at] == 0xFF) {
        const uchar marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const qsizetype length = qsizetype(d[at + 2]) << 8 | d[at + 3];
        // Start of frame (C0-CF but for DHT C4, JPG C8 and DAC CC): the
        // component count follows precision, height and width.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return length >= 8 && at + 9 < n && d[at + 9] == 4;
        if (marker == 0xDA || length < 2) return false;
        at += 2 + length;
    }
    return false;
}

DecodedPicture decodeCmykJpeg(const QByteArray& bytes, QSize scaled) {
    DecodedPicture out;
    out.pixels = QImage(scaled, QImage::Format_RGBA8888);
    if (out.pixels.isNull()) return decodeFailure(LoadError::OutOfMemory);
    std::vector<JSAMPROW> rows(std::size_t(scaled.height()));
    for (int y = 0; y < scaled.height(); ++y) rows[std::size_t(y)] = out.pixels.scanLine(y);
    bool adobe = false;
    switch (decompress(bytes, scaled, rows.data(), adobe)) {
    case Outcome::Ok: break;
    case Outcome::Truncated: return decodeFailure(LoadError::Truncated);
    case Outcome::Failed: return decodeFailure(LoadError::Damaged);
    case Outcome::NotCmyk: return decodeFailure(LoadError::Unsupported);
    }
    out.ink = adobe ? InkModel::CmykInverted : InkModel::Cmyk;
    return out;
}

}  // namespace velmoran
