// The main window's JPEG writes: upright from bottom-up rows, baseline 4:2:0,
// quality honoured, whole files only, the same bytes in memory and on disk;
// computed Huffman tables and progressive scans change the size, never the
// decoded pixels.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <turbojpeg.h>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "jpeg/huffman_statistics.h"
#include "imaging/picture_jpeg.h"
#include "jpeg/jpeg_saver.h"
#include "imaging/turbo_jpeg.h"
#include "tests/support/libjpeg_reference.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::test::near;

namespace {

TEST(EnsureExtension, Table) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"/pics/a", "/pics/a.jpg"},
        {"/pics/a.JPG", "/pics/a.JPG"},
        {"/pics/a.jpeg", "/pics/a.jpg"},
        {"/v1.2/a", "/v1.2/a.jpg"},
        {"/pics/a.b.png", "/pics/a.b.jpg"},
        {"/pics/a.", "/pics/a.jpg"},
        {"a", "a.jpg"},
        {"", ""},
    };
    for (const Case& c : cases) {
        QString name = QString::fromUtf8(c.in);
        EnsureExtension(name, QStringLiteral("JPG"));
        EXPECT_EQ(name, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(DibCanvas, HoldsFourBytesAPixel) {
    DibCanvas canvas = CreateDibCanvas(3, 2);
    EXPECT_EQ(canvas.bytesPerRow, 12);
    EXPECT_EQ(canvas.bits.size(), 24u);
    EXPECT_TRUE(CreateDibCanvas(0, 5).bits.empty());
    EXPECT_TRUE(CreateDibCanvas(5, -1).bits.empty());
}

class JpegSaverTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(JpegSaverTest, BottomUpRowsAreWrittenUprightAsBaseline420) {
    // Odd size: catches row padding and chroma edge faults.
    const QImage marked = test::markedPicture(37, 23);
    DibCanvas canvas = CreateDibCanvas(37, 23);
    for (int y = 0; y < 23; ++y)
        memcpy(canvas.bits.data() + (22 - y) * canvas.bytesPerRow, marked.constScanLine(y), canvas.bytesPerRow);
    const QString path = dir.filePath(QStringLiteral("新图片.jpg"));
    GDIPlusJPGConvertor convertor;
    ASSERT_TRUE(convertor.SaveDIB(37, 23, canvas.bits.data(), QFile::encodeName(path).toStdString(), 90).ok());

    const QByteArray bytes = test::readBytes(path);
    ASSERT_FALSE(bytes.isEmpty()) << "written under its Chinese name";
    EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC0", 2))) << "baseline frame";
    EXPECT_FALSE(bytes.contains(QByteArray("\xFF\xC2", 2)));
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, subsamp = -1, colorspace = -1;
    ASSERT_EQ(tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), &w,
                                  &hh, &subsamp, &colorspace),
              0);
    tjDestroy(h);
    EXPECT_EQ(subsamp, TJSAMP_420);

    QImage back = QImage::fromData(bytes);
    ASSERT_EQ(back.size(), QSize(37, 23));
    EXPECT_TRUE(near(back.pixelColor(2, 2), Qt::green));
    EXPECT_TRUE(near(back.pixelColor(5, 20), Qt::red));
    EXPECT_TRUE(near(back.pixelColor(34, 20), Qt::blue));
}

TEST_F(JpegSaverTest, HigherQualityGivesALargerValidFile) {
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
    qint64 sizes[2] = {};
    int i = 0;
    for (int quality : {1, 100}) {
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(quality));
        ASSERT_TRUE(SavePictureAsJpeg(path, quality, noise, 64, 64).ok());
        EXPECT_FALSE(QImage(path).isNull());
        sizes[i++] = QFile(path).size();
    }
    EXPECT_GT(sizes[1], sizes[0]);
}

TEST_F(JpegSaverTest, MemoryBytesEqualFileBytesForTheTopLeftArea) {
    // A larger picture: only its top-left 30 x 20 pixels are written.
    const QImage picture = test::markedPicture(50, 40);
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(SavePictureAsJpeg(path, 50, picture, 30, 20).ok());
    JpegEncoder encoder;
    ASSERT_TRUE(EncodePictureAsJpeg(encoder, 50, picture, 30, 20));
    EXPECT_EQ(test::readBytes(path), QByteArray(reinterpret_cast<const char*>(encoder.data()), qsizetype(encoder.size())));
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));
}

TEST_F(JpegSaverTest, ReplacesAnExistingFileButNeverLeavesAHalfWrittenOne) {
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(test::writeBytes(path, "old"));
    const QImage picture = test::markedPicture(16, 16);
    ASSERT_TRUE(SavePictureAsJpeg(path, 50, picture, 16, 16).ok());
    EXPECT_FALSE(QImage(path).isNull());

    ASSERT_TRUE(test::writeBytes(path, "old"));
    EXPECT_FALSE(SavePictureAsJpeg(path, 0, picture, 16, 16).ok());    // quality out of range
    EXPECT_FALSE(SavePictureAsJpeg(path, 50, picture, 17, 16).ok());   // larger than the picture
    EXPECT_FALSE(SavePictureAsJpeg(path, 50, picture, 0, 0).ok());     // nothing to write
    EXPECT_EQ(test::readBytes(path), QByteArray("old"));

    const QString inMissingFolder = dir.filePath("no/such/folder/a.jpg");
    codecs::Result r = SavePictureAsJpeg(inMissingFolder, 50, picture, 16, 16);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.jpg"});
}

