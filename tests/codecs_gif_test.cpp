/*
 * Checks the GIF writer at 256 colours and at 4 greys, and the sub-block writer beneath it. Small
 * files are compared with bytes worked out by hand, while larger ones go through a separate LZW
 * reader that exposes block sizes, codes and indices. Qt's decoder then gives a second opinion on
 * the pixels. The reader depends on the exact layout this writer produces, so a block added before
 * the image data would shift its starting offset.
 */
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "codecs/gif_lzw.h"
#include "codecs/gif_writer.h"
#include "tests/support/writer_fixtures.h"

using namespace velmoran::codecs;
using velmoran::test::cubeColours;
using velmoran::test::Picture;

namespace {

std::vector<std::uint8_t> gifBytes(const Picture& p, int depth, const ProgressFn& progress = {}) {
    MemorySink sink;
    Result r = SaveAsGif(p.raster(), GifOptions{depth}, sink, progress);
    EXPECT_TRUE(r) << r.message;
    return sink.bytes;
}

using Bytes = std::vector<std::uint8_t>;
// n must not exceed the size of b, or the range would start before its first byte.
Bytes tail(const Bytes& b, std::size_t n) { return Bytes(b.end() - std::ptrdiff_t(n), b.end()); }

// The image data of a file this writer made, read back independently: the
// sub-block sizes, and the codes at the widths a GIF decoder reads them.
struct ImageData {
    // The length byte of each sub-block in file order, without the closing zero.
    std::vector<std::size_t> blockSizes;
    // Each code as read, with the clear and end codes included.
    std::vector<int> codes;
    std::vector<std::uint8_t> indices;
};

ImageData readImageData(const Bytes& file, int colors) {
    ImageData d;
    // Skips the 13 bytes of signature and screen descriptor, 3 bytes per palette colour and the
    // 10-byte image descriptor, landing on the minimum code size.
    std::size_t at = 13 + 3 * std::size_t(colors) + 10;
    const int minCode = file[at++];
    Bytes data;
    // A zero length closes the data. The bounds-checked at() throws if that zero is missing,
    // instead of reading past the file.
    while (file.at(at)) {
        d.blockSizes.push_back(file[at]);
        data.insert(data.end(), file.begin() + std::ptrdiff_t(at) + 1, file.begin() + std::ptrdiff_t(at) + 1 + file[at]);
        at += 1 + file[at];
    }
    const int clear = 1 << minCode, end = clear + 1;
    std::vector<Bytes> table;
    std::size_t bit = 0;
    int prev = -1;
    for (;;) {
        // The table size sets the width: 511 entries still read 9 bits, 512 read 10, and 12 is the
        // cap. Before the first clear code the table is empty, so clear + 2 stands in: 258 gives 9
        // bits and 6 gives 3.
        const int width = std::min(12, int(std::bit_width(std::max<std::size_t>(table.size(), std::size_t(clear + 2)))));
        if (bit + std::size_t(width) > 8 * data.size()) break;
        int code = 0;
        // Codes are packed from the lowest bit of each byte upwards and may straddle bytes.
        for (int i = 0; i < width; ++i, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << i;
        d.codes.push_back(code);
        if (code == end) break;
        if (code == clear) {
            table.clear();
            // The last two entries only hold the places of the clear and end codes, so the first
            // string added gets number clear + 2.
            for (int i = 0; i < clear + 2; ++i) table.push_back({std::uint8_t(i)});
            // The first code after a clear has no predecessor, so it adds no entry.
            prev = -1;
            continue;
        }
        Bytes entry;
        if (code < int(table.size())) entry = table[std::size_t(code)];
        else if (code == int(table.size()) && prev >= 0) {
            // The code names the entry still about to be added, which can only be the previous
            // string followed by its own first index. Three equal pixels 215 give 215, 258, where
            // 258 means 215 215.
            entry = table[std::size_t(prev)];
            entry.push_back(entry[0]);
        } else {
            ADD_FAILURE() << "code " << code << " beyond the table of " << table.size();
            break;
        }
        // The reader adds each entry one code later than a writer can, and stops at 4096, the most
        // that 12 bits can address.
        if (prev >= 0 && table.size() < 4096) {
            Bytes added = table[std::size_t(prev)];
            added.push_back(entry[0]);
            table.push_back(added);
        }
        d.indices.insert(d.indices.end(), entry.begin(), entry.end());
        prev = code;
    }
    return d;
}

// A picture of random pixels: no run repeats for long, so the table fills.
Picture noise(int w, int h, const std::vector<std::uint32_t>& colours) {
    Picture p(w, h);
    std::uint32_t seed = 7;
    // Takes the upper bits of the generator, as its low bits repeat after short periods. The seed
    // is fixed, so equal arguments give equal pictures.
    for (auto& px : p.pixels) px = colours[((seed = seed * 1103515245u + 12345u) >> 16) % colours.size()];
    return p;
}

}  // namespace

TEST(GifWriter, TwoWhitePixelsIn256Colours) {
    Bytes file = gifBytes(Picture(2, 1, 0xFFFFFF), 8);
    // 13 bytes of header, 768 of palette and the 19 bytes compared at the end.
    ASSERT_EQ(file.size(), 800u);
    const Bytes screen = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xE7, 215, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), screen);
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 19), (Bytes{0, 0, 0, 51, 0, 0}));    // entries 0, 1
    EXPECT_EQ(Bytes(file.begin() + 13 + 3 * 215, file.begin() + 13 + 3 * 216), (Bytes{255, 255, 255}));
    EXPECT_EQ(Bytes(file.begin() + 13 + 3 * 216, file.begin() + 781), Bytes(3 * 40, 0));  // black tail
    const Bytes image = {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 8, 0x05, 0x00, 0xAF, 0x5D, 0x0B, 0x08, 0x00, 0x3B};
    EXPECT_EQ(tail(file, 19), image);
    EXPECT_EQ(readImageData(file, 256).codes, (std::vector<int>{256, 215, 215, 257}));
}

