// Refusals and file failures, the same for every writer: nothing is created
// when a picture is refused, and an existing target survives any failure.

#include <gtest/gtest.h>

#include <functional>

#include "codecs/bmp_writer.h"
#include "codecs/gif_writer.h"
#include "codecs/ico_writer.h"
#include "tests/support/writer_fixtures.h"

namespace fs = std::filesystem;
using namespace velmoran::codecs;
using velmoran::test::Picture;

namespace {

// Binds one format and its options to both ways of saving, so the same loop can run every format
// through the sink and the path overload. The name serves as trace text and, in the last test,
// decides which picture the format gets.
struct Writer {
    const char* name;
    std::function<Result(const Raster&, Sink&)> toSink;
    std::function<Result(const Raster&, const std::string&)> toPath;
};

// The options type picks the format at compile time: any type other than BmpOptions and GifOptions
// goes to SaveAsIco. Both lambdas capture by value, so a Writer stays usable after the options
// argument is gone.
template <class Options>
Writer writer(const char* name, Options options) {
    return {name,
            [=](const Raster& r, Sink& s) {
                // The branches not taken are discarded when the template is instantiated. With a
                // plain if, each call would have to compile for every options type.
                if constexpr (std::is_same_v<Options, BmpOptions>) return SaveAsBmp(r, options, s);
                else if constexpr (std::is_same_v<Options, GifOptions>) return SaveAsGif(r, options, s);
                else return SaveAsIco(r, options, s);
            },
            [=](const Raster& r, const std::string& path) {
                if constexpr (std::is_same_v<Options, BmpOptions>) return SaveAsBmp(r, options, path);
                else if constexpr (std::is_same_v<Options, GifOptions>) return SaveAsGif(r, options, path);
                else return SaveAsIco(r, options, path);
            }};
}

// A raster that claims a size without owning that many pixels: the size
// checks refuse it before a pixel is read.
Raster hugeRaster(int w, int h) {
    // Static because the returned raster keeps pointing at it. Give such a raster only to calls
    // that must refuse it, since reading past the first pixel leaves the object.
    static const std::uint32_t pixel = 0;
    return {&pixel, w, h, 0};
}

}  // namespace

TEST(WriterFiles, RefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        Writer writer;
        Raster raster;
        Status status;
    };
    // The pictures miss a limit narrowly: 33 x 32 and 32 x 31 are each one pixel off 32 x 32. The
    // icon has a good size, so in its rows only the depth can be refused.
    Picture tiny(1, 5), flat(4, 0), icon(32, 32), wide(33, 32), low(32, 31);
    // The huge sizes follow from the file formats. 40000 x 40000 pixels at 3 bytes are
    // 4,800,000,000 bytes, above the 4,294,967,296 that 32 bits can count, and 65536 is one more
    // than 16 bits hold.
    const Case cases[] = {
        {"bmp 1 wide", writer("bmp", BmpOptions{24}), tiny.raster(), Status::TooSmall},
        {"bmp 0 high", writer("bmp", BmpOptions{8}), flat.raster(), Status::TooSmall},
        {"bmp depth 16", writer("bmp", BmpOptions{16}), icon.raster(), Status::InvalidArgument},
        {"bmp over 4 GiB", writer("bmp", BmpOptions{24}), hugeRaster(40000, 40000), Status::TooLarge},
        {"gif 1 wide", writer("gif", GifOptions{8}), tiny.raster(), Status::TooSmall},
        {"gif depth 4", writer("gif", GifOptions{4}), icon.raster(), Status::InvalidArgument},
        {"gif 65536 wide", writer("gif", GifOptions{8}), hugeRaster(65536, 1), Status::TooLarge},
        {"gif 65536 high", writer("gif", GifOptions{2}), hugeRaster(2, 65536), Status::TooLarge},
        {"ico 1 wide", writer("ico", IcoOptions{24, true}), tiny.raster(), Status::TooSmall},
        {"ico 33 x 32", writer("ico", IcoOptions{24, true}), wide.raster(), Status::WrongSize},
        {"ico 32 x 31", writer("ico", IcoOptions{8, false}), low.raster(), Status::WrongSize},
        {"ico depth 2", writer("ico", IcoOptions{2, true}), icon.raster(), Status::InvalidArgument},
    };
    fs::path dir = velmoran::test::freshDir("refusals");
    fs::path existing = dir / "kept.bin";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // loop starts.
    std::ofstream(existing) << "old";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySink sink;
        Result r = c.writer.toSink(c.raster, sink);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(sink.bytes.empty());
        EXPECT_EQ(c.writer.toPath(c.raster, (dir / "new.bin").string()).status, c.status);
        EXPECT_EQ(c.writer.toPath(c.raster, existing.string()).status, c.status);
        // Only kept.bin may be there: a count of 2 would mean that new.bin or a temporary file was
        // left. Checking inside the loop ties a leftover to the traced case.
        EXPECT_EQ(velmoran::test::fileCount(dir), 1u);
        EXPECT_EQ(velmoran::test::readFile(existing), "old");
    }
}

