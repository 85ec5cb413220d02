// Trellis quantisation: the DCT it quantises, the choice it makes for one
// block (against every choice tried by brute force), and the files the
// encoder makes with it (smaller than plain rounding, close in look, the
// same bytes in memory and on disk).

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "codecs/raster.h"
#include "jpeg/dc_trellis.h"
#include "jpeg/jpeg_block_mask.h"
#include "jpeg/jpeg_encoder.h"
#include "jpeg/jpeg_saver.h"
#include "jpeg/trellis_quantizer.h"
#include "score/ssimulacra2.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using jpeg_block::kNatural;

namespace {

// Code lengths that grow with the run and the size, as real tables do.
SymbolBits someBits() {
    SymbolBits bits;
    for (int s = 0; s < 17; ++s) bits.dc[s] = std::uint8_t(2 + s);
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size) bits.ac[(run << 4) | size] = std::uint8_t(2 + run / 2 + size);
    bits.ac[0x00] = 4;   // end of block
    bits.ac[0xF0] = 11;  // sixteen zeros
    return bits;
}

// Distortion (in quantiser steps) plus lambda x bits of the AC coefficients
// of `out`, as the sequential Huffman coder would code them.
double cost(const float* c, const std::uint16_t* steps, const JCOEF* out, const SymbolBits& bits, float lambda) {
    double distortion = 0, rate = 0;
    int previous = 0;
    for (int k = 1; k < 64; ++k) {
        const int n = kNatural[k];
        const double e = c[n] / steps[n] - out[n];
        distortion += e * e;
        if (out[n] == 0) continue;
        int run = k - previous - 1;
        rate += bits.ac[0xF0] * (run / 16);
        const int size = std::bit_width(unsigned(std::abs(out[n])));
        rate += bits.ac[((run % 16) << 4) | size] + size;
        previous = k;
    }
    if (previous < 63) rate += bits.ac[0x00];
    return distortion + lambda * rate;
}

TEST(ForwardDct, MatchesTheDefinition) {
    std::mt19937 random(7);
    float samples[64], out[64];
    for (float& s : samples) s = float(int(random() % 256) - 128);
    forwardDct8x8(samples, out);
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += samples[8 * y + x] * std::cos((2 * y + 1) * u * pi / 16) * std::cos((2 * x + 1) * v * pi / 16);
            const double expected = sum / 4 * (u ? 1 : std::sqrt(0.5)) * (v ? 1 : std::sqrt(0.5));
            EXPECT_NEAR(out[8 * u + v], expected, 1e-2) << u << "," << v;
        }
}

TEST(TrellisQuantize, WithoutLambdaRounds) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-300, 300);
    std::uint16_t steps[64];
    for (int n = 0; n < 64; ++n) steps[n] = std::uint16_t(1 + n % 23);
    for (int trial = 0; trial < 50; ++trial) {
        float c[64];
        for (float& x : c) x = value(random);
        JCOEF out[64];
        trellisQuantizeBlock(c, steps, someBits(), 0.0f, out);
        for (int n = 0; n < 64; ++n) ASSERT_EQ(out[n], std::lround(c[n] / steps[n])) << n;
    }
}

// A block whose AC coefficients all round to zero is only its DC, whatever
// the output held before; one coefficient just over half a step, even the
// last in zigzag order, is still seen.
TEST(TrellisQuantize, BlocksThatRoundToNothingKeepOnlyTheirDc) {
    std::uint16_t steps[64];
    for (int n = 0; n < 64; ++n) steps[n] = std::uint16_t(3 + n % 5);
    float c[64];
    for (int n = 0; n < 64; ++n) c[n] = (n % 2 ? -0.49f : 0.49f) * steps[n];
    c[0] = -5.2f * steps[0];
    JCOEF out[64];
    std::fill(out, out + 64, JCOEF(7));
    trellisQuantizeBlock(c, steps, someBits(), 0.1f, out);
    EXPECT_EQ(out[0], -5);
    for (int n = 1; n < 64; ++n) ASSERT_EQ(out[n], 0) << n;

    c[kNatural[63]] = 0.51f * steps[kNatural[63]];
    trellisQuantizeBlock(c, steps, someBits(), 0.0f, out);
    for (int n = 1; n < 64; ++n) ASSERT_EQ(out[n], n == kNatural[63] ? 1 : 0) << n;
}