TEST(GifWriter, TwoWhitePixelsIn4Greys) {
    // White is index 3, so the codes are 4, 3, 3, 5 at 3 bits each; packed lowest bit first, these
    // 12 bits become 0xDC, 0x0A.
    const Bytes expected = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xA1, 3, 0,
                            0, 0, 0, 0x40, 0x40, 0x40, 0x80, 0x80, 0x80, 0xFF, 0xFF, 0xFF,
                            0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2,
                            0x02, 0xDC, 0x0A, 0x00, 0x3B};
    EXPECT_EQ(gifBytes(Picture(2, 1, 0xFFFFFF), 2), expected);
}

TEST(GifWriter, EveryPixelANewRun) {
    // 0..215 then 0, 2, 4, ...: no pair of neighbours repeats, so 255 entries are
    // added; the last code and the end code go out at 10 bits.
    Picture p(256, 1);
    const auto colours = cubeColours();
    auto cubeColour = [&](int index) {  // index r + 6g + 36b
        return std::uint32_t((index % 6) * 51 << 16 | (index / 6 % 6) * 51 << 8 | (index / 36) * 51);
    };
    for (int x = 0; x < 216; ++x) p.at(x, 0) = cubeColour(x);
    for (int x = 216; x < 256; ++x) p.at(x, 0) = cubeColour(2 * (x - 216));
    Bytes file = gifBytes(p, 8);
    ImageData d = readImageData(file, 256);
    // The clear code, one code for each of the 256 pixels, and the end code.
    EXPECT_EQ(d.codes.size(), 258u);
    EXPECT_EQ(d.blockSizes, (std::vector<std::size_t>{254, 37}));  // 9 + 255 x 9 + 10 + 10 bits = 291 bytes
    EXPECT_EQ(velmoran::test::comparePixels(velmoran::test::decode(file, "GIF"), p), "");
}

