// Today's formats through the loader: PNG, TIFF, WebP, HEIC, AVIF and JPEG XL
// opening upright at their own size, transparency flattened or kept, 16-bit
// pictures rounded, colour profiles and CMYK inks turned into sRGB, shrinking
// on load, clear failures for broken files, and the file names the lists and
// dialogs take.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QTemporaryDir>
#include <QTransform>

#include <lcms2.h>

#include <vector>

#include "app/batch_engine.h"
#include "imaging/format_adaptors.h"
#include "imaging/picture_formats.h"
#include "imaging/picture_loader.h"
#include "imaging/jpeg_icc.h"
#include "platform/folder_lists.h"
#include "tests/support/cli_process.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::test::near;

namespace {

class PictureFormatsTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        EXPECT_FALSE(bytes.isEmpty()) << name.toStdString() << ": the fixture was not made";
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    }
    QTemporaryDir dir;
};

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

QByteArray qtSaved(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Top-left green, top-right blue, bottom-left red, bottom-right blue.
void expectMarked(const QImage& image, int tolerance = 40) {
    const int w = image.width(), h = image.height();
    EXPECT_TRUE(near(at(image, 1, 1), Qt::green, tolerance)) << "top left";
    EXPECT_TRUE(near(at(image, w - 2, 1), Qt::blue, tolerance)) << "top right";
    EXPECT_TRUE(near(at(image, 2, h - 2), Qt::red, tolerance)) << "bottom left";
    EXPECT_TRUE(near(at(image, w - 2, h - 2), Qt::blue, tolerance)) << "bottom right";
}

TEST_F(PictureFormatsTest, EveryFormatOpensAtItsOwnSizeWithoutFlips) {
    const QImage marked = test::markedPicture(64, 48);
    const QImage green(64, 48, QImage::Format_RGB32);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"a.png", qtSaved(marked, "PNG")},
        {"palette.png", qtSaved(marked.convertToFormat(QImage::Format_Indexed8), "PNG")},
        {"a.tif", qtSaved(marked, "TIFF")},
        {"lossy.webp", test::webpBytes(marked)},
        {"lossless.webp", test::webpBytes(marked, true)},
        // The first frame of an animation.
        {"animated.webp", test::animatedWebpBytes(marked, marked.mirrored(true, true))},
        {"a.heic", test::heicBytes(marked)},
        {"a.avif", test::avifBytes(marked)},
        {"a.jxl", test::jxlBytes(marked)},
        // Content decides, not the name.
        {"named-wrong.jpg", test::webpBytes(marked)},
    };
    PictureLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name, c.bytes);
        const LoadedPicture p = loader.load(path);
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, QSize(64, 48));
        EXPECT_EQ(p.image.size(), QSize(64, 48));
        EXPECT_EQ(p.image.format(), QImage::Format_RGB32);
        expectMarked(p.image);
        const LoadedPicture header = loader.readSize(path);
        EXPECT_TRUE(header.ok()) << header.reason;
        EXPECT_EQ(header.size, QSize(64, 48));
    }
}

TEST_F(PictureFormatsTest, TransparencyIsFlattenedOnWhiteOrKeptWhenAsked) {
    // Left half clear, right half opaque red.
    QImage clear(40, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) clear.setPixelColor(x, y, Qt::red);
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"a.webp", test::webpBytes(clear, true)},
        {"lossy.webp", test::webpBytes(clear)},
        {"a.avif", test::avifBytes(clear)},
        {"a.jxl", test::jxlBytes(clear)},
        {"a.png", qtSaved(clear, "PNG")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = file(name, bytes);
        const LoadedPicture flat = LoadPicture(path);
        ASSERT_TRUE(flat.ok()) << flat.reason;
        EXPECT_EQ(flat.image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(near(at(flat.image, 4, 10), Qt::white, 8));
        EXPECT_TRUE(near(at(flat.image, 34, 10), Qt::red));

        const LoadedPicture kept = LoadPicture(path, {}, LoadOptions{true, false});
        ASSERT_TRUE(kept.ok()) << kept.reason;
        EXPECT_EQ(kept.image.format(), QImage::Format_ARGB32);
        EXPECT_LE(at(kept.image, 4, 10).alpha(), 8);
        EXPECT_EQ(at(kept.image, 34, 10).alpha(), 255);
        EXPECT_TRUE(near(at(kept.image, 34, 10), Qt::red));
    }
}

