#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/commands.h"
#include "cli/convert_command.h"
#include "tests/support/writer_fixtures.h"

namespace fs = std::filesystem;
using velmoran::cli::Args;
using velmoran::cli::runConvert;
using velmoran::test::freshDir;

namespace {

struct Outcome {
    int status;
    std::string err;
};

Outcome convert(const Args& args) {
    testing::internal::CaptureStderr();
    int status = runConvert(args);
    return {status, testing::internal::GetCapturedStderr()};
}


// Colours every writer holds exactly (cube and 16-colour entries), placed
// asymmetrically.
QImage fixture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    const QRgb colours[] = {0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF, 0xFF000000, 0xFFFFFF00};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, colours[(x * 7 + y * 3 + x * y) % 6]);
    image.setPixel(0, 0, 0xFFFF0000);
    return image;
}

std::string str(const fs::path& p) { return p.string(); }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(CliConvert, WritesEveryFormat) {
    fs::path dir = freshDir("ok");
    const QImage photo = fixture(41, 30), icon = fixture(32, 32);
    ASSERT_TRUE(photo.save(QString::fromStdString(str(dir / "in.png"))));
    ASSERT_TRUE(icon.save(QString::fromStdString(str(dir / "icon.png"))));
    struct Case {
        const char* in;
        const char* out;
        Args options;
        bool exact;  // pixels survive unchanged (odd width: last column dropped)
    };
    const Case cases[] = {
        {"in.png", "a.bmp", {"--format", "bmp"}, true},
        {"in.png", "b.bmp", {"--format", "bmp", "--depth", "8"}, true},
        {"in.png", "c.bmp", {"--format", "bmp", "--depth", "4"}, true},
        {"in.png", "d.gif", {"--format", "gif"}, true},
        {"in.png", "e.gif", {"--format", "gif", "--depth", "2"}, false},
        {"in.png", "f.jpg", {"--format", "jpg"}, false},
        {"in.png", "g.jpg", {"--format", "jpg", "--depth", "8", "--quality", "20"}, false},
        {"in.png", "h.gif", {}, true},  // format from the name
        {"d.gif", "i.bmp", {"--format", "bmp"}, true},  // a GIF read back
        {"a.bmp", "j.JPEG", {}, false},
        {"icon.png", "k.ico", {"--format", "ico"}, false},
        {"icon.png", "l.ico", {"--format", "ico", "--depth", "4", "--opaque"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Args args = {str(dir / c.in), str(dir / c.out)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome run = convert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        QImage written(QString::fromStdString(str(dir / c.out)));
        ASSERT_FALSE(written.isNull());
        const QImage& source = std::string(c.in) == "icon.png" ? icon : photo;
        EXPECT_EQ(written.size(), QSize(source.width() & ~1, source.height()));
        if (!c.exact) continue;
        for (int y = 0; y < written.height(); ++y)
            for (int x = 0; x < written.width(); ++x)
                ASSERT_EQ(written.pixel(x, y), source.pixel(x, y)) << x << "," << y;
    }
}

TEST(CliConvert, TransparentPixelsBecomeWhite) {
    fs::path dir = freshDir("alpha");
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(1, 1, 0xFF0000FF);
    ASSERT_TRUE(image.save(QString::fromStdString(str(dir / "in.png"))));
    ASSERT_EQ(convert({str(dir / "in.png"), str(dir / "out.bmp")}).status, 0);
    QImage out(QString::fromStdString(str(dir / "out.bmp")));
    EXPECT_EQ(out.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(out.pixel(1, 1), 0xFF0000FFu);
}

TEST(CliConvert, FailuresNameTheFileAndWriteNothing) {
    fs::path dir = freshDir("fail");
    ASSERT_TRUE(fixture(40, 30).save(QString::fromStdString(str(dir / "in.png"))));
    std::ofstream(dir / "junk.png") << "not a picture at all";
    std::ofstream(dir / "kept.jpg") << "old";
    const std::string in = str(dir / "in.png"), out = str(dir / "out.bmp"), kept = str(dir / "kept.jpg");
    struct Case {
        const char* what;
        Args args;
        int status;
        std::string named;  // what the message must mention
    };
    const Case cases[] = {
        {"missing input", {str(dir / "none.png"), out, "--format", "bmp"}, 1, "none.png"},
        {"not a picture", {str(dir / "junk.png"), out}, 1, "junk.png"},
        {"unknown format", {in, str(dir / "x.tga")}, 2, "format"},
        {"bmp depth", {in, out, "--depth", "16"}, 2, "--depth 16"},
        {"gif depth", {in, str(dir / "x.gif"), "--depth", "4"}, 2, "--depth 4"},
        {"quality text", {in, kept, "--quality", "high"}, 2, "high"},
        {"quality low", {in, kept, "--quality", "19"}, 1, "kept.jpg"},
        {"quality high", {in, kept, "--quality", "101"}, 1, "kept.jpg"},
        {"quality for bmp", {in, out, "--quality", "50"}, 2, "--quality"},
        {"opaque for gif", {in, str(dir / "x.gif"), "--opaque"}, 2, "--opaque"},
        {"one file", {in, "--format", "bmp"}, 2, "IN and OUT"},
        {"unknown option", {in, out, "--fast"}, 2, "--fast"},
        {"icon not 32 x 32", {in, str(dir / "x.ico")}, 1, "x.ico"},
        {"missing folder", {in, str(dir / "no" / "x.bmp")}, 1, "x.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome run = convert(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(readFile(kept), "old");
        // Only the three files made above are in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    }
}

TEST(CliConvert, ListedInHelp) {
    const std::string help = velmoran::cli::usageText();
    EXPECT_NE(help.find("convert IN OUT --format bmp|ico|gif|jpg"), std::string::npos);
    EXPECT_NE(help.find("--opaque"), std::string::npos);
}
