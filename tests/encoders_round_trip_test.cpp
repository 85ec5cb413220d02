// Every encoder's file decoded back by the format's reference tool (dwebp,
// avifdec, djxl; Qt's libpng reader for PNG): the right size, alpha kept,
// the pixels within a PSNR floor (lossless ones exactly), quality and effort
// mapped the right way round, metadata carried.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "encoders/encode.h"

namespace velmoran::encoders {
namespace {

// An odd-sized picture, rows padded past their end: smooth gradients, a
// sharp dark bar near the top left (a flip or R/B swap moves it) and, with
// alpha, a transparency ramp from left to right. In R, G, B[, A] order, or
// in B, G, R order with a fourth byte (Qt's 32-bit layout), which without
// alpha holds a value the encoders must ignore.
struct Fixture {
    int width, height;
    bool alpha, bgra;
    int pixelBytes;
    std::ptrdiff_t stride;
    std::vector<std::uint8_t> bytes;

    Fixture(int w, int h, bool a, bool b = false)
        : width(w), height(h), alpha(a), bgra(b), pixelBytes(a || b ? 4 : 3),
          stride(std::ptrdiff_t(w) * pixelBytes + 5) {
        bytes.assign(std::size_t(stride) * std::size_t(h), 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = bytes.data() + y * stride + x * pixelBytes;
                for (int c = 0; c < 3; ++c) p[b ? 2 - c : c] = channel(x, y, c);
                if (a || b) p[3] = a ? std::uint8_t(255 - 255 * x / (w - 1)) : 0x11;
            }
    }
    // Channel c (0 R, 1 G, 2 B) of the pixel at x, y.
    std::uint8_t channel(int x, int y, int c) const {
        const bool bar = x >= width / 8 && x < width / 3 && y >= height / 8 && y < height / 4;
        if (c == 0) return bar ? 20 : std::uint8_t(40 + 180 * x / width);
        if (c == 1) return bar ? 30 : std::uint8_t(200 - 150 * y / height);
        return bar ? 200 : std::uint8_t(90 + 60 * (x + y) / (width + height));
    }
    int alphaAt(int x, int y) const { return alpha ? bytes[std::size_t(y * stride + x * pixelBytes + 3)] : 255; }
    Pixels pixels() const { return Pixels{bytes.data(), width, height, stride, alpha, bgra}; }
};

struct Decoded {
    QImage image;  // RGBA8888
    QString error;
};

QString toolFor(Format f) {
    switch (f) {
    case Format::Webp: return QStringLiteral("dwebp");
    case Format::Avif: return QStringLiteral("avifdec");
    case Format::Jxl: return QStringLiteral("djxl");
    default: return QString();
    }
}

Decoded decodeWithReference(Format format, const std::vector<std::uint8_t>& file, const QTemporaryDir& dir) {
    const QString in = dir.filePath(QStringLiteral("in.") + formatName(format));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    QFile::remove(out);
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(file.data()), qint64(file.size())) !=
                                             qint64(file.size()))
        return {QImage(), QStringLiteral("cannot write ") + in};
    f.close();
    const QString tool = toolFor(format);
    if (!tool.isEmpty()) {
        QProcess p;
        const QStringList args = tool == QLatin1String("dwebp") ? QStringList{in, QStringLiteral("-o"), out}
                                                                 : QStringList{in, out};
        p.start(tool, args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {QImage(), tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QImage image(tool.isEmpty() ? in : out);
    if (image.isNull()) return {QImage(), QStringLiteral("the decoded file does not open")};
    return {image.convertToFormat(QImage::Format_RGBA8888), QString()};
}

// PSNR of the colour channels, and separately of alpha, over the whole picture.
struct Psnr {
    double colour, alpha;
};

double psnrOf(double squares, double count) {
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squares);
}

Psnr psnr(const Fixture& fx, const QImage& decoded) {
    double colour = 0, alpha = 0;
    for (int y = 0; y < fx.height; ++y) {
        const std::uint8_t* d = decoded.constScanLine(y);
        for (int x = 0; x < fx.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int s = fx.channel(x, y, c);
                colour += (s - d[4 * x + c]) * double(s - d[4 * x + c]);
            }
            const int a = fx.alphaAt(x, y);
            alpha += (a - d[4 * x + 3]) * double(a - d[4 * x + 3]);
        }
    }
    const double n = double(fx.width) * fx.height;
    return {psnrOf(colour, 3 * n), psnrOf(alpha, n)};
}

struct Case {
    const char* name;
    Format format;
    bool lossless;
    int quality;
    double colourFloor;  // dB; 99 means exact
};

// Floors well below what the libraries give today (34-45 dB at these
// qualities on this picture) and well above a wrong channel order or flip (under 20 dB).
const Case kCases[] = {
    {"webp_lossy_q90", Format::Webp, false, 90, 30},
    {"webp_lossless", Format::Webp, true, 50, 99},
    {"avif_q90", Format::Avif, false, 90, 30},
    {"jxl_q90", Format::Jxl, false, 90, 30},
    {"jxl_lossless", Format::Jxl, true, 50, 99},
    {"png", Format::Png, false, 50, 99},
};

TEST(EncodersRoundTrip, ReferenceDecoderGivesThePictureBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : kCases)
        for (const bool bgra : {false, true})
            for (const bool alpha : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : " opaque") + (bgra ? ", BGRA" : ""));
                const Fixture fx(61, 37, alpha, bgra);
                EncodeOptions options;
                options.quality = c.quality;
                options.lossless = c.lossless;
                codecs::MemorySink sink;
                const codecs::Result result = encode(c.format, fx.pixels(), options, sink);
                ASSERT_TRUE(result.ok()) << result.message;
                ASSERT_FALSE(sink.bytes.empty());
                const Decoded back = decodeWithReference(c.format, sink.bytes, dir);
                ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
                ASSERT_EQ(back.image.size(), QSize(fx.width, fx.height));
                const Psnr p = psnr(fx, back.image);
                EXPECT_GE(p.colour, c.colourFloor);
                EXPECT_GE(p.alpha, c.colourFloor == 99 ? 99 : 30.0);  // opaque stays opaque, the ramp survives
            }
}

