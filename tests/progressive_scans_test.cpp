// The faster decoding of progressive scans: exactly libjpeg's coefficients
// for every kind of scan it takes, and for damaged files (where it may give
// up and let libjpeg decode them) exactly libjpeg's pixels and outcome.

#include <gtest/gtest.h>

#include <QImage>

#include <turbojpeg.h>

#include <random>
#include <vector>

#include "jpeg/jpeg_coefficient_store.h"
#include "jpeg/progressive_scans.h"
#include "imaging/turbo_jpeg.h"
#include "tests/support/libjpeg_reference.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// A scan as jpeg_scan_info has it: components, spectral band, bit levels.
struct Scan {
    std::vector<int> components;
    int ss, se, ah, al;
};

// libjpeg's own progressive coding of `image`; an empty script is libjpeg's
// standard one. Restart markers every `restartRows` rows when not 0.
QByteArray progressiveJpeg(const QImage& image, const std::vector<Scan>& script, bool gray = false,
                           int quality = 90, int restartRows = 0) {
    std::vector<jpeg_scan_info> scans;
    for (const Scan& s : script) {
        jpeg_scan_info info{};
        info.comps_in_scan = int(s.components.size());
        for (std::size_t i = 0; i < s.components.size(); ++i) info.component_index[i] = s.components[i];
        info.Ss = s.ss;
        info.Se = s.se;
        info.Ah = s.ah;
        info.Al = s.al;
        scans.push_back(info);
    }
    return test::libjpegBytes(image, [&](jpeg_compress_struct& cinfo) {
        if (gray) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.restart_in_rows = restartRows;
        if (scans.empty()) {
            jpeg_simple_progression(&cinfo);
        } else {
            cinfo.scan_info = scans.data();
            cinfo.num_scans = int(scans.size());
        }
    });
}

// The coefficients libjpeg reads, through the faster scans when `scans` is
// given. Empty when libjpeg stops with an error (or the scans give up).
std::vector<JCOEF> coefficientsOf(const QByteArray& jpeg, ProgressiveScans* scans) {
    CoefficientStore store;
    return test::libjpegCoefficients(jpeg, [&](jpeg_decompress_struct& cinfo) {
        store.attach(reinterpret_cast<j_common_ptr>(&cinfo),
                     scans ? scans->attachWhenReady() : CoefficientStore::WhenReady());
    });
}

// Pictures with flat areas, fine detail and strong edges, so that every
// kind of symbol (long zero runs, end-of-band runs, large values) occurs.
QImage testPicture(int width, int height, unsigned seed) {
    QImage image = test::busyPicture(width, height);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; y += 3)
        for (int x = (y * 7) % 11; x < width / 3; x += 5) image.setPixel(x, y, rng() | 0xFF000000u);
    for (int y = height / 2; y < height; ++y)
        for (int x = width / 2; x < width; ++x) image.setPixel(x, y, qRgb(40, 90, 200));
    return image;
}

}  // namespace

