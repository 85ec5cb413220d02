// Compression to a file size: the search's answer against a scan of all 100
// qualities, with and without a size already known, and the size texts of
// the command line.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/picture_jpeg.h"
#include "jpeg/quality_for_size.h"

using namespace velmoran;

namespace {

// Pictures that compress very differently: smooth, busy, and in between.
QImage picture(int kind, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(kind);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = kind == 0 ? 0 : kind == 1 ? noise(rng) : noise(rng) / 8;
            auto c = [&](int v) { return std::clamp(v + n, 0, 255); };
            image.setPixel(x, y, qRgb(c(x * 255 / width), c((x / 9 + y / 7) % 2 ? 200 : 40), c(y * 255 / height)));
        }
    return image;
}

TEST(QualityForSize, AgreesWithAScanOfEveryQuality) {
    struct Case {
        int kind;
        QSize size;
    };
    const std::vector<Case> cases = {{0, {160, 120}}, {1, {97, 61}}, {2, {200, 150}}};
    JpegEncoder encoder;
    for (const Case& c : cases) {
        const QImage image = picture(c.kind, c.size.width(), c.size.height());
        std::vector<std::size_t> sizes(101);
        for (int q = 1; q <= 100; ++q) {
            ASSERT_TRUE(EncodePictureAsJpeg(encoder, q, image, c.size.width(), c.size.height()));
            sizes[q] = encoder.size();
        }
        // Limits at, just below and between the sizes of several qualities,
        // below quality 1's and above quality 100's.
        std::vector<std::size_t> limits = {sizes[1] - 1, sizes[100], sizes[100] * 2};
        for (int q : {1, 7, 30, 50, 51, 75, 90, 99})
            limits.insert(limits.end(), {sizes[q], sizes[q] - 1, (sizes[q] + sizes[q + 1]) / 2});
        for (std::size_t limit : limits) {
            int best = 0;
            for (int q = 1; q <= 100; ++q)
                if (sizes[q] <= limit) best = q;
            const std::optional<SizeAtQuality> knowns[] = {std::nullopt, SizeAtQuality{50, sizes[50]},
                                                           SizeAtQuality{100, sizes[100]}};
            for (const auto& known : knowns) {
                SCOPED_TRACE(testing::Message() << "kind " << c.kind << " limit " << limit << " known "
                                                << (known ? known->quality : 0));
                const auto found = qualityForSize(encoder, image, c.size.width(), c.size.height(), limit, {}, known);
                ASSERT_TRUE(found);
                EXPECT_EQ(found->quality, best);
                EXPECT_EQ(found->bytes, sizes[std::max(best, 1)]);
                EXPECT_LE(found->encodes, 8);
                if (best > 0 && !found->file.empty()) {
                    ASSERT_TRUE(EncodePictureAsJpeg(encoder, best, image, c.size.width(), c.size.height()));
                    EXPECT_TRUE(std::equal(found->file.begin(), found->file.end(), encoder.data(),
                                           encoder.data() + encoder.size()));
                }
            }
        }
    }
}

TEST(QualityForSize, ByteSizeTexts) {
    struct Case {
        const char* text;
        std::optional<std::size_t> bytes;
    };
    const std::vector<Case> cases = {
        {"200K", 200 * 1024}, {"200k", 200 * 1024}, {"2M", 2 * 1024 * 1024}, {"150000", 150000},
        {"1", 1},           {"0", std::nullopt},  {"0K", std::nullopt},    {"K", std::nullopt},
        {"", std::nullopt}, {"1.5M", std::nullopt}, {"-5", std::nullopt},   {"200KB", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseByteSize(c.text), c.bytes) << c.text;
}

}  // namespace