TEST(WriterFiles, LargestSizesAreAccepted) {
    // The old 16-bit limits are gone: a GIF may be 65535 high, a BMP wider than 10920.
    Picture tall(2, 65535, 0xFFFFFF), wide(12000, 1, 0xFF0000);
    MemorySink gif, bmp;
    EXPECT_TRUE(SaveAsGif(tall.raster(), GifOptions{8}, gif));
    EXPECT_TRUE(SaveAsBmp(wide.raster(), BmpOptions{24}, bmp));
    // A row of 12000 pixels takes 36000 bytes, already a multiple of 4, so no padding is added to
    // the 54 header bytes.
    EXPECT_EQ(bmp.bytes.size(), 54u + 36000u);
    QImage image = velmoran::test::decode(gif.bytes, "GIF");
    EXPECT_EQ(image.height(), 65535);
    // Row 65534 is the last one, so this fails if the rows end early. The mask drops the alpha
    // byte.
    EXPECT_EQ(image.pixel(1, 65534) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(WriterFiles, FailuresLeaveNoFileAndKeepTheTarget) {
    Picture icon = velmoran::test::asymmetricPicture(32, 32, {0xFFFFFF, 0x00FF00});
    Picture big(400, 400, 0x123456);
    const Writer writers[] = {writer("bmp", BmpOptions{24}), writer("gif", GifOptions{8}),
                              writer("ico", IcoOptions{24, true})};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // The icon writer takes 32 x 32 here, and the others get a larger picture.
        const Picture& p = std::string(w.name) == "ico" ? icon : big;
        fs::path dir = velmoran::test::freshDir(std::string("fail_") + w.name);

        // A folder that does not exist, and a "folder" that is a file.
        Result r = w.toPath(p.raster(), (dir / "missing" / "x.out").string());
        EXPECT_EQ(r.status, Status::IoError);
        EXPECT_NE(r.message.find("missing"), std::string::npos) << r.message;
        std::ofstream(dir / "plain") << "x";
        EXPECT_EQ(w.toPath(p.raster(), (dir / "plain" / "x.out").string()).status, Status::IoError);

        // The target is a folder: the rename fails and the temporary file goes.
        fs::create_directory(dir / "taken");
        EXPECT_EQ(w.toPath(p.raster(), (dir / "taken").string()).status, Status::IoError);
        // The two entries are "plain" and "taken"; the folder counts as well. With kept.out the
        // later counts become 3.
        EXPECT_EQ(velmoran::test::fileCount(dir), 2u);

        // The disk fills half-way through: the old file stays, no temporary is left.
        fs::path target = dir / "kept.out";
        std::ofstream(target) << "old";
        EXPECT_TRUE(velmoran::test::failsHalfWay(100, [&] { return w.toPath(p.raster(), target.string()); }));
        EXPECT_EQ(velmoran::test::readFile(target), "old");
        EXPECT_EQ(velmoran::test::fileCount(dir), 3u);

        // A good write replaces the target.
        ASSERT_TRUE(w.toPath(p.raster(), target.string()));
        MemorySink expected;
        ASSERT_TRUE(w.toSink(p.raster(), expected));
        // The path overload must write exactly the bytes the sink overload gives.
        EXPECT_EQ(velmoran::test::readFile(target),
                  std::string(expected.bytes.begin(), expected.bytes.end()));
        EXPECT_EQ(velmoran::test::fileCount(dir), 3u);
    }
}
