// HEIF, AVIF and JPEG XL are read and written by modules opened on first
// use: a module missing or broken gives a clear error naming the format,
// never a crash; put back, the formats work again; and the program itself
// tells these files apart before any module is asked.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "app/preview_decoder.h"
#include "codecs/sink.h"
#include "encoders/encode.h"
#include "imaging/format_adaptors.h"
#include "imaging/picture_loader.h"
#include "modules/module_loader.h"
#include "tests/support/format_fixtures.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class FormatModulesTest : public ::testing::Test {
protected:
    void TearDown() override { modules::setDirectoryForTests({}); }

    QString file(const QString& name, const QByteArray& bytes) {
        EXPECT_FALSE(bytes.isEmpty()) << name.toStdString() << ": the fixture was not made";
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    }

    // A file of each format read by a module, with the format's name.
    struct Sample {
        QString path;
        std::string format;
    };
    std::vector<Sample> samples() {
        const QImage marked = test::markedPicture(40, 30);
        return {{file("a.avif", test::avifBytes(marked)), "AVIF"},
                {file("a.heic", test::heicBytes(marked)), "HEIF"},
                {file("a.jxl", test::jxlBytes(marked)), "JPEG XL"}};
    }

    QTemporaryDir dir;
};

codecs::Result encodeTo(encoders::Format format, std::string& bytes) {
    const QImage picture = test::markedPicture(40, 30).convertToFormat(QImage::Format_RGB32);
    const encoders::Pixels pixels{picture.constBits(), picture.width(), picture.height(),
                                  std::ptrdiff_t(picture.bytesPerLine()), false, true};
    codecs::MemorySink sink;
    const codecs::Result r = encoders::encode(format, pixels, encoders::EncodeOptions{}, sink);
    bytes.assign(sink.bytes.begin(), sink.bytes.end());
    return r;
}

TEST_F(FormatModulesTest, MissingModulesGiveClearErrorsAndComeBack) {
    const std::vector<Sample> files = samples();
    QTemporaryDir empty;
    modules::setDirectoryForTests(empty.path().toStdString());
    for (const Sample& s : files) {
        const std::string missing = s.format + " support is not installed: ";
        for (const LoadedPicture& p : {LoadPicture(s.path), PictureLoader().readSize(s.path)}) {
            EXPECT_EQ(p.error, LoadError::NotInstalled) << s.format;
            EXPECT_TRUE(startsWith(p.reason, missing)) << p.reason;
            EXPECT_NE(p.reason.find("velmoran-"), std::string::npos) << p.reason;  // names the module's file
            EXPECT_TRUE(p.why.contains(QString::fromStdString(s.format))) << p.why.toStdString();
        }
    }
    for (const auto& [format, title] : {std::pair{encoders::Format::Avif, "AVIF"}, {encoders::Format::Jxl, "JPEG XL"}}) {
        std::string bytes;
        const codecs::Result r = encodeTo(format, bytes);
        EXPECT_EQ(r.status, codecs::Status::Unavailable) << title;
        EXPECT_TRUE(startsWith(r.message, std::string(title) + " support is not installed: ")) << r.message;
        EXPECT_TRUE(bytes.empty());
    }
    std::string webp;  // WebP is the program's own: unaffected
    EXPECT_TRUE(encodeTo(encoders::Format::Webp, webp).ok());

    // Back in their place, the same files open and the encoders write again.
    modules::setDirectoryForTests({});
    for (const Sample& s : files) {
        const LoadedPicture p = LoadPicture(s.path);
        EXPECT_TRUE(p.ok()) << s.format << ": " << p.reason;
        EXPECT_EQ(p.image.size(), QSize(40, 30)) << s.format;
    }
    for (const encoders::Format format : {encoders::Format::Avif, encoders::Format::Jxl}) {
        std::string bytes;
        ASSERT_TRUE(encodeTo(format, bytes).ok()) << encoders::formatName(format);
        const QImage back = decodePreview(format, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(back.size(), QSize(40, 30)) << encoders::formatName(format);
    }
}

// Not a shared object, and a shared object without the entry point asked
// for: both are errors naming the file, and nothing is called.
TEST_F(FormatModulesTest, BrokenModulesGiveClearErrors) {
    const QString real = QString::fromStdString(modules::directory()) + "/velmoran-heif.so";
    ASSERT_TRUE(QFile::exists(real)) << "the modules are not where the program looks for them";
    QTemporaryDir broken;
    ASSERT_TRUE(test::writeBytes(broken.filePath("velmoran-jxl.so"), "not a shared object"));
    ASSERT_TRUE(QFile::copy(real, broken.filePath("velmoran-avif.so")));  // reads HEIF, has no encoder
    modules::setDirectoryForTests(broken.path().toStdString());

    std::string bytes;
    const codecs::Result jxl = encodeTo(encoders::Format::Jxl, bytes);
    EXPECT_EQ(jxl.status, codecs::Status::Unavailable);
    EXPECT_NE(jxl.message.find("velmoran-jxl.so"), std::string::npos) << jxl.message;
    const codecs::Result avif = encodeTo(encoders::Format::Avif, bytes);
    EXPECT_EQ(avif.status, codecs::Status::Unavailable);
    EXPECT_NE(avif.message.find("velmoran_encoder_module"), std::string::npos) << avif.message;
    const LoadedPicture p = LoadPicture(file("a.jxl", test::jxlBytes(test::markedPicture(8, 8))));
    EXPECT_EQ(p.error, LoadError::NotInstalled);
}

// The program recognises the modules' formats by their first bytes itself,
// so that a file is known for what it is even without its module.
TEST(FormatSignatures, TellFormatsApartWithoutTheirModules) {
    // A file-type box: size, "ftyp", major brand, minor version, compatible brands.
    const auto ftyp = [](const char* major, std::vector<const char*> compatible, int cut = 0) {
        QByteArray box = QByteArray("ftyp") + major + QByteArray(4, '\0');
        for (const char* brand : compatible) box += brand;
        const int size = int(box.size()) + 4;
        QByteArray out;
        for (int shift : {24, 16, 8, 0}) out += char((size >> shift) & 0xFF);
        out += box + QByteArray(16, '\0');  // the next box
        return out.left(out.size() - 16 - cut);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* format;  // null: none of them
    };
    const Case cases[] = {
        {"major brand avif", ftyp("avif", {"mif1", "miaf"}), "AVIF"},
        {"avif among the compatible brands", ftyp("mif1", {"miaf", "avif"}), "AVIF"},
        {"an AVIF sequence", ftyp("avis", {"msf1"}), "AVIF"},
        {"file-type box cut off: not AVIF, but HEIF by its major brand", ftyp("mif1", {"miaf", "avif"}, 3), "HEIF"},
        {"HEIC", ftyp("heic", {"mif1", "heic"}), "HEIF"},
        {"an ISO brand of video", ftyp("isom", {"mp41"}), nullptr},
        {"JPEG XL codestream", QByteArray("\xFF\x0A\x00\x01", 4), "JPEG XL"},
        {"JPEG XL container", QByteArray("\0\0\0\x0CJXL \r\n\x87\n\0\0\0\x14", 16), "JPEG XL"},
        {"one byte of a codestream", QByteArray("\xFF", 1), nullptr},
        {"JPEG", QByteArray("\xFF\xD8\xFF\xE0", 4), nullptr},
    };
    for (const Case& c : cases) {
        const FormatAdaptor* a = adaptorFor(c.bytes);
        if (!c.format) {
            EXPECT_EQ(a, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_STREQ(a->name, c.format) << c.what;
    }
}

}  // namespace