TEST_F(PictureFormatsTest, SixteenBitPicturesAreRoundedToEightBits) {
    // 100.5 x 257 and 200.6 x 257: truncating gives 100 and 200, rounding 101 and 201.
    const quint16 red = 100 * 257 + 129, green = 200 * 257 + 154, blue = 65535;
    QImage deep(8, 4, QImage::Format_RGBX64);
    deep.fill(QColor::fromRgba64(red, green, blue));
    for (const char* format : {"TIFF", "PNG"}) {
        SCOPED_TRACE(format);
        const QByteArray bytes = qtSaved(deep, format);
        ASSERT_EQ(QImage::fromData(bytes).depth(), 64) << "the fixture is not 16 bits a channel";
        const LoadedPicture p = LoadPicture(file(QStringLiteral("deep.") + format, bytes));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(at(p.image, 3, 2), QColor(101, 201, 255));
    }
}

TEST_F(PictureFormatsTest, PhotosAndHeifPicturesStandUprightByTheirOrientation) {
    // Stored 64 x 32; the corners after each of the eight orientations.
    const QImage stored = test::markedPicture(64, 32);
    struct Case {
        int orientation;
        Qt::GlobalColor topLeft, topRight, bottomLeft, bottomRight;
    };
    const std::vector<Case> cases = {
        {1, Qt::green, Qt::blue, Qt::red, Qt::blue},  {2, Qt::blue, Qt::green, Qt::blue, Qt::red},
        {3, Qt::blue, Qt::red, Qt::blue, Qt::green},  {4, Qt::red, Qt::blue, Qt::green, Qt::blue},
        {5, Qt::green, Qt::red, Qt::blue, Qt::blue},  {6, Qt::red, Qt::green, Qt::blue, Qt::blue},
        {7, Qt::blue, Qt::blue, Qt::red, Qt::green},  {8, Qt::blue, Qt::blue, Qt::green, Qt::red},
    };
    for (const Case& c : cases) {
        const QSize upright = c.orientation >= 5 ? QSize(32, 64) : QSize(64, 32);
        for (const char* name : {"turned.jpg", "turned.heic", "turned.png", "turned.avif"}) {
            SCOPED_TRACE(testing::Message() << name << " orientation " << c.orientation);
            const QByteArray kind = QByteArray(name).right(3);
            const QByteArray bytes = kind == "jpg"   ? test::jpegBytes(stored, 95, c.orientation)
                                     : kind == "png" ? test::pngBytes(stored, c.orientation)
                                     : kind == "vif" ? test::avifBytes(stored, c.orientation)
                                                     : test::heicBytes(stored, c.orientation);
            const QString path = file(name, bytes);
            const LoadedPicture p = LoadPicture(path);
            ASSERT_TRUE(p.ok()) << p.reason;
            EXPECT_EQ(p.size, upright);
            ASSERT_EQ(p.image.size(), upright);
            EXPECT_EQ(PictureLoader().readSize(path).size, upright);
            const int w = upright.width() - 3, h = upright.height() - 3;
            EXPECT_TRUE(near(at(p.image, 2, 2), c.topLeft));
            EXPECT_TRUE(near(at(p.image, w, 2), c.topRight));
            EXPECT_TRUE(near(at(p.image, 2, h), c.bottomLeft));
            EXPECT_TRUE(near(at(p.image, w, h), c.bottomRight));
        }
    }
}

// `rgb` taken from the colour profile `icc` to sRGB by lcms2 itself.
QColor lcmsToSrgb(const QByteArray& icc, QColor rgb) {
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const quint8 in[3] = {quint8(rgb.red()), quint8(rgb.green()), quint8(rgb.blue())};
    quint8 out[3] = {};
    cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    return QColor(out[0], out[1], out[2]);
}