// Photo-like detail: gradients, edges and noise, so that the coder meets
// every kind of coefficient.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int edge = (x / 7 + y / 5) % 2 ? 60 : 0;
            auto c = [&](int v) { return std::clamp(v + noise(rng), 0, 255); };
            image.setPixel(x, y, qRgb(c(x * 255 / width), c(edge + y * 150 / height), c(200 - edge)));
        }
    return image;
}

// The whole of an RGB32 picture coded by `encoder`.
// These tests check libjpeg's own coding (the fast encoder), so their options
// leave the trellis out.
JpegOptions fastOptions() {
    JpegOptions options;
    options.trellis = false;
    return options;
}

bool encodeWhole(JpegEncoder& encoder, const QImage& picture, int quality, const JpegOptions& options = fastOptions()) {
    return EncodePictureAsJpeg(encoder, quality, picture, picture.width(), picture.height(), options);
}

QByteArray bytesOf(const JpegEncoder& encoder) {
    return QByteArray(reinterpret_cast<const char*>(encoder.data()), qsizetype(encoder.size()));
}

QImage decoded(const QByteArray& jpeg) {
    JpegDecoder decoder;
    JpegHeader header;
    QImage image;
    const auto* data = reinterpret_cast<const std::uint8_t*>(jpeg.constData());
    if (!decoder.readHeader(data, std::size_t(jpeg.size()), header) ||
        decoder.decode(data, std::size_t(jpeg.size()), QSize(header.width, header.height), image) !=
            JpegDecodeStatus::Ok)
        return {};
    return image;
}

// What TurboJPEG itself writes for the same pixels: the coding the files had
// before the tables were computed.
QByteArray turboJpegBytes(const QImage& image, int quality) {
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (tjCompress2(h, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, &out,
                    &size, TJSAMP_420, quality, 0) == 0)
        bytes = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

TEST(JpegCoding, ComputedTablesAndProgressiveScansKeepThePixels) {
    struct Case {
        QSize size;
        int quality;
    };
    // Qualities on both sides of 95/96, where the DCT changes; sizes that
    // are not whole blocks.
    const std::vector<Case> cases = {{{64, 48}, 1},  {{37, 23}, 50}, {{121, 67}, 75},
                                     {{200, 9}, 95}, {{33, 70}, 96}, {{90, 61}, 100}};
    JpegEncoder encoder;  // one for all: nothing of a picture's coding may reach the next
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " q" << c.quality);
        const QImage picture = photoLike(c.size.width(), c.size.height());
        JpegOptions plain = fastOptions();
        plain.optimizedTables = false;
        ASSERT_TRUE(encodeWhole(encoder, picture, c.quality, plain));
        const QByteArray plainBytes = bytesOf(encoder);
        EXPECT_EQ(plainBytes, turboJpegBytes(picture, c.quality)) << "standard tables: TurboJPEG's very bytes";

        ASSERT_TRUE(encodeWhole(encoder, picture, c.quality));
        const QByteArray optimized = bytesOf(encoder);
        EXPECT_LT(optimized.size(), plainBytes.size());
        EXPECT_TRUE(optimized.contains(QByteArray("\xFF\xC0", 2))) << "still baseline";

        JpegOptions progressive = fastOptions();
        progressive.progressive = true;
        ASSERT_TRUE(encodeWhole(encoder, picture, c.quality, progressive));
        const QByteArray progressiveBytes = bytesOf(encoder);
        EXPECT_TRUE(progressiveBytes.contains(QByteArray("\xFF\xC2", 2)));

        const QImage expected = decoded(plainBytes);
        ASSERT_EQ(expected.size(), c.size);
        EXPECT_EQ(decoded(optimized), expected);
        EXPECT_EQ(decoded(progressiveBytes), expected);
    }
}

// libjpeg's own coding with tables computed for the picture, with the
// saver's settings: the reference for the saver's faster counting pass, run
// here with one table for each component as libjpeg has it.
QByteArray libjpegOptimizedBytes(const QImage& image, int quality, bool withOurCounting) {
    HuffmanStatistics counting;
    return test::libjpegBytes(
        image,
        [&](jpeg_compress_struct& cinfo) {
            jpeg_set_quality(&cinfo, quality, TRUE);
            cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
            cinfo.optimize_coding = TRUE;
        },
        [&](jpeg_compress_struct& cinfo) {
            if (withOurCounting) {
                EXPECT_TRUE(counting.attach(&cinfo, false));
            }
        });
}

int segmentsOf(const QByteArray& jpeg, char marker) { return int(jpeg.count(QByteArray("\xFF", 1) + marker)); }

// Flat areas (long zero runs), photo-like detail and pure noise at the
// highest quality (the largest coefficients), small and large pictures.
struct CodingCase {
    QImage picture;
    int quality;
};