// Blocks with a few non-zero candidates, each coefficient given every one of
// its choices (rounded, one step toward zero, zero): the trellis finds the
// least cost, and the DC coefficient is rounded.
TEST(TrellisQuantize, FindsTheLeastCostOfEveryChoice) {
    std::mt19937 random(11);
    std::uint16_t steps[64];
    for (int n = 0; n < 64; ++n) steps[n] = std::uint16_t(4 + n % 9);
    const SymbolBits bits = someBits();
    for (float lambda : {0.05f, 0.1f, 0.4f}) {
        for (int trial = 0; trial < 40; ++trial) {
            float c[64] = {};
            c[0] = 300.0f;
            // Up to six coefficients at random zigzag places, some far apart
            // (zero runs over 16).
            std::vector<int> places;
            for (int i = 0; i < 6; ++i) {
                const int k = 1 + int(random() % 63);
                const float magnitude = 0.3f + float(random() % 300) / 100.0f;
                c[kNatural[k]] = (random() % 2 ? -magnitude : magnitude) * steps[kNatural[k]];
                places.push_back(k);
            }
            JCOEF chosen[64];
            trellisQuantizeBlock(c, steps, bits, lambda, chosen);
            EXPECT_EQ(chosen[0], 300 / steps[0] + (300 % steps[0] * 2 >= steps[0]));

            double least = 1e30;
            std::vector<int> choice(places.size(), 0);
            for (int combo = 0; combo < int(std::pow(3, places.size())); ++combo) {
                JCOEF out[64] = {};
                int code = combo;
                for (int k : places) {
                    const int n = kNatural[k];
                    const long rounded = std::lround(std::fabs(c[n]) / steps[n]);
                    const long magnitude = std::max(0L, code % 3 == 0 ? rounded : code % 3 == 1 ? rounded - 1 : 0);
                    out[n] = JCOEF(c[n] < 0 ? -magnitude : magnitude);
                    code /= 3;
                }
                least = std::min(least, cost(c, steps, out, bits, lambda));
            }
            EXPECT_NEAR(cost(c, steps, chosen, bits, lambda), least, 1e-3) << "lambda " << lambda;
            for (int k = 1; k < 64; ++k) {
                const int n = kNatural[k];
                const long rounded = std::lround(c[n] / steps[n]);
                EXPECT_TRUE(chosen[n] == 0 || chosen[n] == rounded || chosen[n] == rounded - (rounded > 0 ? 1 : -1));
            }
        }
    }
}

// Runs of DC values (in steps) coded one after another: the choice made
// together is, among every choice of floor or floor + 1 for each block, one
// of least squared error + cost of the differences; with differences that
// cost nothing it is plain rounding. Values near half a step, where the
// choice is closest, are frequent.
TEST(DcTrellis, FindsTheLeastCostOfEveryChoice) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    float cost[12];
    for (int s = 0; s < 12; ++s) cost[s] = 0.15f * float(2 + s + s);
    const auto bits = [](int d) { return std::bit_width(unsigned(std::abs(d))); };
    for (int trial = 0; trial < 200; ++trial) {
        const int count = 1 + trial % 9;
        const int previous = int(random() % 21) - 10;
        std::vector<float> values(static_cast<std::size_t>(count));
        float level = float(previous);
        for (float& v : values) v = level += float(int(random() % 5) - 2) + (trial % 2 ? 0.5f : fraction(random)) - 0.5f;
        std::vector<int> chosen(static_cast<std::size_t>(count));
        const int last = chooseDcRun(values.data(), count, previous, cost, chosen.data());
        EXPECT_EQ(last, chosen.back());
        const auto total = [&](const std::vector<int>& dc) {
            double sum = 0;
            int before = previous;
            for (int i = 0; i < count; ++i) {
                sum += double(values[std::size_t(i)] - float(dc[std::size_t(i)])) * (values[std::size_t(i)] - float(dc[std::size_t(i)]));
                sum += cost[bits(dc[std::size_t(i)] - before)];
                before = dc[std::size_t(i)];
            }
            return sum;
        };
        double least = 1e30;
        for (int combo = 0; combo < (1 << count); ++combo) {
            std::vector<int> dc(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) dc[std::size_t(i)] = int(std::floor(values[std::size_t(i)])) + ((combo >> i) & 1);
            least = std::min(least, total(dc));
        }
        EXPECT_NEAR(total(chosen), least, 1e-4) << trial;
        for (int i = 0; i < count; ++i) ASSERT_LE(std::fabs(values[std::size_t(i)] - float(chosen[std::size_t(i)])), 1.0f);
    }
    const float free[12] = {};
    const float values[] = {2.4f, 2.6f, -7.3f, -7.7f, 0.2f};
    int chosen[5];
    chooseDcRun(values, 5, 0, free, chosen);
    EXPECT_EQ(std::vector<int>(chosen, chosen + 5), (std::vector<int>{2, 3, -7, -8, 0}));
}

