/*
 * Produces encoded pictures by two routes. One saves the picture into a temporary directory, runs
 * a command-line encoder on it and reads the result back; toolEncoded is the common form of this,
 * with separate code where two inputs or a JPEG input are needed. The other drives libheif or
 * libjpeg directly and collects the file in memory. The tool and HEIF routes give an empty array
 * on failure, so a test has to check for that before decoding.
 */
#include "tests/support/format_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <libheif/heif.h>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "tests/support/picture_fixtures.h"

namespace velmoran::test {

// The command line is built as args, input, optional flag, output: for cwebp that is "-q 95 -quiet
// in.png -o out". Both files vanish with the temporary directory on return, so the result is read
// into memory first.
QByteArray toolEncoded(const QImage& image, const QString& tool, const QStringList& args, const QString& outputFlag) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png")), out = dir.filePath(QStringLiteral("out"));
    if (!image.save(in, "PNG")) return {};
    QStringList all = args;
    all << in;
    if (!outputFlag.isEmpty()) all << outputFlag;
    all << out;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, all);
    // A crash is tested for separately because the exit code means nothing after one. A tool that
    // is not installed fails at waitForFinished.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return readBytes(out);
}

QByteArray webpBytes(const QImage& image, bool lossless) {
    // Without -exact, cwebp may change the colour of fully transparent pixels even in lossless
    // mode.
    QStringList args = lossless ? QStringList{"-lossless", "-exact"} : QStringList{"-q", "95"};
    args << "-quiet";
    return toolEncoded(image, QStringLiteral("cwebp"), args, QStringLiteral("-o"));
}

QByteArray animatedWebpBytes(const QImage& first, const QImage& second) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png"), out = dir.filePath("out.webp");
    if (!first.save(a, "PNG") || !second.save(b, "PNG")) return {};
    QProcess process;
    // Loop count 0 repeats for ever. The -lossless flag stands before the file names because
    // img2webp applies frame options to the frames that follow.
    process.start(QStringLiteral("img2webp"), {"-loop", "0", "-lossless", a, b, "-o", out});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
    return readBytes(out);
}

QByteArray avifBytes(const QImage& image, int orientation) {
    // Quantizers 0 to 10, on a scale up to 63, keep the loss small, while speed 10 is the quickest
    // setting.
    const QStringList args{"--speed", "10", "--min", "0", "--max", "10"};
    if (orientation == 1) return toolEncoded(image, QStringLiteral("avifenc"), args);
    // avifenc turns a JPEG's EXIF orientation into the irot and imir boxes.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.jpg")), out = dir.filePath(QStringLiteral("out.avif"));
    // Quality 100 keeps the loss of this extra JPEG step low.
    if (!writeBytes(in, jpegBytes(image, 100, orientation))) return {};
    QProcess process;
    process.start(QStringLiteral("avifenc"), args + QStringList{in, out});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
    return readBytes(out);
}

QByteArray jxlBytes(const QImage& image) {
    // Distance 1 is lossy, so decoded pixels match the source only approximately.
    return toolEncoded(image, QStringLiteral("cjxl"), {"--quiet", "-d", "1", "-e", "3"});
}

namespace {

// Writer callback for heif_context_write: userdata is the QByteArray that heicBytes passes in, and
// appending keeps the data in order however many calls deliver it.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

// The colour box phones write for sRGB pictures (BT.709 primaries, sRGB curve).
std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> sRgbNclx() {
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
        heif_nclx_color_profile_alloc(), heif_nclx_color_profile_free);
    heif_nclx_color_profile_set_color_primaries(nclx.get(), heif_color_primaries_ITU_R_BT_709_5);
    heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), heif_transfer_characteristic_IEC_61966_2_1);
    // The matrix is BT.601 although the primaries are BT.709, the same matrix JFIF files use.
    heif_nclx_color_profile_set_matrix_coefficients(nclx.get(), heif_matrix_coefficients_ITU_R_BT_601_6);
    nclx->full_range_flag = 1;
    return nclx;
}

// Each step of the condition runs only if the one before it succeeded, and all cleanup sits at the
// end, so a failure on the way still releases what was created and returns empty bytes.
QByteArray heicBytes(const QImage& source, int orientation, const QByteArray& icc, int thumbnail, int quality) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    QByteArray out;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code ==
            heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Rows are copied one by one because both sides may pad them: a QImage row of 5 pixels
        // holds 15 bytes but takes 16.
        for (int y = 0; y < rgb.height(); ++y) std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + y * stride);
        if (!icc.isEmpty()) heif_image_set_raw_color_profile(image, "prof", icc.constData(), std::size_t(icc.size()));
        else heif_image_set_nclx_color_profile(image, sRgbNclx().get());
        heif_encoder_set_lossy_quality(encoder, quality);
        options->image_orientation = heif_orientation(orientation);
        options->macOS_compatibility_workaround_no_nclx_profile = 0;  // write the colour box
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok) {
            // The thumbnail is attached through the main picture's handle, so it comes after the
            // main encode and before the release.
            if (thumbnail > 0) heif_context_encode_thumbnail(context, image, handle, encoder, options, thumbnail, nullptr);
            heif_image_handle_release(handle);
            heif_writer writer{1, appendBytes};
            // Drops a partly written file, so the caller gets a whole one or nothing.
            if (heif_context_write(context, &writer, &out).code != heif_error_Ok) out.clear();
        }
    }
    heif_encoding_options_free(options);
    // Image and encoder are still null when an earlier step failed.
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// Inks are whole numbers from 0 to 255. RGB (200, 100, 50) gives K = 55 and white = 200, hence C =
// 0, M = 127, Y = 191; with `adobe` the stored bytes are 255, 128, 64, 200.
QByteArray cmykJpegBytes(const QImage& rgbImage, bool adobe, bool ycck) {
    const QImage rgb = rgbImage.convertToFormat(QImage::Format_RGB888);
    std::vector<unsigned char> inks(std::size_t(rgb.width()) * 4);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Reads in_color_space, so that must be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    // jpeg_set_colorspace turns the Adobe marker on for both CMYK and YCCK, so this choice has to
    // follow it.
    cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uchar* in = rgb.constScanLine(int(cinfo.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = in[x * 3], g = in[x * 3 + 1], b = in[x * 3 + 2];
            const int k = 255 - std::max({r, g, b});
            const int white = 255 - k;
            // Pure black has white = 0; the test avoids dividing by it and leaves only K.
            int ink[4] = {white ? (white - r) * 255 / white : 0, white ? (white - g) * 255 / white : 0,
                          white ? (white - b) * 255 / white : 0, k};
            for (int c = 0; c < 4; ++c) inks[std::size_t(x) * 4 + c] = uchar(adobe ? 255 - ink[c] : ink[c]);
        }
        JSAMPROW row = inks.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The size is final only after jpeg_finish_compress. The buffer comes from malloc and is not
    // freed by jpeg_destroy_compress, hence the copy and the free below.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

QByteArray withIccSegment(const QByteArray& jpeg, const QByteArray& icc) {
    QByteArray payload("ICC_PROFILE\0", 12);
    // Sequence number 1 of 1: the whole profile goes into a single segment, which limits it to
    // 65519 bytes.
    payload.append(char(1)).append(char(1)).append(icc);
    // The length counts its own two bytes but not the marker: a 500-byte profile gives 12 + 2 +
    // 500 + 2 = 516, stored as 02 04.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE2", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

}  // namespace velmoran::test
