// The JPEG writer: worked examples byte for byte, the bit writer against bit
// strings, the fast pipeline against the plain one, decoding round trips and
// refusals.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codecs/jpeg_entropy.h"
#include "codecs/jpeg_fast.h"
#include "codecs/jpeg_headers.h"
#include "codecs/jpeg_tables.h"
#include "codecs/jpeg_transform.h"
#include "codecs/jpeg_writer.h"
#include "tests/support/writer_fixtures.h"

namespace velmoran::codecs {
namespace {

using test::Picture;
using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Picture& p, int quality, bool grey, const ProgressFn& progress = {}) {
    MemorySink sink;
    Result r = SaveAsJpeg(p.raster(), JpegOptions{quality, grey}, sink, progress);
    EXPECT_TRUE(r.ok()) << r.message;
    return sink.bytes;
}

// The plain path, MCU by MCU as the encoder is described: the fast writer must
// produce exactly these bytes.
Bytes encodeReference(const Raster& raster, int quality, bool grey) {
    MemorySink sink;
    const JpegGeometry g = jpegGeometry(raster.width, raster.height, grey);
    const QuantTables tables = BuildQuantTables(quality);
    const HuffmanCodes codes = BuildHuffmanCodes();
    writeJpegHeaders(sink, g, tables);
    BitWriter bits;
    int dc[3] = {0, 0, 0};
    McuSamples samples;
    std::int16_t coefficients[64];
    for (std::int64_t m = 0; m < g.mcuCount(); ++m) {
        ReadMcu(raster, g, m, samples);
        for (int block = 0; block < (grey ? 1 : 6); ++block) {
            const int component = block < 4 ? 0 : block - 3;
            TransformBlock(samples, block, tables, coefficients);
            BlockTables t = component == 0 ? BlockTables{codes.dcLum, codes.acLum}
                                           : BlockTables{codes.dcChrom, codes.acChrom};
            dc[component] = EncodeBlock(bits, coefficients, t, dc[component]);
        }
    }
    bits.PadFinalByte();
    Bytes data = bits.bytes();
    data.push_back(0xFF);
    data.push_back(0xD9);
    sink.write(data.data(), data.size());
    return sink.bytes;
}

// Smooth shading, the same slopes at every size: what a photograph roughly looks like.
Picture smoothPicture(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = int(127 + 100 * std::sin(x * 0.05) * std::cos(y * 0.04));
            int g = int(128 + 100 * std::sin(x * 0.03 + 1));
            int b = int(128 + 100 * std::cos(y * 0.035));
            p.at(x, y) = std::uint32_t(r << 16 | g << 8 | b);
        }
    }
    return p;
}