codecs::Raster rasterOf(const QImage& image) {
    return {reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(), image.height(),
            image.bytesPerLine() / 4};
}

double scoreOf(const QImage& original, const JpegEncoder& encoder) {
    const QImage decoded = QImage::fromData(encoder.data(), int(encoder.size()), "JPG").convertToFormat(QImage::Format_RGB32);
    return score::ssimulacra2(rasterOf(original), rasterOf(decoded)).score;
}

// Trellis files reach the look of the fast encoder's file in fewer bytes:
// for the fast file at each quality, the smallest trellis file (of qualities
// 10 to 95) whose score is at least the fast file's is smaller, baseline and
// progressive. From quality 96 the two encoders make the same file.
TEST(TrellisEncoder, SmallerFilesForTheSameLook) {
    const QImage photo = test::photoLikePicture(301, 203).convertToFormat(QImage::Format_RGB32);
    JpegEncoder encoder;
    const auto encode = [&](int quality, const JpegOptions& options) {
        EXPECT_TRUE(encoder.encode(photo.constBits(), 301, 203, int(photo.bytesPerLine()), false, quality, options));
        return std::pair{double(encoder.size()), scoreOf(photo, encoder)};
    };
    for (bool progressive : {false, true}) {
        JpegOptions fast;
        fast.trellis = false;
        fast.progressive = progressive;
        JpegOptions trellis = fast;
        trellis.trellis = true;
        std::vector<std::pair<double, double>> ladder;  // bytes and score of each trellis quality
        for (int quality = 10; quality <= 95; ++quality) ladder.push_back(encode(quality, trellis));
        for (int quality : {40, 75, 90}) {
            const auto [fastBytes, fastScore] = encode(quality, fast);
            double least = 1e30;
            for (const auto& [bytes, score] : ladder)
                if (score >= fastScore) least = std::min(least, bytes);
            EXPECT_LT(least, 0.97 * fastBytes) << quality << " progressive " << progressive;
            // A progressive file says so in its frame header (SOF2).
            encode(quality, trellis);
            const std::vector<std::uint8_t> bytes(encoder.data(), encoder.data() + encoder.size());
            const std::uint8_t sof[2] = {0xFF, std::uint8_t(progressive ? 0xC2 : 0xC0)};
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), sof, sof + 2), bytes.end());
        }
    }
    JpegOptions trellis;
    trellis.trellis = true;
    ASSERT_TRUE(encoder.encode(photo.constBits(), 301, 203, int(photo.bytesPerLine()), false, 96, {}));
    const std::vector<std::uint8_t> fast96(encoder.data(), encoder.data() + encoder.size());
    ASSERT_TRUE(encoder.encode(photo.constBits(), 301, 203, int(photo.bytesPerLine()), false, 96, trellis));
    EXPECT_EQ(std::vector<std::uint8_t>(encoder.data(), encoder.data() + encoder.size()), fast96);
}