TEST(GifWriter, TableStartsAfreshWhenFull) {
    struct Case {
        // fullAt counts the strings added until the table holds 4095 entries, counting the colours
        // and the two special codes: 4095 - 258 = 3837 and 4095 - 6 = 4089.
        int depth, colours, clear, fullAt;
        Picture picture;
    };
    const Case cases[] = {
        {8, 256, 256, 3837, noise(128, 64, cubeColours())},
        {2, 4, 4, 4089, noise(256, 256, {0x000000, 0x800000, 0x808080, 0xFFFFFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Bytes file = gifBytes(c.picture, c.depth);
        ImageData d = readImageData(file, c.colours);
        // Keeps the lookups below in range, the furthest being second + 1 = fullAt + 3.
        ASSERT_GT(d.codes.size(), std::size_t(c.fullAt + 3));
        // The first clear, one code per entry plus the run that found the table
        // full, then the clear code again (read at 12 bits) and a fresh table.
        EXPECT_EQ(d.codes[0], c.clear);
        const std::size_t second = 1 + std::size_t(c.fullAt) + 1;
        EXPECT_EQ(d.codes[second], c.clear);
        for (std::size_t i = 1; i < second; ++i) ASSERT_NE(d.codes[i], c.clear) << i;
        // Straight after a clear only single colours are known, so the next code must be below the
        // clear code.
        EXPECT_LT(d.codes[second + 1], c.clear);
        EXPECT_EQ(d.indices.size(), std::size_t(c.picture.width) * std::size_t(c.picture.height));
        for (std::size_t b = 0; b + 1 < d.blockSizes.size(); ++b) ASSERT_EQ(d.blockSizes[b], 254u);
        QImage image = velmoran::test::decode(file, "GIF");
        ASSERT_FALSE(image.isNull());
        Picture expected = c.picture;
        if (c.depth == 2) {
            for (auto& px : expected.pixels) px = px == 0x800000 ? 0x404040 : px;  // maroon is grey 64
        }
        EXPECT_EQ(velmoran::test::comparePixels(image, expected), "");
    }
}

TEST(GifWriter, SubBlocksOf254) {
    struct Case {
        std::size_t bytes;
        std::vector<std::size_t> blocks;
    };
    // The empty list for 20000 bytes means the sizes are not spelled out; only their number is
    // checked, (20000 + 253) / 254 = 79.
    const Case cases[] = {{1, {1}}, {254, {254}}, {255, {254, 1}}, {508, {254, 254}}, {20000, {}}};
    for (const Case& c : cases) {
        MemorySink sink;
        gif::SubBlockWriter blocks(sink);
        Bytes data(c.bytes);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
        // Pieces of 100 do not line up with 254: the third one puts 54 bytes in the first block
        // and 46 in the next.
        for (std::size_t at = 0; at < data.size(); at += 100)  // fed in uneven pieces
            blocks.append(data.data() + at, std::min<std::size_t>(100, data.size() - at));
        blocks.finish();
        Bytes payload;
        std::vector<std::size_t> sizes;
        // Walks from one length byte to the next. A closing zero from finish() would be counted as
        // a block of size 0 and fail the checks below.
        for (std::size_t at = 0; at < sink.bytes.size(); at += 1 + sink.bytes[at]) {
            sizes.push_back(sink.bytes[at]);
            payload.insert(payload.end(), sink.bytes.begin() + std::ptrdiff_t(at) + 1,
                           sink.bytes.begin() + std::ptrdiff_t(at) + 1 + sink.bytes[at]);
        }
        EXPECT_EQ(payload, data);
        if (!c.blocks.empty()) {
            EXPECT_EQ(sizes, c.blocks);
        }
        EXPECT_EQ(sizes.size(), (c.bytes + 253) / 254);
    }
}

TEST(GifWriter, CodeBits) {
    const std::pair<std::uint32_t, int> cases[] = {{5, 3}, {7, 3}, {8, 4}, {257, 9}, {511, 9}, {512, 10}, {4095, 12}};
    for (auto [v, bits] : cases) EXPECT_EQ(gif::CodeBits(v), bits) << v;
}

TEST(GifWriter, RoundTripsExactlyThroughQt) {
    // 4 greys: black, maroon..teal, grey..aqua, white become 0, 64, 128, 255.
    const std::map<std::uint32_t, std::uint32_t> greyOf = {
        {0x000000, 0x000000}, {0x800000, 0x404040}, {0x808080, 0x808080}, {0xFFFFFF, 0xFFFFFF},
        {0xFF0000, 0x808080}, {0x0000FF, 0x808080}, {0x00FF00, 0x808080}};
    std::vector<std::pair<int, int>> sizes = {{101, 50}, {333, 257}};
    for (int w = 2; w <= 17; ++w)
        for (int h = 1; h <= 17; ++h) sizes.emplace_back(w, h);
    for (auto [w, h] : sizes) {
        Picture colour = velmoran::test::asymmetricPicture(w, h, cubeColours());
        ASSERT_EQ(velmoran::test::comparePixels(velmoran::test::decode(gifBytes(colour, 8), "GIF"), colour), "")
            << w << "x" << h;
        Picture grey = velmoran::test::asymmetricPicture(w, h, {0x000000, 0x800000, 0x808080, 0xFFFFFF});
        Picture expected = grey;
        // at() throws for a colour missing from the map, so a picture colour without a known grey
        // cannot slip by.
        for (auto& px : expected.pixels) px = greyOf.at(px);
        ASSERT_EQ(velmoran::test::comparePixels(velmoran::test::decode(gifBytes(grey, 2), "GIF"), expected), "")
            << w << "x" << h;
    }
}

TEST(GifWriter, FourGreysFromTheSixteenColours) {
    const std::uint32_t vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
                                   0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    Picture p(16, 1);
    for (int x = 0; x < 16; ++x) p.at(x, 0) = vga[x];
    QImage image = velmoran::test::decode(gifBytes(p, 2), "GIF");
    ASSERT_FALSE(image.isNull());
    // The greys follow groups of palette entries, not brightness: 1 to 6 all become 64 and 7 to 14
    // all become 128, so pure blue and yellow come out alike.
    const int grey[16] = {0, 64, 64, 64, 64, 64, 64, 128, 128, 128, 128, 128, 128, 128, 128, 255};
    for (int x = 0; x < 16; ++x) EXPECT_EQ(qRed(image.pixel(x, 0)), grey[x]) << x;
}

TEST(GifWriter, ProgressEvery400PixelsHalvesToEven) {
    // 16000 pixels: pixel 400 is 2.5 % (reported as 2), pixel 1200 is 7.5 % (8).
    std::vector<int> seen;
    gifBytes(noise(160, 100, cubeColours()), 8, [&](int p) { seen.push_back(p); });
    // 16000 / 400 gives 40 steps; the one at the last pixel is replaced by the final report of
    // 100, so 100 is not sent twice.
    ASSERT_EQ(seen.size(), 16000u / 400 - 1 + 1);
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[1], 5);
    EXPECT_EQ(seen[2], 8);
    EXPECT_EQ(seen.back(), 100);
}

TEST(GifWriter, SavesDoNotDependOnEachOther) {
    Picture a = noise(64, 64, cubeColours()), b(30, 20, 0x336699);
    Bytes first = gifBytes(a, 8);
    // Saves of another picture at both depths come in between, so any table or palette state
    // carried over would change the repeated file.
    gifBytes(b, 8);
    gifBytes(b, 2);
    EXPECT_EQ(gifBytes(a, 8), first);
}