Picture noisePicture(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 rng(seed);
    for (auto& px : p.pixels) px = rng() & 0xFFFFFF;
    return p;
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Decoded decodeJpeg(const Bytes& bytes) {
    Decoded d;
    tjhandle h = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(h, bytes.data(), static_cast<unsigned long>(bytes.size()), &d.width, &d.height,
                            &subsampling, &colorspace) == 0) {
        d.rgb.resize(std::size_t(d.width) * d.height * 3);
        // Data that ends on a byte boundary still gets a whole padding byte;
        // the decoder only warns about that extra byte.
        if (tjDecompress2(h, bytes.data(), static_cast<unsigned long>(bytes.size()), d.rgb.data(), d.width, 0,
                          d.height, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0 &&
            tjGetErrorCode(h) != TJERR_WARNING)
            d.rgb.clear();
    }
    tjDestroy(h);
    return d;
}

// PSNR of the decoded picture against the picture's captured part (even width).
double psnr(const Decoded& d, const Picture& p, bool grey) {
    double sum = 0;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            const int want[3] = {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
            const std::uint8_t* got = &d.rgb[(std::size_t(y) * d.width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                const double ref = grey ? 0.299 * want[0] + 0.587 * want[1] + 0.114 * want[2] : want[k];
                sum += (got[k] - ref) * (got[k] - ref);
            }
        }
    }
    const double mse = sum / (3.0 * d.width * d.height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string hex(const Bytes& b, std::size_t from, std::size_t count) {
    std::string s;
    char buf[4];
    for (std::size_t i = from; i < from + count && i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", b[i]);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

std::array<int, 8> firstRow(const std::array<std::uint8_t, 64>& zigzagTable) {
    std::array<int, 8> row{};
    for (int c = 0; c < 8; ++c) row[c] = zigzagTable[ZigZagIndex[c]];
    return row;
}

// --- tables -----------------------------------------------------------------

TEST(JpegQuantTables, FirstRowsFollowTheQualityScaling) {
    struct Case {
        int quality;
        std::array<int, 8> lum, chrom;
    } cases[] = {
        {85, {5, 3, 3, 5, 7, 12, 15, 18}, {5, 5, 7, 14, 30, 30, 30, 30}},
        {25, {32, 22, 20, 32, 48, 80, 102, 122}, {34, 36, 48, 94, 198, 198, 198, 198}},
        {20, {40, 28, 25, 40, 60, 100, 128, 152}, {42, 45, 60, 118, 248, 248, 248, 248}},
        {50, {16, 11, 10, 16, 24, 40, 51, 61}, {17, 18, 24, 47, 99, 99, 99, 99}},
        {100, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        QuantTables t = BuildQuantTables(c.quality);
        EXPECT_EQ(firstRow(t.lumTable), c.lum) << "quality " << c.quality;
        EXPECT_EQ(firstRow(t.chromTable), c.chrom) << "quality " << c.quality;
    }
}

TEST(JpegQuantTables, RoundingAndLimits) {
    // 55 x 30 / 100 = 16.5 goes to the even 16.
    EXPECT_EQ(BuildQuantTables(85).lumTable[ZigZagIndex[15]], 16);
    // Quality 20: 121 x 250 / 100 = 302.5 is capped at 255; chrominance peaks at 248.
    QuantTables q20 = BuildQuantTables(20);
    EXPECT_EQ(q20.lumTable[ZigZagIndex[8 * 6 + 5]], 255);
    EXPECT_EQ(*std::max_element(q20.chromTable.begin(), q20.chromTable.end()), 248);
    // Quality 50 is the example tables themselves; quality 100 is all ones.
    QuantTables q50 = BuildQuantTables(50), q100 = BuildQuantTables(100);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(q50.lumTable[ZigZagIndex[k]], BaseLumTable[k]);
        EXPECT_EQ(q50.chromTable[ZigZagIndex[k]], BaseChromTable[k]);
        EXPECT_EQ(q100.lumTable[k], 1);
        EXPECT_EQ(q100.chromTable[k], 1);
    }
    // Divisors undo the transform's scale: 1 / (q x 8) at the DC position.
    EXPECT_FLOAT_EQ(q50.lumDivisors[0], 1.0f / (16 * 8));
}

TEST(JpegHuffman, CodesOfTheExampleTables) {
    HuffmanCodes h = BuildHuffmanCodes();
    EXPECT_EQ(h.dcLum[0].code, 0b00u);
    EXPECT_EQ(h.dcLum[0].length, 2);
    EXPECT_EQ(h.dcLum[11].code, 0b111111110u);
    EXPECT_EQ(h.dcLum[11].length, 9);
    EXPECT_EQ(h.acLum[0x00].code, 0b1010u);  // end of block
    EXPECT_EQ(h.acLum[0x00].length, 4);
    EXPECT_EQ(h.acLum[0xF0].code, 0b11111111001u);
    EXPECT_EQ(h.acLum[0xF0].length, 11);
    EXPECT_EQ(h.dcChrom[0].code, 0b00u);
    EXPECT_EQ(h.acChrom[0x00].code, 0b00u);
    EXPECT_EQ(h.acChrom[0x00].length, 2);
    // Each AC table defines end of block, sixteen zeros and every run 0..15 with size 1..10.
    for (const auto* table : {&h.acLum, &h.acChrom}) {
        for (int run = 0; run < 16; ++run)
            for (int size = 1; size <= 10; ++size) EXPECT_GT((*table)[run * 16 + size].length, 0);
    }
}

// --- bit writer and block coder ---------------------------------------------

TEST(JpegBitWriter, BitsStuffingAndPadding) {
    struct Put {
        std::uint32_t bits;
        int length;
    };
    struct Case {
        const char* what;
        std::vector<Put> puts;
        Bytes expected;
    } cases[] = {
        {"nothing pending pads a whole byte", {}, {0xFF, 0x00}},
        {"three bits pad with ones", {{0b101, 3}}, {0xBF}},
        {"seven bits", {{0b0000000, 7}}, {0x01}},
        {"a full byte needs no padding byte beyond itself", {{0x12, 8}}, {0x12, 0xFF, 0x00}},
        {"the all-black block", {{0b111111110, 9}, {0b01111111111, 11}, {0b1010, 4}}, {0xFF, 0x00, 0x3F, 0xFA, 0xFF, 0x00}},
        {"0xFF across words", {{0xFFFFFF, 24}, {0xFFFF, 16}, {0x0, 1}},
         {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x7F}},
        {"only the low bits count", {{0xFFFFFFF0, 4}, {0x3, 4}}, {0x03, 0xFF, 0x00}},
        {"zero length writes nothing", {{0xFFFF, 0}, {0xA5, 8}}, {0xA5, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        BitWriter w;
        for (const Put& p : c.puts) w.PutBits(p.bits, p.length);
        w.PadFinalByte();
        Bytes out = w.bytes();
        EXPECT_EQ(hex(out, 0, out.size()), hex(c.expected, 0, c.expected.size())) << c.what;
    }
}

TEST(JpegEntropy, CategoriesComplementsAndRuns) {
    const std::pair<int, int> categories[] = {{0, 0},   {1, 1},    {-1, 1},   {2, 2},     {-3, 2},   {4, 3},
                                              {7, 3},   {8, 4},    {-15, 4},  {16, 5},    {63, 6},   {64, 7},
                                              {-128, 8}, {255, 8}, {256, 9},  {-1023, 10}, {1024, 11}, {-2047, 11}};
    for (auto [value, category] : categories) EXPECT_EQ(MagnitudeCategory(value), category) << value;
    EXPECT_EQ(ComplementBits(-3), 0b00u);
    EXPECT_EQ(ComplementBits(-1), 0b0u);
    EXPECT_EQ(ComplementBits(-2), 0b01u);
    EXPECT_EQ(ComplementBits(-1024), 0b01111111111u);

    // Twenty zeros, then 1 at position 21: sixteen zeros, then run 4 size 1.
    std::int16_t coefficients[64] = {};
    coefficients[21] = 1;
    RunPair pairs[63];
    ASSERT_EQ(PairRuns(coefficients, 21, pairs), 2);
    EXPECT_EQ(pairs[0].symbol, 0xF0);
    EXPECT_EQ(pairs[1].symbol, 0x41);
    EXPECT_EQ(pairs[1].value, 1);
}

TEST(JpegEntropy, EndOfBlockOnlyBeforePosition63) {
    HuffmanCodes h = BuildHuffmanCodes();
    BlockTables lum{h.dcLum, h.acLum};
    std::int16_t coefficients[64] = {};
    coefficients[63] = 1;
    BitWriter withLast;
    EncodeBlock(withLast, coefficients, lum, 0);
    withLast.PadFinalByte();
    // DC 00, three times sixteen zeros, run 14 size 1 (1111111110110101, no EOB), value bit 1.
    BitWriter expected;
    expected.PutBits(0b00, 2);
    for (int i = 0; i < 3; ++i) expected.PutBits(h.acLum[0xF0].code, h.acLum[0xF0].length);
    expected.PutBits(h.acLum[0xE1].code, h.acLum[0xE1].length);
    expected.PutBits(1, 1);
    expected.PadFinalByte();
    EXPECT_EQ(withLast.bytes(), expected.bytes());
}

TEST(JpegEntropy, FastBlockCoderWritesTheSameBits) {
    HuffmanCodes h = BuildHuffmanCodes();
    std::mt19937 rng(7);
    BitWriter a, b;
    int dcA = 0, dcB = 0;
    for (int n = 0; n < 3000; ++n) {
        std::int16_t coefficients[64] = {};
        const int density = n % 9;  // from nearly empty to nearly full blocks
        for (int i = 0; i < 64; ++i) {
            if (int(rng() % 8) < density) {
                const int range = i == 0 ? 1024 : (n % 3 == 0 ? 1023 : 6);
                coefficients[i] = static_cast<std::int16_t>(int(rng() % (2 * range + 1)) - range);
            }
        }
        if (n % 5 == 0) coefficients[63] = 1;
        BlockTables t = n % 2 ? BlockTables{h.dcLum, h.acLum} : BlockTables{h.dcChrom, h.acChrom};
        dcA = EncodeBlock(a, coefficients, t, dcA);
        dcB = encodeBlockFast(b, coefficients, nonZeroMask(coefficients), t, dcB);
    }
    a.PadFinalByte();
    b.PadFinalByte();
    EXPECT_EQ(a.bytes(), b.bytes());
}

// --- colour conversion and transform ----------------------------------------

TEST(JpegTransform, ColourConversionFloorsHairBelowIntegers) {
    struct Case {
        std::uint32_t rgb;
        int y, cb, cr;
    } cases[] = {
        {0x808080, -1, 0, -1},
        {0xFFFFFF, 127, 0, -1},
        {0x000000, -128, 0, 0},
        {0xFF0000, -52, -44, 127},
        {0x0000FF, -99, 127, -21},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lumaOf(c.rgb), c.y) << std::hex << c.rgb;
        EXPECT_EQ(cbOf(c.rgb), c.cb) << std::hex << c.rgb;
        EXPECT_EQ(crOf(c.rgb), c.cr) << std::hex << c.rgb;
    }
}

TEST(JpegTransform, FlatBlockGivesOnlyDc) {
    for (int v : {-128, -1, 0, 37, 127}) {
        std::int16_t d[64];
        std::fill_n(d, 64, static_cast<std::int16_t>(v));
        for (int r = 0; r < 8; ++r) transformPass(d + 8 * r, 1);
        for (int c = 0; c < 8; ++c) transformPass(d + c, 8);
        EXPECT_EQ(d[0], 64 * v);
        for (int k = 1; k < 64; ++k) ASSERT_EQ(d[k], 0) << "v " << v << " k " << k;
    }
}

TEST(JpegTransform, ReadMcuTakesTopLeftChromaAndPadsBlack) {
    // 17 x 17 colour: width 16, two MCUs; rows from 17 on are black.
    Picture p(17, 17, 0xFFFFFF);
    p.at(0, 0) = 0xFF0000;  // top-left of the first 2 x 2 cell
    p.at(1, 1) = 0x0000FF;  // not sampled for chroma
    JpegGeometry g = jpegGeometry(17, 17, false);
    ASSERT_EQ(g.width, 16);
    ASSERT_EQ(g.mcuCount(), 2);
    McuSamples s;
    ReadMcu(p.raster(), g, 0, s);
    EXPECT_EQ(s.cb[0], cbOf(0xFF0000));
    EXPECT_EQ(s.cr[0], crOf(0xFF0000));
    EXPECT_EQ(s.y[0], lumaOf(0xFF0000));
    EXPECT_EQ(s.y[9], lumaOf(0x0000FF));
    ReadMcu(p.raster(), g, 1, s);
    for (int i = 0; i < 8; ++i) {  // picture row 16: the first rows of blocks 0 and 1
        EXPECT_EQ(s.y[i], 127);
        EXPECT_EQ(s.y[64 + i], 127);
    }
    for (int b = 0; b < 4; ++b)
        for (int k = (b < 2 ? 8 : 0); k < 64; ++k) ASSERT_EQ(s.y[64 * b + k], -128) << b << " " << k;
    EXPECT_EQ(s.cb[0], 0);  // white
    EXPECT_EQ(s.cr[0], -1);
    for (int k = 8; k < 64; ++k) ASSERT_EQ(s.cb[k] | s.cr[k], 0);
}

TEST(JpegTransform, EveryKernelMatchesThePlainTransform) {
    std::mt19937 rng(11);
    for (Kernel kernel : {Kernel::Plain, Kernel::Avx2, Kernel::Avx512}) {
        if (!kernelAvailable(kernel)) continue;
        for (int quality : {20, 50, 85, 100}) {
            const QuantTables tables = BuildQuantTables(quality);
            const WideDivisors divisors = widenDivisors(tables);
            for (int n = 0; n < 400; ++n) {
                McuSamples s;
                for (int k = 0; k < 64; ++k) {
                    // Noise, extremes, a checkerboard and a smooth ramp.
                    const int kind = n % 4;
                    const int v = kind == 0   ? int(rng() % 256) - 128
                                  : kind == 1 ? (rng() & 1 ? 127 : -128)
                                  : kind == 2 ? ((k / 8 + k) % 2 ? 127 : -128)
                                              : int(k * 3 + n % 50) - 128;
                    s.y[k] = static_cast<std::int16_t>(std::clamp(v, -128, 127));
                }
                std::int16_t expected[64], got[64];
                TransformBlock(s, 0, tables, expected);
                const std::uint64_t mask = transformBlockWith(kernel, s.y.data(), 8, divisors.lum, got);
                ASSERT_TRUE(std::equal(expected, expected + 64, got)) << "kernel " << int(kernel) << " block " << n;
                ASSERT_EQ(mask, nonZeroMask(expected));
                // Chrominance divisors, with rows further apart.
                std::int16_t spread[8 * 24] = {};
                for (int r = 0; r < 8; ++r) std::copy_n(s.y.data() + 8 * r, 8, spread + 24 * r + 5);
                s.cb = {};
                std::copy_n(s.y.data(), 64, s.cb.begin());
                TransformBlock(s, 4, tables, expected);
                transformBlockWith(kernel, spread + 5, 24, divisors.chrom, got);
                ASSERT_TRUE(std::equal(expected, expected + 64, got)) << "kernel " << int(kernel) << " chroma " << n;
            }
        }
    }
}

// --- whole files ------------------------------------------------------------

TEST(JpegFile, AllBlackGreyscaleAtQuality100) {
    Bytes f = encode(Picture(8, 8, 0), 100, true);
    ASSERT_EQ(f.size(), 336u);
    EXPECT_EQ(hex(f, 0, 20), "FF D8 FF E0 00 10 4A 46 49 46 00 01 01 01 00 48 00 48 00 00");
    EXPECT_EQ(hex(f, 20, 5), "FF DB 00 43 00");
    EXPECT_EQ(hex(f, 89, 13), "FF C0 00 0B 08 00 08 00 08 01 01 11 00");
    EXPECT_EQ(hex(f, 102, 5), "FF C4 00 1F 00");
    EXPECT_EQ(hex(f, 135, 5), "FF C4 00 B5 10");
    EXPECT_EQ(hex(f, 318, 10), "FF DA 00 08 01 01 00 00 3F 00");
    EXPECT_EQ(hex(f, 328, 8), "FF 00 3F FA FF 00 FF D9");
}

TEST(JpegFile, ColourLayoutAndSizes) {
    Bytes f = encode(smoothPicture(101, 300), 85, false);
    EXPECT_EQ(hex(f, 158, 19), "FF C0 00 11 08 01 2C 00 64 03 01 22 00 02 11 01 03 11 01");
    EXPECT_EQ(hex(f, 89, 5), "FF DB 00 43 01");
    EXPECT_EQ(hex(f, 177, 5), "FF C4 00 1F 00");
    EXPECT_EQ(hex(f, 210, 5), "FF C4 00 B5 10");
    EXPECT_EQ(hex(f, 393, 5), "FF C4 00 1F 01");
    EXPECT_EQ(hex(f, 426, 5), "FF C4 00 B5 11");
    EXPECT_EQ(hex(f, 609, 14), "FF DA 00 0C 03 01 00 02 11 03 11 00 3F 00");
    EXPECT_EQ(hex(f, f.size() - 2, 2), "FF D9");
}

TEST(JpegFile, ProgressEverySixteenMcusThenDone) {
    std::vector<int> seen;
    encode(Picture(16, 16), 85, false, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<int>{0, 100}));
    seen.clear();
    // 40 x 8 greyscale MCUs: progress at 0, 16 and 32, rounded half to even.
    encode(Picture(320, 8), 85, true, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(seen, (std::vector<int>{0, 40, 80, 100}));
}

TEST(JpegFile, FastWriterMatchesThePlainPath) {
    struct Case {
        const char* what;
        Picture picture;
        int quality;
        bool grey;
    } cases[] = {
        {"noise colour q85", noisePicture(77, 45, 1), 85, false},
        {"noise colour q100", noisePicture(64, 33, 2), 100, false},
        {"noise colour q20", noisePicture(35, 19, 3), 20, false},
        {"noise grey q25", noisePicture(53, 41, 4), 25, true},
        {"noise grey q100", noisePicture(16, 16, 5), 100, true},
        {"smooth colour q50", smoothPicture(333, 257), 50, false},
        {"smooth grey q85", smoothPicture(101, 50), 85, true},
        {"smooth colour q97", smoothPicture(2, 1), 97, false},
        {"saturated colours", noisePicture(48, 48, 6), 33, false},
    };
    // Saturated primaries and greys stress the colour conversion's clamps.
    for (auto& px : cases[8].picture.pixels) px = (px & 1) ? (px & 0xFF00FF) | 0x00FF00 : (px & 0x808080) * 2;
    for (const Case& c : cases) {
        Bytes fast = encode(c.picture, c.quality, c.grey);
        Bytes plain = encodeReference(c.picture.raster(), c.quality, c.grey);
        ASSERT_EQ(fast.size(), plain.size()) << c.what;
        EXPECT_TRUE(fast == plain) << c.what;
    }
    // Rows further apart than the width.
    Picture wide = noisePicture(40, 20, 8);
    Raster narrow{wide.pixels.data(), 27, 20, 40};
    MemorySink sink;
    ASSERT_TRUE(SaveAsJpeg(narrow, JpegOptions{85, false}, sink).ok());
    EXPECT_TRUE(sink.bytes == encodeReference(narrow, 85, false));
}

TEST(JpegFile, RoundTripsOnAwkwardSizes) {
    // Small pictures sit in blocks padded with black, whose edge rings at lower
    // qualities: they are checked at quality 100, the larger ones at 85.
    struct Size {
        int w, h, quality;
    };
    std::vector<Size> sizes = {{101, 50, 85}, {333, 257, 85}};
    for (int w = 2; w <= 17; ++w)
        for (int h = 1; h <= 17; ++h) sizes.push_back({w, h, 100});
    for (auto [w, h, quality] : sizes) {
        Picture p = smoothPicture(w, h);
        for (bool grey : {false, true}) {
            Decoded d = decodeJpeg(encode(p, quality, grey));
            ASSERT_FALSE(d.rgb.empty()) << w << "x" << h;
            ASSERT_EQ(d.width, w & ~1);
            ASSERT_EQ(d.height, h);
            // Chroma comes from one pixel of each 2 x 2 cell, so colour is held to a lower bound.
            double bound = grey ? 36.0 : 30.0;
            EXPECT_GT(psnr(d, p, grey), bound) << w << "x" << h << (grey ? " grey" : " colour");
        }
    }
}

TEST(JpegFile, AsymmetricPictureKeepsOrientationAndColours) {
    // A red F on blue with a green corner, drawn in 8-pixel cells (48 x 40).
    const char* rows[] = {"......", ".RRRR.", ".R....", ".RRR..", ".R...G"};
    Picture p(48, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            char c = rows[y / 8][x / 8];
            p.at(x, y) = c == 'R' ? 0xFF0000 : c == 'G' ? 0x00FF00 : 0x0000FF;
        }
    Decoded d = decodeJpeg(encode(p, 100, false));
    ASSERT_EQ(d.width, 48);
    for (int cy = 0; cy < 5; ++cy)
        for (int cx = 0; cx < 6; ++cx) {
            const int x = cx * 8 + 4, y = cy * 8 + 4;
            const std::uint32_t want = p.at(x, y);
            const std::uint8_t* got = &d.rgb[(std::size_t(y) * 48 + x) * 3];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], int(want >> (16 - 8 * k) & 255), 24) << "cell " << cx << "," << cy;
        }
}

TEST(JpegFile, LargestSizesAreWritten) {
    // libjpeg-based readers open sides up to 65500; an odd width of 65501
    // loses its last column like any odd width.
    Picture tall(2, 65500, 0x336699), wide(65501, 3, 0x996633);
    Bytes t = encode(tall, 85, false);
    EXPECT_EQ(hex(t, 158 + 5, 4), "FF DC 00 02");
    EXPECT_TRUE(t == encodeReference(tall.raster(), 85, false));
    Bytes w = encode(wide, 85, true);
    EXPECT_EQ(hex(w, 89 + 5, 4), "00 03 FF DC");
    EXPECT_TRUE(w == encodeReference(wide.raster(), 85, true));
    Decoded d = decodeJpeg(t);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 65500);
}

// --- refusals and failures --------------------------------------------------

TEST(JpegFile, RefusalsCreateNothing) {
    const std::uint32_t pixel[4] = {};
    struct Case {
        const char* what;
        int width, height, quality;
        Status status;
    } cases[] = {
        {"quality 19", 8, 8, 19, Status::InvalidArgument},
        {"quality 101", 8, 8, 101, Status::InvalidArgument},
        {"quality 0", 8, 8, 0, Status::InvalidArgument},
        {"one pixel wide", 1, 8, 85, Status::TooSmall},
        {"no rows", 8, 0, 85, Status::TooSmall},
        {"empty", 0, 0, 85, Status::TooSmall},
        {"65502 wide: no reader opens it", 65502, 1, 85, Status::TooLarge},
        {"65501 high", 2, 65501, 85, Status::TooLarge},
        {"65535 high", 2, 65535, 85, Status::TooLarge},
    };
    auto dir = test::freshDir("jpeg_refusals");
    for (const Case& c : cases) {
        Raster r{pixel, c.width, c.height, 1};
        Result res = SaveAsJpeg(r, JpegOptions{c.quality, false}, (dir / "out.jpg").string());
        EXPECT_EQ(res.status, c.status) << c.what;
        EXPECT_FALSE(res.message.empty()) << c.what;
        MemorySink sink;
        EXPECT_EQ(SaveAsJpeg(r, JpegOptions{c.quality, true}, sink).status, c.status) << c.what;
        EXPECT_TRUE(sink.bytes.empty()) << c.what;
    }
    EXPECT_EQ(test::fileCount(dir), 0u);
    std::filesystem::remove_all(dir);
}

TEST(JpegFile, WritesWholeFilesOrNothing) {
    auto dir = test::freshDir("jpeg_files");
    Picture p = smoothPicture(40, 30);
    const auto target = dir / "picture.jpg";
    ASSERT_TRUE(SaveAsJpeg(p.raster(), JpegOptions{}, target.string()).ok());
    EXPECT_EQ(test::readFile(target), std::string(reinterpret_cast<const char*>(encode(p, 85, false).data()),
                                                  encode(p, 85, false).size()));

    // A folder that does not exist, and a target that is a folder: the reason comes back.
    EXPECT_EQ(SaveAsJpeg(p.raster(), JpegOptions{}, (dir / "missing" / "x.jpg").string()).status, Status::IoError);
    std::filesystem::create_directory(dir / "taken.jpg");
    EXPECT_EQ(SaveAsJpeg(p.raster(), JpegOptions{}, (dir / "taken.jpg").string()).status, Status::IoError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.jpg"));

    // A write that fails half-way leaves the existing file as it was.
    const std::string before = test::readFile(target);
    Picture big = noisePicture(600, 400, 9);
    EXPECT_TRUE(test::failsHalfWay(4096, [&] { return SaveAsJpeg(big.raster(), JpegOptions{100, false}, target.string()); }));
    EXPECT_EQ(test::readFile(target), before);
    // Refused options leave it too.
    EXPECT_FALSE(SaveAsJpeg(p.raster(), JpegOptions{10, false}, target.string()).ok());
    EXPECT_EQ(test::readFile(target), before);
    EXPECT_EQ(test::fileCount(dir), 2u);  // the picture and the folder, no temporary files
    std::filesystem::remove_all(dir);
}

TEST(JpegFile, FailingSinkIsReported) {
    class FullSink final : public Sink {
    protected:
        bool put(const void*, std::size_t) override { return false; }
    } sink;
    EXPECT_EQ(SaveAsJpeg(smoothPicture(64, 64).raster(), JpegOptions{}, sink).status, Status::IoError);
}

}  // namespace
}  // namespace velmoran::codecs
