// The lowest quality that reaches a score: checked against encodes made
// here, quality by quality, for several targets and pictures.

#include <gtest/gtest.h>

#include <QImage>

#include "app/picture_score.h"
#include "app/preview_decoder.h"
#include "imaging/picture_jpeg.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// The score of the window's file at `quality`, measured from scratch.
double scoreAt(const QImage& picture, int quality) {
    JpegEncoder encoder;
    JpegDecoder decoder;
    QImage decoded;
    EXPECT_TRUE(EncodePictureAsJpeg(encoder, quality, picture, picture.width(), picture.height()));
    EXPECT_EQ(decoder.decode(encoder.data(), encoder.size(), picture.size(), decoded), JpegDecodeStatus::Ok);
    return pictureScore(picture, picture.width(), picture.height(), decoded).value_or(-1000);
}

TEST(QualityForScore, LowestQualityReachingTheScore) {
    const QImage pictures[] = {test::photoLikePicture(240, 180, 21), test::photoLikePicture(151, 203, 22),
                               test::busyPicture(160, 120)};
    int searches = 0, encodes = 0;
    for (const QImage& picture : pictures) {
        for (double target : {40.0, 60.0, 75.0, 80.0, 88.0}) {
            JpegEncoder encoder;
            JpegDecoder decoder;
            const auto found =
                qualityForScore(encoder, decoder, picture, picture.width(), picture.height(), target);
            ASSERT_TRUE(found);
            const std::string what = std::to_string(picture.width()) + " target " + std::to_string(target);
            if (!found->reached) {
                EXPECT_EQ(found->quality, 100) << what;
                EXPECT_LT(scoreAt(picture, 100), target) << what;
                continue;
            }
            EXPECT_GE(scoreAt(picture, found->quality), target) << what;
            EXPECT_DOUBLE_EQ(found->score, scoreAt(picture, found->quality)) << what;
            if (found->quality > 1) {
                EXPECT_LT(scoreAt(picture, found->quality - 1), target) << what;
            }
            // The file handed back is the file at that quality.
            ASSERT_TRUE(EncodePictureAsJpeg(encoder, found->quality, picture, picture.width(), picture.height()));
            EXPECT_EQ(found->file, std::vector<std::uint8_t>(encoder.data(), encoder.data() + encoder.size())) << what;
            ++searches;
            encodes += found->encodes;
        }
    }
    ASSERT_GT(searches, 10);
    EXPECT_LE(double(encodes) / searches, 6.0) << encodes << " encodes in " << searches << " searches";
}

// The score of another format's file at `quality`, decoded by its library.
double formatScoreAt(const QImage& picture, const OutputSettings& base, int quality, std::vector<std::uint8_t>* file) {
    PictureEncoder encoder;
    OutputSettings settings = base;
    settings.quality = quality;
    EXPECT_TRUE(encoder.encode(picture, picture.width(), picture.height(), settings));
    if (file) file->assign(encoder.data(), encoder.data() + encoder.size());
    const QImage decoded = decodePreview(settings.format, encoder.data(), encoder.size());
    return pictureScore(picture, picture.width(), picture.height(), decoded).value_or(-1000);
}

// WebP, AVIF and JPEG XL are searched the same way, each file decoded back by
// its own library; a transparent picture is scored as it shows on white.
TEST(QualityForScore, OtherFormatsAreSearchedByTheirOwnQuality) {
    QImage clear = test::photoLikePicture(96, 72, 26).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 72; ++y)
        for (int x = 48; x < 96; ++x) clear.setPixel(x, y, qRgba(x * 2, 0, 255 - y, 0));  // clear, colour hidden
    const struct {
        encoders::Format format;
        QImage picture;
        double target;
    } cases[] = {
        {encoders::Format::Webp, test::photoLikePicture(96, 72, 25), 70},
        {encoders::Format::Avif, test::photoLikePicture(96, 72, 25), 70},
        {encoders::Format::Jxl, test::photoLikePicture(96, 72, 25), 80},
        {encoders::Format::Webp, clear, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(encoders::formatName(c.format)) + (c.picture.hasAlphaChannel() ? " clear" : ""));
        OutputSettings settings;
        settings.format = c.format;
        settings.effort = 5;
        PictureEncoder encoder;
        const auto found =
            qualityForScore(encoder, c.picture, c.picture.width(), c.picture.height(), c.target, settings);
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->reached);
        std::vector<std::uint8_t> file;
        EXPECT_GE(formatScoreAt(c.picture, settings, found->quality, &file), c.target);
        EXPECT_EQ(found->file, file);
        if (found->quality > 1) {
            EXPECT_LT(formatScoreAt(c.picture, settings, found->quality - 1, nullptr), c.target);
        }
    }
    // PNG has no quality and a lossless file keeps every pixel: nothing to search.
    OutputSettings png, lossless;
    png.format = encoders::Format::Png;
    lossless.format = encoders::Format::Webp;
    lossless.lossless = true;
    PictureEncoder encoder;
    EXPECT_FALSE(qualityForScore(encoder, clear, 96, 72, 50.0, png));
    EXPECT_FALSE(qualityForScore(encoder, clear, 96, 72, 50.0, lossless));
}

TEST(QualityForScore, AScoreOutOfReachEndsAtQuality100) {
    const QImage picture = test::photoLikePicture(120, 90, 23);
    JpegEncoder encoder;
    JpegDecoder decoder;
    const auto found = qualityForScore(encoder, decoder, picture, picture.width(), picture.height(), 100.0);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->reached);
    EXPECT_EQ(found->quality, 100);
    EXPECT_LT(found->score, 100.0);
    EXPECT_FALSE(found->file.empty());
}

TEST(QualityForScore, AKnownScoreSavesAnEncode) {
    const QImage picture = test::photoLikePicture(200, 150, 24);
    JpegEncoder encoder;
    JpegDecoder decoder;
    const auto plain = qualityForScore(encoder, decoder, picture, picture.width(), picture.height(), 80.0);
    ASSERT_TRUE(plain && plain->reached);
    const ScoreAtQuality known{plain->quality - 1, scoreAt(picture, plain->quality - 1)};
    const auto helped =
        qualityForScore(encoder, decoder, picture, picture.width(), picture.height(), 80.0, {}, known);
    ASSERT_TRUE(helped);
    EXPECT_EQ(helped->quality, plain->quality);
    EXPECT_LT(helped->encodes, plain->encodes);
}

TEST(PictureScore, RefusesWhatItCannotCompare) {
    const QImage picture = test::photoLikePicture(64, 48);
    EXPECT_FALSE(pictureScore(picture, 64, 48, picture.copy(0, 0, 60, 48)));  // decoded of another size
    EXPECT_FALSE(pictureScore(picture, 7, 48, picture.copy(0, 0, 7, 48)));    // too narrow to score
    EXPECT_EQ(pictureScore(picture, 32, 24, picture.copy(0, 0, 32, 24)), 100.0);  // the top-left part
}

}  // namespace
