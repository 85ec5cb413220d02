/*
 * Encodes a picture with libjpeg under settings supplied by callbacks, and reads a file's
 * quantised coefficients without turning them into pixels. The two directions treat errors
 * differently: encoding keeps libjpeg's standard handler, which ends the process, while reading
 * jumps back and returns an empty vector, so damaged files can be tried.
 */
#include "tests/support/libjpeg_reference.h"

#include <csetjmp>
#include <cstdlib>

namespace velmoran::test {

namespace {

struct JumpingErrors {
    // Must stay the first member: libjpeg knows only this part, and jumpBack casts its address
    // back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control goes to the setjmp in
// libjpegCoefficients.
[[noreturn]] void jumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1); }

}  // namespace

QByteArray libjpegBytes(const QImage& image, const std::function<void(jpeg_compress_struct&)>& settings,
                        const std::function<void(jpeg_compress_struct&)>& started) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 4;
    // Matches RGB32 in little-endian memory, so rows are passed without conversion.
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    settings(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Between the start and the first row is where libjpeg accepts extra markers.
    if (started) started(cinfo);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

std::vector<JCOEF> libjpegCoefficients(const QByteArray& jpeg,
                                       const std::function<void(jpeg_decompress_struct&)>& created) {
    jpeg_decompress_struct cinfo{};
    JumpingErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jumpBack;
    std::vector<JCOEF> coefficients;
    // Set before the first libjpeg call, since creating the decompressor can already fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    if (created) created(cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
    for (int ci = 0; ci < cinfo.num_components; ++ci) {
        const jpeg_component_info& component = cinfo.comp_info[ci];
        for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
            JBLOCKARRAY blocks =
                cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci], row, 1, FALSE);
            // Copies the component's real blocks without the padding that fills up an MCU: 17
            // samples across make 3 blocks, or 192 values per row.
            coefficients.insert(coefficients.end(), blocks[0][0], blocks[0][0] + component.width_in_blocks * DCTSIZE2);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return coefficients;
}

}  // namespace velmoran::test
