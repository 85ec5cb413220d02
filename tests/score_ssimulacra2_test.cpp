// The perceptual score: fixed points (equal pictures, refused input),
// symmetries that the banded, separable computation must keep, its order
// along a JPEG quality ladder and its agreement with Butteraugli.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <numeric>
#include <vector>

#include "score/linear_picture.h"
#include "score/scale_errors.h"
#include "score/score_kernels.h"
#include "score/ssimulacra2.h"
#include "tests/support/picture_fixtures.h"

namespace velmoran::score {
namespace {

codecs::Raster rasterOf(const QImage& image) {
    return {reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(), image.height(),
            image.bytesPerLine() / 4};
}

QImage jpegRoundTrip(const QImage& image, int quality) {
    return QImage::fromData(test::jpegBytes(image, quality), "JPEG").convertToFormat(QImage::Format_RGB32);
}

double scoreOf(const QImage& original, const QImage& distorted) {
    const ScoreResult result = ssimulacra2(rasterOf(original), rasterOf(distorted));
    EXPECT_TRUE(result.ok()) << scoreErrorText(result.error);
    return result.score;
}

TEST(Ssimulacra2, EqualPicturesScoreExactly100) {
    // From the smallest picture taken up to one spanning several bands, with
    // odd sides that the halving must round.
    for (QSize size : {QSize(8, 8), QSize(9, 13), QSize(64, 64), QSize(251, 171)}) {
        const QImage picture = test::photoLikePicture(size.width(), size.height(), 3);
        EXPECT_EQ(scoreOf(picture, picture.copy()), 100.0) << size.width() << "x" << size.height();
    }
}

TEST(Ssimulacra2, RefusesPicturesItCannotCompare) {
    const QImage big = test::photoLikePicture(40, 30);
    struct Case {
        const char* what;
        QImage original, distorted;
        ScoreError error;
    } cases[] = {
        {"other size", big, test::photoLikePicture(40, 31), ScoreError::SizeMismatch},
        {"too narrow", test::photoLikePicture(7, 30), test::photoLikePicture(7, 30), ScoreError::TooSmall},
        {"too low", test::photoLikePicture(30, 7), test::photoLikePicture(30, 7), ScoreError::TooSmall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ssimulacra2(rasterOf(c.original), rasterOf(c.distorted)).error, c.error) << c.what;
}

TEST(Ssimulacra2, FallsAlongAJpegQualityLadder) {
    for (unsigned seed : {1u, 2u}) {
        const QImage picture = test::photoLikePicture(320, 240, seed);
        double previous = 100.0;
        for (int quality : {95, 90, 80, 70, 60, 50, 40, 30, 20, 10}) {
            const double score = scoreOf(picture, jpegRoundTrip(picture, quality));
            EXPECT_LT(score, previous) << "seed " << seed << " quality " << quality;
            previous = score;
        }
        EXPECT_LT(previous, 50.0) << "quality 10 should look poor";
    }
}

TEST(Ssimulacra2, SameScoreForTurnedAndFlippedPairs) {
    // Sides that halve evenly at every scale: turning the pair swaps the
    // row and column blurs, flipping it moves every band boundary. Only
    // float rounding may differ.
    const QImage picture = test::photoLikePicture(192, 320, 5);
    const QImage damaged = jpegRoundTrip(picture, 25);
    const double score = scoreOf(picture, damaged);
    ASSERT_LT(score, 90.0);
    const QTransform turn = QTransform().rotate(90);
    EXPECT_NEAR(scoreOf(picture.transformed(turn), damaged.transformed(turn)), score, 0.01);
    EXPECT_NEAR(scoreOf(picture.mirrored(false, true), damaged.mirrored(false, true)), score, 0.01);
    EXPECT_NEAR(scoreOf(picture.mirrored(true, false), damaged.mirrored(true, false)), score, 0.01);
}

TEST(Ssimulacra2, ReportsProgressAndStopsWhenAsked) {
    const QImage picture = test::photoLikePicture(300, 400, 7);
    const QImage damaged = jpegRoundTrip(picture, 50);
    std::vector<double> reported;
    const ScoreResult full = ssimulacra2(rasterOf(picture), rasterOf(damaged), [&](double done) {
        reported.push_back(done);
        return true;
    });
    ASSERT_TRUE(full.ok());
    ASSERT_GT(reported.size(), 6u);  // several bands at the first scale alone
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);

    int calls = 0;
    const ScoreResult stopped = ssimulacra2(rasterOf(picture), rasterOf(damaged), [&](double) {
        ++calls;
        return false;
    });
    EXPECT_EQ(stopped.error, ScoreError::Stopped);
    EXPECT_EQ(calls, 1);
}

TEST(Ssimulacra2, Avx2KernelsAgreeWithPlainOnes) {
    const ScoreKernels* avx2 = avx2ScoreKernels();
    if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
    // An odd width leaves a tail after the vector loops.
    const QImage picture = test::photoLikePicture(203, 150, 9);
    const QImage damaged = jpegRoundTrip(picture, 40);
    const codecs::Raster a = rasterOf(picture), b = rasterOf(damaged);
    ScaleErrorSums plain, fast;
    ASSERT_TRUE(sumScaleErrors(ScaleSource::of(a), ScaleSource::of(b), plainScoreKernels(), plain));
    ASSERT_TRUE(sumScaleErrors(ScaleSource::of(a), ScaleSource::of(b), *avx2, fast));
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < kErrorSums; ++s)
            EXPECT_NEAR(fast.sums[c][s], plain.sums[c][s], 1e-4 * std::max(1.0, plain.sums[c][s]))
                << "channel " << c << " sum " << s;
}

// Spearman's rank correlation (no ties expected among these values).
double rankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    auto ranks = [](const std::vector<double>& v) {
        std::vector<int> order(v.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int i, int j) { return v[i] < v[j]; });
        std::vector<double> rank(v.size());
        for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = double(i);
        return rank;
    };
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    double d2 = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) d2 += (ra[i] - rb[i]) * (ra[i] - rb[i]);
    const double n = double(ra.size());
    return 1.0 - 6.0 * d2 / (n * (n * n - 1.0));
}

// libjxl's butteraugli_main: the 3-norm of the distance map of two PNGs.
double butteraugli(const QString& original, const QString& distorted) {
    QProcess tool;
    tool.start("butteraugli_main", {original, distorted});
    EXPECT_TRUE(tool.waitForFinished(60000)) << "butteraugli_main did not run (scripts/install-deps.sh installs it)";
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const int at = out.indexOf("3-norm:");
    EXPECT_GE(at, 0) << out.toStdString();
    return out.mid(at + 7).trimmed().section('\n', 0, 0).toDouble();
}

TEST(Ssimulacra2, RanksAQualityLadderAsButteraugliDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (unsigned seed : {11u, 12u}) {
        const QImage picture = test::photoLikePicture(192, 144, seed);
        const QString originalPath = dir.filePath("original.png");
        ASSERT_TRUE(picture.save(originalPath));
        std::vector<double> scores, distances;
        for (int quality : {10, 15, 20, 30, 40, 50, 60, 70, 80, 90, 95}) {
            const QImage damaged = jpegRoundTrip(picture, quality);
            const QString damagedPath = dir.filePath("damaged.png");
            ASSERT_TRUE(damaged.save(damagedPath));
            scores.push_back(scoreOf(picture, damaged));
            distances.push_back(-butteraugli(originalPath, damagedPath));
        }
        EXPECT_GE(rankCorrelation(scores, distances), 0.9) << "seed " << seed;
    }
}

}  // namespace
}  // namespace velmoran::score
