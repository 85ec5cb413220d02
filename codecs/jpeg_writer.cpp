#include "codecs/jpeg_writer.h"

#include <new>
#include <vector>

#include "codecs/jpeg_entropy.h"
#include "codecs/jpeg_fast.h"
#include "codecs/jpeg_headers.h"

namespace velmoran::codecs {

namespace {

// The frame header holds 16-bit sizes, but libjpeg-based readers refuse
// sides over 65500: a larger file would open nowhere.
constexpr int kMaxDimension = 65500;
constexpr std::size_t kFlushBytes = 1 << 19;

// 100 x done / total rounded to the nearest integer, a tie going to the even one.
int progressPercent(std::int64_t done, std::int64_t total) {
    const std::int64_t n = 100 * done;
    std::int64_t q = n / total;
    const std::int64_t r = n % total;
    if (2 * r > total || (2 * r == total && (q & 1))) ++q;
    return static_cast<int>(q);
}

class ScanEncoder {
public:
    ScanEncoder(const JpegGeometry& g, const QuantTables& tables)
        : g_(g), divisors_(widenDivisors(tables)), codes_(BuildHuffmanCodes()) {
        prepareStrip(g, planes_);
    }

    void loadRow(const Raster& raster, int mcuRow) { convertStrip(raster, g_, mcuRow, planes_); }

    // All blocks of the MCU are transformed first, then coded: the transforms
    // overlap each other instead of waiting on the bit writer.
    void encodeMcu(int column) {
        const BlockTables lum{codes_.dcLum, codes_.acLum};
        if (g_.grey) {
            transform(0, planes_.y.data() + 8 * column, planes_.lumaStride, divisors_.lum);
            dcY_ = encodeBlockFast(bits_, coefficients_[0], nonZero_[0], lum, dcY_);
            return;
        }
        const std::ptrdiff_t ys = planes_.lumaStride;
        const std::int16_t* y = planes_.y.data() + 16 * column;
        transform(0, y, ys, divisors_.lum);
        transform(1, y + 8, ys, divisors_.lum);
        transform(2, y + 8 * ys, ys, divisors_.lum);
        transform(3, y + 8 * ys + 8, ys, divisors_.lum);
        transform(4, planes_.cb.data() + 8 * column, planes_.chromaStride, divisors_.chrom);
        transform(5, planes_.cr.data() + 8 * column, planes_.chromaStride, divisors_.chrom);
        for (int b = 0; b < 4; ++b) dcY_ = encodeBlockFast(bits_, coefficients_[b], nonZero_[b], lum, dcY_);
        const BlockTables chrom{codes_.dcChrom, codes_.acChrom};
        dcCb_ = encodeBlockFast(bits_, coefficients_[4], nonZero_[4], chrom, dcCb_);
        dcCr_ = encodeBlockFast(bits_, coefficients_[5], nonZero_[5], chrom, dcCr_);
    }

    BitWriter& bits() { return bits_; }

private:
    void transform(int b, const std::int16_t* samples, std::ptrdiff_t stride, const double* divisors) {
        nonZero_[b] = transformBlockFast(samples, stride, divisors, coefficients_[b]);
    }

    const JpegGeometry& g_;
    WideDivisors divisors_;
    HuffmanCodes codes_;
    BitWriter bits_;
    StripPlanes planes_;
    int dcY_ = 0, dcCb_ = 0, dcCr_ = 0;
    alignas(64) std::int16_t coefficients_[6][64];
    std::uint64_t nonZero_[6];
};

// Headers, then the scan MCU row by MCU row, handing the bytes on as they pile up.
Result writeJpeg(const Raster& raster, const JpegOptions& options, Sink& out, const ProgressFn& progress) {
    const JpegGeometry g = jpegGeometry(raster.width, raster.height, options.grey);
    const QuantTables tables = BuildQuantTables(options.quality);
    writeJpegHeaders(out, g, tables);

    ScanEncoder encoder(g, tables);
    BitWriter& bits = encoder.bits();
    const std::int64_t total = g.mcuCount();
    std::int64_t m = 0;
    for (int row = 0; row < g.mcuRows; ++row) {
        encoder.loadRow(raster, row);
        for (int column = 0; column < g.mcusPerRow; ++column, ++m) {
            encoder.encodeMcu(column);
            if (m % 16 == 0) report(progress, progressPercent(m, total));
        }
        if (bits.size() >= kFlushBytes) {
            out.write(bits.data(), bits.size());
            bits.clear();
            if (out.failed()) return out.failure();
        }
    }
    report(progress, 100);
    bits.PadFinalByte();
    out.write(bits.data(), bits.size());
    static constexpr std::uint8_t eoi[] = {0xFF, 0xD9};
    out.write(eoi, 2);
    return out.failed() ? out.failure() : Result::success();
}

}  // namespace

Result CheckJpeg(const Raster& raster, const JpegOptions& options) {
    if (options.quality < 20 || options.quality > 100) {
        return Result::failure(Status::InvalidArgument,
                               "JPEG quality must be 20 to 100, not " + std::to_string(options.quality));
    }
    if (raster.width < 2 || raster.height < 1) {
        return Result::failure(Status::TooSmall, "a JPEG picture needs at least 2 x 1 pixels, not " +
                                                     std::to_string(raster.width) + " x " +
                                                     std::to_string(raster.height));
    }
    if ((raster.width & ~1) > kMaxDimension || raster.height > kMaxDimension) {
        return Result::failure(Status::TooLarge, "a JPEG picture that readers open holds at most 65500 x 65500 pixels, not " +
                                                     std::to_string(raster.width) + " x " +
                                                     std::to_string(raster.height));
    }
    if (!raster.hasPixels() || raster.rowPitch() < raster.width) {
        return Result::failure(Status::InvalidArgument, "the picture has no pixels");
    }
    return Result::success();
}

Result SaveAsJpeg(const Raster& raster, const JpegOptions& options, Sink& out, const ProgressFn& progress) {
    if (Result r = CheckJpeg(raster, options); !r) return r;
    try {
        return writeJpeg(raster, options, out, progress);
    } catch (const std::bad_alloc&) {
        return Result::failure(Status::OutOfMemory, "not enough memory for the picture");
    }
}

Result SaveAsJpeg(const Raster& raster, const JpegOptions& options, const std::string& path,
                  const ProgressFn& progress) {
    if (Result r = CheckJpeg(raster, options); !r) return r;
    AtomicFileSink file;
    if (Result r = file.open(path); !r) return r;
    if (Result r = SaveAsJpeg(raster, options, file, progress); !r) return r;  // the sink drops its temporary file
    return file.commit();
}

}  // namespace velmoran::codecs