// Spectral selection alone, deep successive approximation, single-component
// DC scans, grayscale, the standard script, very low and very high quality:
// the same coefficients as libjpeg, and no giving up on any of them.
TEST(ProgressiveScans, GiveLibjpegsCoefficientsForEveryKindOfScan) {
    const std::vector<Scan> spectralOnly = {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 9, 0, 0},  {{0}, 10, 63, 0, 0},
                                            {{1}, 1, 63, 0, 0},      {{2}, 1, 63, 0, 0}};
    const std::vector<Scan> deepRefinement = {
        {{0}, 0, 0, 0, 3},  {{1, 2}, 0, 0, 0, 2}, {{0}, 1, 63, 0, 4},  {{1}, 1, 63, 0, 3}, {{2}, 1, 63, 0, 3},
        {{0}, 1, 63, 4, 3}, {{0}, 1, 63, 3, 2},   {{0}, 1, 63, 2, 1},  {{0}, 0, 0, 3, 2},  {{0}, 0, 0, 2, 1},
        {{0}, 0, 0, 1, 0},  {{1, 2}, 0, 0, 2, 1}, {{1, 2}, 0, 0, 1, 0}, {{1}, 1, 63, 3, 2}, {{1}, 1, 63, 2, 1},
        {{1}, 1, 63, 1, 0}, {{2}, 1, 63, 3, 2},   {{2}, 1, 63, 2, 1},  {{2}, 1, 63, 1, 0}, {{0}, 1, 63, 1, 0}};
    struct Case {
        QImage picture;
        std::vector<Scan> script;
        bool gray;
        int quality;
    };
    const std::vector<Case> cases = {
        {testPicture(203, 151, 1), {}, false, 90},
        {testPicture(64, 64, 2), {}, false, 100},
        {testPicture(97, 33, 3), {}, false, 5},
        {testPicture(160, 120, 4), spectralOnly, false, 75},
        {testPicture(150, 91, 5), deepRefinement, false, 95},
        {testPicture(150, 91, 6), deepRefinement, false, 30},
        {testPicture(77, 130, 7), {}, true, 85},
        {testPicture(8, 8, 8), {}, false, 90},
    };
    ProgressiveScans scans;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " q" << c.quality
                                        << (c.gray ? " gray" : "") << " scans " << c.script.size());
        const QByteArray jpeg = progressiveJpeg(c.picture, c.script, c.gray, c.quality);
        const std::vector<JCOEF> expected = coefficientsOf(jpeg, nullptr);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(coefficientsOf(jpeg, &scans), expected);
        EXPECT_FALSE(scans.gaveUp());
    }
}

// Restart markers, cut-off files, flipped bytes and stray bytes between
// scans: whether the faster scans decode them or give up, the decoder gives
// exactly what TurboJPEG (libjpeg's own scans) gives: the same failure or the
// same pixels, whole size and shrunk on load.
TEST(ProgressiveScans, DamagedFilesDecodeAsLibjpegDecodesThem) {
    const QImage picture = testPicture(181, 123, 9);
    const QByteArray whole = progressiveJpeg(picture, {}, false, 90);
    ProgressiveScans scans;
    EXPECT_TRUE(coefficientsOf(progressiveJpeg(picture, {}, false, 90, 2), &scans).empty());
    EXPECT_TRUE(scans.gaveUp()) << "restart markers are left to libjpeg";

    std::vector<QByteArray> damaged = {progressiveJpeg(picture, {}, false, 90, 2)};
    for (qsizetype cut : {whole.size() / 3, whole.size() / 2, whole.size() - 40, whole.size() - 2})
        damaged.push_back(whole.left(cut));
    std::mt19937 rng(5);
    for (int i = 0; i < 40; ++i) {
        QByteArray flipped = whole;
        const qsizetype at = 700 + qsizetype(rng() % unsigned(whole.size() - 702));
        flipped[at] = char(flipped[at] ^ char(1 << (rng() % 8)));
        damaged.push_back(flipped);
    }
    const qsizetype secondScan = whole.indexOf(QByteArray("\xFF\xDA", 2), whole.indexOf(QByteArray("\xFF\xDA", 2)) + 2);
    damaged.push_back(whole.left(secondScan) + QByteArray("\x12\x34", 2) + whole.mid(secondScan));

    JpegDecoder decoder;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "file " << i);
        const QByteArray& jpeg = damaged[i];
        for (QSize size : {picture.size(), QSize(91, 62)}) {
            QImage expected(size, QImage::Format_RGB32);
            tjhandle h = tjInitDecompress();
            const int result = tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                             static_cast<unsigned long>(jpeg.size()), expected.bits(), size.width(),
                                             int(expected.bytesPerLine()), size.height(), TJPF_BGRX, 0);
            const bool fatal = result != 0 && tjGetErrorCode(h) == TJERR_FATAL;
            tjDestroy(h);
            QImage ours;
            const JpegDecodeStatus status =
                decoder.decode(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size()), size, ours);
            EXPECT_EQ(status == JpegDecodeStatus::Failed, fatal);
            if (!fatal && status != JpegDecodeStatus::Failed) {
                EXPECT_TRUE(ours == expected);
            }
        }
    }
}