// The same pixels tagged with `icc`, as Qt writes the profile into a PNG.
QImage withProfile(QImage image, const QByteArray& icc) {
    image.setColorSpace(QColorSpace::fromIccProfile(icc));
    return image;
}

TEST_F(PictureFormatsTest, DisplayP3PicturesAreConvertedToSrgb) {
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(p3.isEmpty());
    // Colours whose sRGB values lie well away from their P3 values.
    QImage patches(64, 32, QImage::Format_RGB32);
    patches.fill(QColor(200, 80, 60));
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) patches.setPixelColor(x, y, QColor(60, 170, 90));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"p3.jpg", test::withIccSegment(test::jpegBytes(patches, 95), p3)},
        {"p3.heic", test::heicBytes(patches, 1, p3, 0, 95)},
        {"p3.png", qtSaved(withProfile(patches, p3), "PNG")},
        {"p3.avif", test::avifBytes(withProfile(patches, p3))},  // avifenc embeds the PNG's profile
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = file(name, bytes);
        // Kept in its profile, the pixels are as stored and the profile comes along.
        const LoadedPicture kept = LoadPicture(path, {}, LoadOptions{false, true});
        ASSERT_TRUE(kept.ok()) << kept.reason;
        EXPECT_EQ(kept.iccProfile, p3);
        const LoadedPicture converted = LoadPicture(path);
        ASSERT_TRUE(converted.ok()) << converted.reason;
        EXPECT_TRUE(converted.iccProfile.isEmpty());
        for (QPoint spot : {QPoint(10, 16), QPoint(50, 16)}) {
            const QColor stored = at(kept.image, spot.x(), spot.y());
            const QColor expected = lcmsToSrgb(p3, stored);
            EXPECT_FALSE(near(stored, expected, 8)) << "the fixture's colours hardly change";
            EXPECT_TRUE(near(at(converted.image, spot.x(), spot.y()), expected, 1))
                << "at " << spot.x() << ": " << qPrintable(at(converted.image, spot.x(), spot.y()).name())
                << " instead of " << qPrintable(expected.name());
        }
    }
}

QByteArray iccOf(const QByteArray& jpeg) {
    return jpegIccProfile(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size()));
}

// With --keep-metadata the JPEG carries the profile its pixels are in: a P3
// HEIC's pixels stay in P3 with its profile; a CMYK file's profile cannot
// describe the RGB pixels made from it and is left out.
TEST_F(PictureFormatsTest, KeptMetadataCarriesTheProfileOfThePixels) {
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    QImage patch(32, 32, QImage::Format_RGB32);
    patch.fill(QColor(200, 80, 60));
    // A profile for CMYK inks: only its header's colour space matters here.
    QByteArray cmykProfile(128, '\0');
    cmykProfile.replace(16, 4, "CMYK");
    const QString heic = file("p3.heic", test::heicBytes(patch, 1, p3, 0, 95));
    const QString cmyk = file("cmyk.jpg", test::withIccSegment(test::cmykJpegBytes(patch, true, false), cmykProfile));
    const QString out = dir.filePath("out.jpg");
    struct Case {
        QString source;
        bool keep;
        QByteArray icc;  // in the written file
    };
    const std::vector<Case> cases = {{heic, true, p3}, {heic, false, {}}, {cmyk, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << qPrintable(c.source) << (c.keep ? " kept" : ""));
        QStringList args = {"compress", c.source, out, "--scale", "1", "--quality", "95"};
        if (c.keep) args << "--keep-metadata";
        const test::CliOutcome o = test::runCli(args);
        ASSERT_EQ(o.status, 0) << qPrintable(o.err);
        const QByteArray written = test::readBytes(out);
        EXPECT_EQ(iccOf(written), c.icc);
        const LoadedPicture source = LoadPicture(c.source, {}, LoadOptions{false, c.keep});
        EXPECT_TRUE(near(QImage::fromData(written).pixelColor(16, 16), source.image.pixelColor(16, 16), 4));
    }
}