std::vector<CodingCase> codingCases() {
    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 200));
    for (int y = 0; y < flat.height(); ++y) flat.setPixel(y, y, qRgb(255, 255, 255));
    QImage noise(97, 61, QImage::Format_RGB32);
    std::mt19937 rng(11);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, rng() | 0xFF000000u);
    return {{flat, 10},  {photoLike(640, 480), 75}, {noise, 100},
            {flat, 95},  {photoLike(45, 33), 50},   {noise, 1},
            {photoLike(640, 480), 96}};
}

// The faster counting pass gives byte for byte the file libjpeg makes.
TEST(JpegCoding, CountingPassGivesLibjpegsOwnTables) {
    for (const CodingCase& c : codingCases()) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " q" << c.quality);
        EXPECT_EQ(libjpegOptimizedBytes(c.picture, c.quality, true), libjpegOptimizedBytes(c.picture, c.quality, false));
    }
}

// The saver codes the very coefficients libjpeg codes, never in more bytes:
// all tables in one DQT and one DHT segment, and luma and chroma sharing a
// table where that is smaller (which it is for the small pictures). One
// encoder for pictures growing and shrinking, whose memory it keeps.
TEST(JpegCoding, ComputedTablesCodeLibjpegsCoefficientsInNoMoreBytes) {
    JpegEncoder encoder;
    for (const CodingCase& c : codingCases()) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " q" << c.quality);
        ASSERT_TRUE(encodeWhole(encoder, c.picture, c.quality));
        const QByteArray ours = bytesOf(encoder);
        const QByteArray libjpeg = libjpegOptimizedBytes(c.picture, c.quality, false);
        EXPECT_EQ(test::libjpegCoefficients(ours), test::libjpegCoefficients(libjpeg));
        EXPECT_EQ(segmentsOf(ours, '\xDB'), 1);
        EXPECT_EQ(segmentsOf(ours, '\xC4'), 1);
        EXPECT_LE(ours.size() + 16, libjpeg.size()) << "one DQT and three DHT segment headers fewer";
        if (c.picture.width() < 100) {
            EXPECT_LT(ours.size() + 16, libjpeg.size()) << "a shared table";
        }
        EXPECT_EQ(decoded(ours), decoded(libjpeg));
    }
}

// TurboJPEG's own decoding of the same bytes, the reference for the decoder.
QImage turboJpegDecoded(const QByteArray& jpeg, QSize scaled) {
    QImage image(scaled, QImage::Format_RGB32);
    tjhandle h = tjInitDecompress();
    const bool ok = tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                  static_cast<unsigned long>(jpeg.size()), image.bits(), scaled.width(),
                                  int(image.bytesPerLine()), scaled.height(), TJPF_BGRX, 0) == 0;
    tjDestroy(h);
    return ok ? image : QImage();
}

// Baseline and progressive files, whole and shrunk on load, through one
// decoder whose memory grows and shrinks: TurboJPEG's very pixels. A file cut
// short is told apart from a whole one, and one that is not JPEG fails.
TEST(JpegDecoding, SamePixelsAsTurboJpegAtEveryScale) {
    const QImage picture = photoLike(203, 151);
    JpegEncoder encoder;
    JpegOptions baseline = fastOptions(), progressive = fastOptions();
    progressive.progressive = true;
    ASSERT_TRUE(encodeWhole(encoder, picture, 80, baseline));
    const QByteArray baselineBytes = bytesOf(encoder);
    ASSERT_TRUE(encodeWhole(encoder, picture, 80, progressive));
    const QByteArray progressiveBytes = bytesOf(encoder);

    JpegDecoder decoder;
    for (const QByteArray& file : {progressiveBytes, baselineBytes})
        for (QSize wanted : {QSize(203, 151), QSize(26, 19), QSize(100, 75), QSize(13, 10), QSize(150, 120)}) {
            const QSize scaled = scaledDecodeSize(picture.size(), wanted);
            SCOPED_TRACE(testing::Message() << (file == progressiveBytes ? "progressive " : "baseline ")
                                            << scaled.width() << "x" << scaled.height());
            QImage image;
            ASSERT_EQ(decoder.decode(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                     std::size_t(file.size()), scaled, image),
                      JpegDecodeStatus::Ok);
            EXPECT_EQ(image, turboJpegDecoded(file, scaled));
        }

    QImage image;
    const QByteArray cut = progressiveBytes.left(progressiveBytes.size() / 2);
    EXPECT_EQ(decoder.decode(reinterpret_cast<const std::uint8_t*>(cut.constData()), std::size_t(cut.size()),
                             picture.size(), image),
              JpegDecodeStatus::Truncated);
    const QByteArray notJpeg("BM this is not a JPEG file at all");
    EXPECT_EQ(decoder.decode(reinterpret_cast<const std::uint8_t*>(notJpeg.constData()),
                             std::size_t(notJpeg.size()), picture.size(), image),
              JpegDecodeStatus::Failed);
    EXPECT_FALSE(decoder.error().empty());
}

}  // namespace