// A higher quality must give a larger, closer file, and a higher effort must
// not give a much larger one: catches a scale mapped the wrong way round.
TEST(EncodersRoundTrip, QualityAndEffortPointTheRightWay) {
    const Fixture fx(96, 64, false);
    for (const Format f : {Format::Webp, Format::Avif, Format::Jxl}) {
        SCOPED_TRACE(formatName(f));
        auto size = [&](int quality, int effort) {
            EncodeOptions options;
            options.quality = quality;
            options.effort = effort;
            codecs::MemorySink sink;
            EXPECT_TRUE(encode(f, fx.pixels(), options, sink).ok());
            return sink.bytes.size();
        };
        EXPECT_LT(size(20, 5), size(90, 5));
        EXPECT_LE(size(80, 9), size(80, 1) * 11 / 10);
    }
}

TEST(EncodersRoundTrip, RefusesWhatNoFormatTakes) {
    const Fixture fx(8, 8, false);
    struct Bad {
        const char* name;
        Pixels pixels;
        EncodeOptions options;
        codecs::Status status;
    };
    Pixels none = fx.pixels();
    none.data = nullptr;
    Pixels empty = fx.pixels();
    empty.width = 0;
    Pixels shortRows = fx.pixels();
    shortRows.stride = 8 * 3 - 1;
    EncodeOptions quality0, effort11;
    quality0.quality = 0;
    effort11.effort = 11;
    const Bad bad[] = {
        {"no pixels", none, {}, codecs::Status::InvalidArgument},
        {"no width", empty, {}, codecs::Status::TooSmall},
        {"rows shorter than the width", shortRows, {}, codecs::Status::InvalidArgument},
        {"quality 0", fx.pixels(), quality0, codecs::Status::InvalidArgument},
        {"effort 11", fx.pixels(), effort11, codecs::Status::InvalidArgument},
    };
    for (const Bad& b : bad)
        for (const Format f : {Format::Webp, Format::Avif, Format::Jxl, Format::Png}) {
            SCOPED_TRACE(std::string(b.name) + " " + formatName(f));
            codecs::MemorySink sink;
            EXPECT_EQ(encode(f, b.pixels, b.options, sink).status, b.status);
            EXPECT_TRUE(sink.bytes.empty());
        }
    EncodeOptions lossless;
    lossless.lossless = true;
    codecs::MemorySink sink;
    EXPECT_EQ(encodeAvif(fx.pixels(), lossless, sink).status, codecs::Status::InvalidArgument);
}

bool contains(const std::vector<std::uint8_t>& file, const QByteArray& what) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())).contains(what);
}

// The profile and EXIF land in each format's own place, found by the marker
// the format gives them and by their content.
TEST(EncodersRoundTrip, MetadataIsCarried) {
    const Fixture fx(16, 16, false);
    EncodeOptions options;
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(icc.isEmpty());
    const QByteArray exif = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("exif-marker");
    options.metadata.icc.assign(icc.begin(), icc.end());
    options.metadata.exif.assign(exif.begin(), exif.end());
    struct Where {
        Format format;
        QByteArray iccMarker, exifMarker;
        bool iccCompressed;
    };
    const Where where[] = {
        {Format::Webp, "ICCP", "EXIF", false},
        {Format::Avif, "prof", "Exif", false},
        {Format::Jxl, "", "Exif", true},  // JPEG XL codes the profile itself
        {Format::Png, "iCCP", "eXIf", true},
    };
    for (const Where& w : where) {
        SCOPED_TRACE(formatName(w.format));
        codecs::MemorySink sink;
        ASSERT_TRUE(encode(w.format, fx.pixels(), options, sink).ok());
        if (!w.iccMarker.isEmpty()) {
            EXPECT_TRUE(contains(sink.bytes, w.iccMarker));
        }
        if (!w.iccCompressed) {
            EXPECT_TRUE(contains(sink.bytes, icc));
        }
        EXPECT_TRUE(contains(sink.bytes, w.exifMarker));
        EXPECT_TRUE(contains(sink.bytes, "exif-marker"));
    }
}

}  // namespace
}  // namespace velmoran::encoders
