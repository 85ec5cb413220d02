// Lossless repacking: the same coefficients and pixels in fewer bytes, never
// more than jpegtran's own repacking, markers kept or dropped as asked, and a
// refusal for files that cannot be read whole.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "jpeg/jpeg_repack.h"
#include "tests/support/libjpeg_reference.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// Smooth shading with some grain, closer to a photograph than a pattern.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int r = 40 + 170 * x / width + grain(random), g = 60 + 120 * y / height + grain(random);
            const int b = ((x / 16 + y / 16) % 2 ? 180 : 90) + grain(random);
            image.setPixel(x, y, qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)));
        }
    return image;
}

using Settings = std::function<void(jpeg_compress_struct&)>;

struct Source {
    const char* what;
    QImage picture;
    Settings settings;
};

std::vector<Source> sources() {
    const Settings colour420 = [](jpeg_compress_struct& c) { jpeg_set_quality(&c, 75, TRUE); };
    return {
        {"colour 4:2:0, odd size", test::busyPicture(37, 23), colour420},
        {"photo-like 4:2:0", photoLike(203, 150), colour420},
        {"grey", photoLike(120, 90),
         [](jpeg_compress_struct& c) {
             jpeg_set_colorspace(&c, JCS_GRAYSCALE);
             jpeg_set_quality(&c, 85, TRUE);
         }},
        {"colour 4:4:4", photoLike(64, 40),
         [](jpeg_compress_struct& c) {
             c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
             jpeg_set_quality(&c, 90, TRUE);
         }},
        {"restart markers", photoLike(100, 60),
         [](jpeg_compress_struct& c) {
             c.restart_interval = 3;
             jpeg_set_quality(&c, 50, TRUE);
         }},
        {"progressive source", photoLike(150, 100),
         [](jpeg_compress_struct& c) {
             jpeg_set_quality(&c, 60, TRUE);
             jpeg_simple_progression(&c);
         }},
        {"one block", test::busyPicture(1, 1), colour420},
        {"Adobe marker, no JFIF header", photoLike(96, 64),
         [](jpeg_compress_struct& c) {
             c.write_JFIF_header = FALSE;
             c.write_Adobe_marker = TRUE;
             jpeg_set_quality(&c, 70, TRUE);
         }},
    };
}

QByteArray bytesOf(const Repacked& r) {
    return QByteArray(reinterpret_cast<const char*>(r.bytes.data()), qsizetype(r.bytes.size()));
}

Repacked repack(const QByteArray& file, RepackOptions options) {
    return repackJpeg(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()), options);
}

// jpegtran's repacking of `file`, all markers copied.
QByteArray jpegtran(const QByteArray& file, bool progressive) {
    QProcess p;
    QStringList args = {"-copy", "all", "-optimize"};
    if (progressive) args << "-progressive";
    p.start("jpegtran", args);
    p.write(file);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

bool hasMarker(const QByteArray& file, int marker) {
    return file.contains(QByteArray("\xFF", 1) + char(marker));
}

TEST(RepackJpeg, SameCoefficientsAndPixelsInNoMoreBytesThanJpegtran) {
    for (const Source& s : sources())
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(s.what) + (progressive ? ", progressive" : ", baseline"));
            const QByteArray source = test::libjpegBytes(s.picture, s.settings);
            const Repacked r = repack(source, {progressive, false});
            ASSERT_TRUE(r.ok) << r.error;
            const QByteArray out = bytesOf(r);
            EXPECT_EQ(test::libjpegCoefficients(out), test::libjpegCoefficients(source));
            EXPECT_EQ(QImage::fromData(out), QImage::fromData(source));
            EXPECT_EQ(hasMarker(out, 0xC2), progressive);
            const QByteArray reference = jpegtran(source, progressive);
            ASSERT_FALSE(reference.isEmpty());
            EXPECT_LE(out.size(), reference.size());
        }
}

TEST(RepackJpeg, KeepsOrDropsTheMarkers) {
    const QByteArray exif = QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16);
    const QByteArray comment = "made by hand";
    for (const bool jfif : {true, false}) {
        const QByteArray source = test::libjpegBytes(
            photoLike(80, 60),
            [&](jpeg_compress_struct& c) {
                jpeg_set_quality(&c, 80, TRUE);
                c.write_JFIF_header = jfif;
            },
            [&](jpeg_compress_struct& c) {
                jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()), exif.size());
                jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.constData()), comment.size());
            });
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(std::string(jfif ? "JFIF" : "no JFIF") + (progressive ? ", progressive" : ", baseline"));
            const QByteArray kept = bytesOf(repack(source, {progressive, false}));
            EXPECT_TRUE(kept.contains(exif));
            EXPECT_TRUE(kept.contains(comment));
            EXPECT_EQ(kept.count("JFIF"), jfif ? 1 : 0) << "the JFIF header as the source had it, written once";
            // Without markers the JFIF header tells the colours, as libjpeg writes it.
            const QByteArray stripped = bytesOf(repack(source, {progressive, true}));
            EXPECT_FALSE(stripped.contains("Exif"));
            EXPECT_FALSE(stripped.contains(comment));
            EXPECT_EQ(stripped.count("JFIF"), 1);
            EXPECT_EQ(test::libjpegCoefficients(stripped), test::libjpegCoefficients(source));
        }
    }
}

TEST(RepackJpeg, RefusesFilesThatCannotBeReadWhole) {
    const QByteArray good = test::libjpegBytes(photoLike(64, 64), [](jpeg_compress_struct&) {});
    QByteArray damaged = good;
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i) damaged[i] = char(0xFF);
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG file", QByteArray("GIF89a not a jpeg at all")},
        {"truncated", good.left(good.size() / 2)},
        {"damaged data", damaged},
    };
    for (const auto& c : cases) {
        const Repacked r = repack(c.file, {});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
        EXPECT_TRUE(r.bytes.empty()) << c.what;
    }
}

}  // namespace