TEST_F(PictureFormatsTest, CmykAndYcckJpegsOpenInTheirColours) {
    const QImage marked = test::markedPicture(64, 48);
    struct Case {
        const char* name;
        bool adobe, ycck;
    };
    const std::vector<Case> cases = {
        {"adobe-cmyk.jpg", true, false}, {"plain-cmyk.jpg", false, false}, {"adobe-ycck.jpg", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name, test::cmykJpegBytes(marked, c.adobe, c.ycck));
        const LoadedPicture p = LoadPicture(path);
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.image.size(), QSize(64, 48));
        expectMarked(p.image, 24);
        // Shrunk on load like any JPEG.
        const LoadedPicture small = LoadPicture(path, [](QSize own) { return own / 4; });
        ASSERT_TRUE(small.ok()) << small.reason;
        EXPECT_EQ(small.image.size(), QSize(16, 12));
        expectMarked(small.image, 40);
    }
}

TEST_F(PictureFormatsTest, LargePicturesShrinkOnLoadToWhatCoversTheWantedSize) {
    const QImage marked = test::markedPicture(800, 600);
    struct Case {
        const char* name;
        QByteArray bytes;
        int divisor;
        QSize decoded;
    };
    const QByteArray heic = test::heicBytes(marked, 1, {}, 320);
    const std::vector<Case> cases = {
        {"a.webp", test::webpBytes(marked), 3, {267, 201}},  // scaled while decoding
        {"a.heic", heic, 2, {400, 300}},                      // decoded whole, then halved
        {"a.heic", heic, 4, {320, 240}},                      // the stored thumbnail covers it
        {"a.jxl", test::jxlBytes(marked), 5, {160, 120}},
        {"a.avif", test::avifBytes(marked), 1, {800, 600}},
    };
    PictureLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << c.divisor);
        const int divisor = c.divisor;
        const LoadedPicture p = loader.load(file(c.name, c.bytes), [divisor](QSize own) { return own / divisor; });
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, QSize(800, 600));
        EXPECT_EQ(p.image.size(), c.decoded);
        expectMarked(p.image);
    }
}

// A grey TIFF whose directory comes before its one strip (libtiff writes it
// after), so that a cut file keeps its directory and loses pixels.
QByteArray tiffDirectoryFirst(int width, int height) {
    QByteArray b("II*\0\x08\0\0\0", 8);
    auto put = [&b](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i) & 0xFF));
    };
    const std::pair<int, std::uint32_t> entries[] = {
        {256, std::uint32_t(width)}, {257, std::uint32_t(height)}, {258, 8}, {259, 1}, {262, 1},
        {273, 8 + 2 + 8 * 12 + 4},  // the strip right after the directory
        {277, 1}, {279, std::uint32_t(width * height)},
    };
    put(8, 2);
    for (const auto& [tag, value] : entries) {
        put(std::uint32_t(tag), 2);
        put(4, 2);  // LONG
        put(1, 4);
        put(value, 4);
    }
    put(0, 4);  // no next directory
    for (int i = 0; i < width * height; ++i) b.append(char(i % 200));
    return b;
}