// A progressive trellis file holds the coefficients of the sequential file
// of the same quality, its DC coefficients chosen together as well: only
// their coding differs, so both decode to the same pixels. Qualities on
// either side of each change of scan script.
TEST(TrellisEncoder, ProgressiveFilesHoldTheSequentialCoefficients) {
    const QImage photo = test::photoLikePicture(203, 141).convertToFormat(QImage::Format_RGB32);
    JpegEncoder encoder;
    const auto decoded = [&](int quality, bool progressive) {
        JpegOptions options;
        options.trellis = true;
        options.progressive = progressive;
        EXPECT_TRUE(encoder.encode(photo.constBits(), 203, 141, int(photo.bytesPerLine()), false, quality, options));
        return QImage::fromData(encoder.data(), int(encoder.size()), "JPG").convertToFormat(QImage::Format_RGB32);
    };
    for (int quality : {30, 87, 88, 90, 91, 95}) {
        const QImage sequential = decoded(quality, false);
        ASSERT_FALSE(sequential.isNull()) << quality;
        EXPECT_EQ(decoded(quality, true), sequential) << quality;
    }
}

// Odd sizes (partial blocks and MCUs at the right and bottom edges) decode to
// the picture, and the saved file holds the encoder's bytes.
TEST(TrellisEncoder, OddSizesDecodeAndSaveTheSameBytes) {
    QTemporaryDir dir;
    for (auto [w, h] : {std::pair{1, 1}, {7, 9}, {17, 31}, {33, 16}, {40, 20}}) {
        const QImage picture = test::markedPicture(w, h).convertToFormat(QImage::Format_RGB32);
        JpegOptions options;
        options.trellis = true;
        JpegEncoder encoder;
        ASSERT_TRUE(encoder.encode(picture.constBits(), w, h, int(picture.bytesPerLine()), false, 90, options));
        const QImage decoded = QImage::fromData(encoder.data(), int(encoder.size()), "JPG");
        ASSERT_EQ(decoded.size(), picture.size());
        // The bottom right corner: blue, in the last (partial) block.
        EXPECT_TRUE(test::near(decoded.pixelColor(w - 1, h - 1), QColor(Qt::blue), 60)) << w << "x" << h;
        const std::string path = dir.filePath("t.jpg").toStdString();
        JpegEncoder saver;
        ASSERT_TRUE(SaveJpeg(saver, {picture.constBits(), w, h, int(picture.bytesPerLine()), false}, 90, path, options).ok());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(encoder.data()), qsizetype(encoder.size())));
    }
}

}  // namespace

// The trellis encoder halves chroma with its own filter, which reads a row
// and a column beyond each 2 x 2 square: flat colours come back flat at
// sizes whose last square, row and column are partial, also at the top and
// bottom rows where the filter's context is repeated; and a saturated colour
// edge keeps its two colours on either side.
TEST(TrellisEncoder, ChromaFilterKeepsFlatColoursAndEdges) {
    JpegOptions options;
    options.trellis = true;
    JpegEncoder encoder;
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {5, 2}, {17, 9}, {40, 33}}) {
        for (const QColor colour : {QColor(200, 30, 40), QColor(20, 90, 220), QColor(250, 250, 10)}) {
            QImage flat(w, h, QImage::Format_RGB32);
            flat.fill(colour);
            ASSERT_TRUE(encoder.encode(flat.constBits(), w, h, int(flat.bytesPerLine()), false, 95, options));
            const QImage decoded = QImage::fromData(encoder.data(), int(encoder.size()), "JPG");
            ASSERT_EQ(decoded.size(), flat.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_TRUE(test::near(decoded.pixelColor(x, y), colour, 6)) << w << "x" << h << " at " << x << "," << y;
        }
    }
    // Red left of column 21, blue from it, 48 x 24: three pixels from the edge each side is its own colour.
    QImage edge(48, 24, QImage::Format_RGB32);
    edge.fill(QColor(0, 0, 255));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 21; ++x) edge.setPixelColor(x, y, QColor(255, 0, 0));
    ASSERT_TRUE(encoder.encode(edge.constBits(), 48, 24, int(edge.bytesPerLine()), false, 90, options));
    const QImage decoded = QImage::fromData(encoder.data(), int(encoder.size()), "JPG");
    for (int y = 0; y < 24; ++y) {
        EXPECT_TRUE(test::near(decoded.pixelColor(17, y), QColor(255, 0, 0), 40)) << y;
        EXPECT_TRUE(test::near(decoded.pixelColor(24, y), QColor(0, 0, 255), 40)) << y;
    }
}
