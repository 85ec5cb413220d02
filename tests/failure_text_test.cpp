// The reasons the windows give for a failed write: in Chinese, whatever the
// system or the writer said.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <vector>

#include "codecs/sink.h"
#include "convert/picture_writer.h"
#include "imaging/failure_text.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using codecs::Result;
using codecs::Status;

namespace {

bool hasEnglish(const QString& text) { return test::hasLatinWords(text, {"BMP", "ICO", "GIF", "JPG", "JPEG"}); }

TEST(FailureText, EveryReasonIsChinese) {
    std::vector<Result> results = {
        Result::failure(Status::InvalidArgument, "JPEG quality must be 20 to 100, not 7"),
        Result::failure(Status::TooSmall, "too small"),
        Result::failure(Status::TooLarge, "too large"),
        Result::failure(Status::WrongSize, "not 32 x 32"),
        Result::failure(Status::OutOfMemory, "not enough memory"),
        Result::failure(Status::IoError, "cannot write the JPEG data"),
        Result::failure(Status::Unavailable, "AVIF support is not installed: no such file"),
    };
    for (int err : {EACCES, ENOENT, ENOSPC, EROFS, EISDIR, ENAMETOOLONG, EDQUOT, EIO, EFBIG, ELOOP, 12345})
        results.push_back(Result::ioFailure("cannot write 'x': whatever", err));
    for (const Result& r : results) {
        const QString text = writeFailureText(r);
        EXPECT_FALSE(text.isEmpty()) << r.message;
        EXPECT_FALSE(hasEnglish(text)) << text.toStdString();
    }
    EXPECT_EQ(writeFailureText(Result::ioFailure("", ENOSPC)), QStringLiteral("磁盘空间不足"));
}

TEST(FailureText, ConversionWindowSaysWhyInChinese) {
    // A real failed write for each writer: the folder does not exist.
    QTemporaryDir dir;
    const QString target = dir.filePath("gone/out");
    const std::uint32_t pixels[32 * 32] = {};
    const codecs::Raster raster{pixels, 32, 32, 32};
    for (convert::Format f : {convert::Format::Bmp, convert::Format::Ico, convert::Format::Gif, convert::Format::Jpg}) {
        convert::SaveRequest request;
        request.call = {f, f == convert::Format::Gif ? 8 : 24, f == convert::Format::Jpg ? 85 : 0};
        const Result r = convert::writePicture(raster, request, target, {});
        ASSERT_EQ(r.status, Status::IoError) << r.message;
        const QString text = convert::failureText(r, request, QStringLiteral("新图片"), QSize(32, 32));
        EXPECT_TRUE(text.contains(systemErrorText(ENOENT))) << text.toStdString();
        EXPECT_FALSE(hasEnglish(text)) << text.toStdString();
    }
    EXPECT_FALSE(QDir(dir.path()).exists("gone"));
}

}  // namespace