TEST_F(PictureFormatsTest, BrokenFilesGiveClearReasons) {
    const QImage marked = test::markedPicture(64, 48);
    struct Case {
        const char* name;
        QByteArray bytes;
        LoadError error;
    };
    const QByteArray webp = test::webpBytes(marked), heic = test::heicBytes(marked), avif = test::avifBytes(marked),
                     jxl = test::jxlBytes(marked), tiff = qtSaved(marked, "TIFF"),
                     tiffFirst = tiffDirectoryFirst(64, 48);
    ASSERT_EQ(QImage::fromData(tiffFirst).size(), QSize(64, 48)) << "the whole fixture opens";
    // Garbage in place of the coded picture from `from` on, up to `to`.
    auto scrambled = [](QByteArray b, qsizetype from, qsizetype to = -1) {
        for (qsizetype i = from; i < (to < 0 ? b.size() : to); ++i) b[i] = char(i * 37 + 11);
        return b;
    };
    const std::vector<Case> cases = {
        {"cut.webp", webp.left(webp.size() / 2), LoadError::Truncated},
        {"cut.heic", heic.left(heic.size() * 2 / 3), LoadError::Truncated},
        {"cut.avif", avif.left(avif.size() * 2 / 3), LoadError::Truncated},
        {"cut.jxl", jxl.left(jxl.size() / 2), LoadError::Truncated},
        {"bad.webp", scrambled(webp, 40), LoadError::Damaged},
        {"bad.heic", scrambled(heic, 32), LoadError::Damaged},
        {"bad.jxl", scrambled(jxl, jxl.size() / 3, jxl.size() * 2 / 3), LoadError::Damaged},
        {"header.webp", webp.left(12), LoadError::Truncated},
        {"cut.tif", tiff.left(tiff.size() / 2), LoadError::Truncated},
        {"strip.tif", tiffFirst.left(tiffFirst.size() - 100), LoadError::Truncated},
        {"header.tif", tiffFirst.left(6), LoadError::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name, c.bytes);
        const LoadedPicture p = LoadPicture(path);
        EXPECT_EQ(p.error, c.error) << p.reason;
        EXPECT_TRUE(p.message.contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(p.image.isNull());
    }
}

// Each of today's formats goes to the adaptor of its own library: AVIF to
// libavif's, HEIC to libheif's.
TEST_F(PictureFormatsTest, EachFormatGoesToItsOwnLibrary) {
    const QImage marked = test::markedPicture(64, 48);
    const std::pair<QByteArray, const char*> cases[] = {
        {test::avifBytes(marked), "AVIF"}, {test::heicBytes(marked), "HEIF"},
        {test::webpBytes(marked), "WebP"}, {test::jxlBytes(marked), "JPEG XL"},
    };
    for (const auto& [bytes, name] : cases) {
        const FormatAdaptor* adaptor = adaptorFor(bytes);
        ASSERT_NE(adaptor, nullptr) << name;
        EXPECT_STREQ(adaptor->name, name);
    }
}

// A colour box naming primaries libheif does not know: the picture still
// opens (in sRGB), and nothing libheif handed out is left behind.
TEST_F(PictureFormatsTest, HeifWithUnknownPrimariesOpensWithoutLeaking) {
    QByteArray heic = test::heicBytes(test::markedPicture(64, 48));
    const qsizetype nclx = heic.indexOf("nclx");
    ASSERT_GE(nclx, 0) << "the fixture carries no nclx colour box";
    heic[nclx + 4] = char(0x47);
    heic[nclx + 5] = char(0x49);
    const LoadedPicture p = LoadPicture(file("primaries.heic", heic));
    EXPECT_EQ(p.error, LoadError::None) << p.reason;
    EXPECT_EQ(p.image.size(), QSize(64, 48));
}

TEST_F(PictureFormatsTest, ListsAndDialogsTakeTodaysNamesInAnyCase) {
    const QString pattern = withTodaysPictureNames(QStringLiteral("*.bmp;*.jpg;*.gif"));
    struct Case {
        const char* name;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"a.bmp", true},    {"photo.JPEG", true}, {"b.jpe", true},  {"c.jfif", true}, {"d.TIF", true},
        {"e.tiff", true},   {"IMG_0001.HEIC", true}, {"f.heif", true}, {"g.avif", true}, {"h.WebP", true},
        {"i.png", true},    {"j.jxl", true},     {"notes.txt", false}, {"k.jpg.bak", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesPattern(c.name, pattern), c.listed);
        ASSERT_TRUE(test::writeBytes(dir.filePath(c.name), "x"));
    }
    // Names already there are not repeated.
    EXPECT_EQ(pattern.count(QStringLiteral("*.jpg;")), 1);
    EXPECT_EQ(withTodaysPictureNames(pattern), pattern);
    // The batch's folder listing (the panel's and the command line's).
    const QStringList sources = ListBatchSources(dir.path());
    for (const Case& c : cases) EXPECT_EQ(sources.contains(dir.filePath(c.name)), c.listed) << c.name;
}

}  // namespace
