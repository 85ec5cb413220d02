// Opening pictures: every format the main window reads, upright photos,
// shrink-on-load, and a clear failure for every kind of bad file.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include "imaging/picture_loader.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::test::near;

namespace {

class PictureLoaderTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    }
    QByteArray saved(const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes;
    }
    QTemporaryDir dir;
};

QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

void putLe32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// True when `text`, after the file's name, holds an English word.
bool hasEnglish(const QString& text, const QString& path) {
    QString rest = text;
    rest.remove(QDir::toNativeSeparators(path));
    return test::hasLatinWords(rest, {"BMP", "JPEG", "GIF", "ICO", "CUR", "WMF", "EMF", "PNG", "TIFF", "WebP", "HEIC",
                                      "AVIF", "XL", "x"});
}

TEST_F(PictureLoaderTest, EveryFormatOpensAtItsOwnSizeWithoutFlips) {
    const QImage marked = test::markedPicture(64, 48);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray cur = saved(marked.scaled(32, 32), "ICO");
    cur[2] = 2;  // the type field: 1 icon, 2 cursor
    const std::vector<Case> cases = {
        {"a.bmp", saved(marked, "BMP")},
        {"a.jpg", test::jpegBytes(marked)},
        {"a.ico", saved(marked.scaled(32, 32), "ICO")},
        {"a.cur", cur},
        // Content decides, not the name.
        {"named-wrong.gif", saved(marked, "BMP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPicture p = LoadPicture(file(c.name, c.bytes));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, p.image.size());
        EXPECT_EQ(p.image.format(), QImage::Format_RGB32);
        const int w = p.size.width(), h = p.size.height();
        EXPECT_TRUE(near(at(p.image, 1, 1), Qt::green));
        EXPECT_TRUE(near(at(p.image, 2, h - 2), Qt::red));
        EXPECT_TRUE(near(at(p.image, w - 2, h - 2), Qt::blue));
    }
    EXPECT_EQ(LoadPicture(dir.filePath("a.bmp")).size, QSize(64, 48));
}

TEST_F(PictureLoaderTest, GifOpensWithItsFirstFrame) {
    LoadedPicture p = LoadPicture(file("a.gif", test::twoFrameGif(10, 6)));
    ASSERT_TRUE(p.ok()) << p.reason;
    EXPECT_EQ(p.size, QSize(10, 6));
    EXPECT_EQ(at(p.image, 1, 1), QColor(Qt::red));
    EXPECT_EQ(at(p.image, 8, 4), QColor(Qt::blue));
}

TEST_F(PictureLoaderTest, MetafilesOpenAtTheirSizeAt96Dpi) {
    for (auto [name, bytes] : {std::pair{"a.wmf", test::tinyWmf()}, std::pair{"a.emf", test::tinyEmf()}}) {
        SCOPED_TRACE(name);
        LoadedPicture p = LoadPicture(file(name, bytes));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, QSize(100, 50));
        EXPECT_TRUE(near(at(p.image, 20, 25), Qt::red));
        EXPECT_TRUE(near(at(p.image, 80, 25), Qt::white));
    }
}

// A description (a caption in the header) said to lie past the header or the
// data is not read: the picture opens as without one.
TEST_F(PictureLoaderTest, MetafileCaptionOutsideItsHeaderIsNotRead) {
    for (auto [characters, offset] : {std::pair{0u, 240u}, std::pair{0u, 88u}, std::pair{40u, 100u}}) {
        SCOPED_TRACE(testing::Message() << characters << " characters at " << offset);
        QByteArray emf = test::tinyEmf();
        putLe32(emf, 60, characters);
        putLe32(emf, 64, offset);
        LoadedPicture p = LoadPicture(file("caption.emf", emf));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, QSize(100, 50));
        EXPECT_TRUE(near(at(p.image, 20, 25), Qt::red));
    }
}

TEST_F(PictureLoaderTest, PhotosStandUprightByTheirExifOrientation) {
    // Stored 64 x 32: top-left green, top-right blue, bottom-left red, bottom-right blue.
    const QImage stored = test::markedPicture(64, 32);
    struct Case {
        int orientation;
        QSize size;
        Qt::GlobalColor topLeft, topRight, bottomLeft, bottomRight;
    };
    const std::vector<Case> cases = {
        {1, {64, 32}, Qt::green, Qt::blue, Qt::red, Qt::blue},
        {2, {64, 32}, Qt::blue, Qt::green, Qt::blue, Qt::red},
        {3, {64, 32}, Qt::blue, Qt::red, Qt::blue, Qt::green},
        {6, {32, 64}, Qt::red, Qt::green, Qt::blue, Qt::blue},
        {8, {32, 64}, Qt::blue, Qt::blue, Qt::green, Qt::red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        LoadedPicture p = LoadPicture(file("exif.jpg", test::jpegBytes(stored, 95, c.orientation)));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, c.size);
        ASSERT_EQ(p.image.size(), c.size);
        const int w = c.size.width() - 3, h = c.size.height() - 3;
        EXPECT_TRUE(near(at(p.image, 2, 2), c.topLeft));
        EXPECT_TRUE(near(at(p.image, w, 2), c.topRight));
        EXPECT_TRUE(near(at(p.image, 2, h), c.bottomLeft));
        EXPECT_TRUE(near(at(p.image, w, h), c.bottomRight));
    }
}

TEST_F(PictureLoaderTest, LargeJpegIsShrunkOnLoadButReportsItsOwnSize) {
    const QString path = file("big.jpg", test::jpegBytes(test::markedPicture(800, 400), 90, 6));
    PictureLoader loader;
    for (int pass = 0; pass < 2; ++pass) {
        LoadedPicture p = loader.load(path, [](QSize own) { return own / 5; });
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, QSize(400, 800));
        EXPECT_EQ(p.image.size(), QSize(100, 200));  // a quarter: the smallest that covers a fifth
        EXPECT_TRUE(near(at(p.image, 2, 2), Qt::red));
    }
    LoadedPicture full = loader.load(path, [](QSize own) { return own; });
    EXPECT_EQ(full.image.size(), QSize(400, 800));

    // Stray bytes before a marker, as some cameras write them, only warn:
    // such a photo is still shrunk on load.
    QByteArray stray = test::jpegBytes(test::markedPicture(800, 400), 90, 6);
    const qsizetype sos = stray.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    stray.insert(sos, QByteArray("\x12\x34", 2));
    LoadedPicture p = loader.load(file("stray.jpg", stray), [](QSize own) { return own / 5; });
    ASSERT_TRUE(p.ok()) << p.reason;
    EXPECT_EQ(p.size, QSize(400, 800));
    EXPECT_EQ(p.image.size(), QSize(100, 200));
    EXPECT_TRUE(near(at(p.image, 2, 2), Qt::red));
}

TEST_F(PictureLoaderTest, HundredMegapixelPhotoOpens) {
    // 10000 x 10000 grey, made with TurboJPEG directly; shown at a tenth.
    QByteArray bytes;
    {
        std::vector<unsigned char> grey(10000 * 10000, 0x80);
        tjhandle h = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(h, grey.data(), 10000, 10000, 10000, TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 50, 0), 0);
        bytes = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
        tjFree(jpeg);
        tjDestroy(h);
    }
    LoadedPicture p = LoadPicture(file("huge.jpg", bytes), [](QSize own) { return own / 10; });
    ASSERT_TRUE(p.ok()) << p.reason;
    EXPECT_EQ(p.size, QSize(10000, 10000));
    EXPECT_EQ(p.image.size(), QSize(1250, 1250));
}

TEST_F(PictureLoaderTest, QtReadersAreAllowedHundredMegapixels) {
    // Qt's readers refuse pictures above 256 MB by default, a 64-megapixel
    // picture at 4 bytes a pixel.
    ASSERT_TRUE(LoadPicture(file("a.bmp", saved(test::markedPicture(8, 8), "BMP"))).ok());
    EXPECT_GE(QImageReader::allocationLimit(), 100 * 4);
}

TEST_F(PictureLoaderTest, BadFilesGiveAClearMessageNamingTheFile) {
    const QByteArray jpeg = test::jpegBytes(test::markedPicture(200, 100));
    const QByteArray bmp = saved(test::markedPicture(64, 48), "BMP");
    QByteArray hugeJpeg = jpeg;
    const qsizetype sof = hugeJpeg.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    hugeJpeg[sof + 5] = char(0x4E);  // height 0x4E20 = 20000
    hugeJpeg[sof + 6] = char(0x20);
    hugeJpeg[sof + 7] = char(0x4E);  // width 20000
    hugeJpeg[sof + 8] = char(0x20);
    QByteArray emf = test::tinyEmf();
    QByteArray badHuffman = jpeg;
    const qsizetype dht = badHuffman.indexOf("\xFF\xC4");
    ASSERT_GT(dht, 0);
    for (int i = 0; i < 16; ++i) badHuffman[dht + 5 + i] = char(0xFF);  // code counts far beyond 256
    QByteArray wideJpeg = jpeg;
    wideJpeg[sof + 7] = char(0xFF);  // width 65535: beyond what libjpeg reads
    wideJpeg[sof + 8] = char(0xFF);
    QByteArray hugeBmp = bmp, oddBitsBmp = bmp;
    putLe32(hugeBmp, 18, 0x7FFFFFFF);  // 2^31 - 1 square: the pixel byte count overflows
    putLe32(hugeBmp, 22, 0x7FFFFFFF);
    oddBitsBmp[28] = char(0xFF);  // 65535 bits a pixel
    oddBitsBmp[29] = char(0xFF);
    // Declared sizes beyond what opens are too large, not damaged: a BMP
    // just over 2^31 pixels, a GIF whose screen (what Qt's reader draws) is
    // 65535 x 65535 around a small frame.
    QByteArray largeBmp = bmp;
    putLe32(largeBmp, 18, 46341);
    putLe32(largeBmp, 22, 46341);
    QByteArray largeScreen = test::twoFrameGif(40, 30);
    for (int i = 6; i < 10; ++i) largeScreen[i] = char(0xFF);
    const QByteArray png = saved(test::markedPicture(64, 48), "PNG");
    QByteArray badCrcPng = png;
    badCrcPng[png.indexOf("IDAT") + 10] ^= 0x55;

    struct Case {
        const char* name;
        QByteArray bytes;  // not written when null
        LoadError error;
    };
    const std::vector<Case> cases = {
        {"missing.jpg", QByteArray(), LoadError::Missing},
        {"empty.bmp", QByteArray(""), LoadError::NotAPicture},
        {"notes.jpg", QByteArray("这不是图片，只是一些文字。\n"), LoadError::NotAPicture},
        {"cut.jpg", jpeg.left(jpeg.size() * 2 / 3), LoadError::Truncated},
        {"cut.bmp", bmp.left(bmp.size() / 2), LoadError::Truncated},
        {"cut.gif", test::twoFrameGif(40, 30).left(100), LoadError::Truncated},
        {"cut.emf", emf.left(emf.size() - 30), LoadError::Truncated},
        {"cut.wmf", test::tinyWmf().left(60), LoadError::Truncated},
        {"huge.jpg", hugeJpeg, LoadError::TooLarge},
        {"bad-huffman.jpg", badHuffman, LoadError::Damaged},
        {"wide.jpg", wideJpeg, LoadError::Unsupported},
        {"overflowing.bmp", hugeBmp, LoadError::TooLarge},
        {"large.bmp", largeBmp, LoadError::TooLarge},
        {"large-screen.gif", largeScreen, LoadError::TooLarge},
        {"odd-bits.bmp", oddBitsBmp, LoadError::Damaged},
        {"cut.png", png.left(png.size() - 20), LoadError::Truncated},
        {"bad-ihdr.png", test::pngDeclaring(40, 30, 7), LoadError::Damaged},
        {"bad-crc.png", badCrcPng, LoadError::Damaged},
        {"wide.png", test::pngDeclaring(2000000, 1), LoadError::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isNull() ? dir.filePath(c.name) : file(c.name, c.bytes);
        LoadedPicture p = LoadPicture(path);
        EXPECT_EQ(p.error, c.error) << p.reason;
        EXPECT_TRUE(p.image.isNull());
        EXPECT_TRUE(p.message.startsWith(QStringLiteral("无法打开图片“%1”：").arg(path))) << p.message.toStdString();
        EXPECT_FALSE(hasEnglish(p.message, path)) << p.message.toStdString();
        EXPECT_FALSE(p.reason.empty());
    }
    const LoadedPicture large = LoadPicture(dir.filePath("large.bmp"));
    EXPECT_NE(large.reason.find("46341 x 46341"), std::string::npos) << large.reason;
    EXPECT_TRUE(large.why.contains(QStringLiteral("46341 x 46341"))) << large.why.toStdString();
}

QByteArray progressiveJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A BMP of `height` rows coded as runs of 8-bit colour: one run and an
// end-of-row code a row, then the end-of-picture code.
QByteArray rle8Bmp(int width, int height, int rowsCoded, bool endCode) {
    QByteArray b("BM");
    auto le16 = [&b](quint32 v) { b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    auto le32 = [&](quint32 v) { le16(v & 0xFFFF); le16(v >> 16); };
    constexpr quint32 offset = 14 + 40 + 256 * 4;
    le32(0);  // file size, not read
    le32(0);
    le32(offset);
    le32(40);
    le32(quint32(width));
    le32(quint32(height));
    le16(1);
    le16(8);
    le32(1);  // run-length coded, 8 bits
    for (int i = 0; i < 5; ++i) le32(0);
    for (int i = 0; i < 256; ++i) le32(quint32(i * 0x010101));
    for (int y = 0; y < rowsCoded; ++y) b.append(char(width)).append(char(y * 40)).append(2, char(0));
    if (endCode) b.append(char(0)).append(char(1));
    return b;
}

TEST_F(PictureLoaderTest, FilesWhoseDataEndsBeforeThePictureAreTruncated) {
    // Each is cut short and then closed properly (end marker, trailer, end
    // code), or declares a picture far larger than its data: the readers
    // would fill the rest with grey or background and call it whole.
    const QImage picture = test::busyPicture(64, 64);
    const QByteArray jpeg = test::jpegBytes(picture);
    const QByteArray progressive = progressiveJpeg(picture);
    ASSERT_GT(progressive.count("\xFF\xDA"), 3);
    QByteArray promising = jpeg;  // 64 x 64 of data under a 16384 x 16384 header
    const qsizetype sof = promising.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) {
        promising[sof + i] = char(0x40);
        promising[sof + i + 1] = 0;
    }
    const QByteArray gif = test::twoFrameGif(40, 30);
    ASSERT_EQ(uchar(gif[33]), 0x2C);  // the first frame's descriptor, after the table and timing
    QByteArray largeFrame = gif;
    largeFrame[38] = char(0xA0);  // 4000 x 3000 pixels of frame for the data of 40 x 30
    largeFrame[39] = char(0x0F);
    largeFrame[40] = char(0xB8);
    largeFrame[41] = char(0x0B);
    largeFrame[6] = largeFrame[38];
    largeFrame[7] = largeFrame[39];
    largeFrame[8] = largeFrame[40];
    largeFrame[9] = largeFrame[41];
    const QByteArray end("\xFF\xD9", 2);
    const auto lastScan = progressive.lastIndexOf("\xFF\xDA");

    struct Case {
        const char* name;
        QByteArray bytes;
        LoadError error;
    };
    const std::vector<Case> cases = {
        {"whole.jpg", jpeg, LoadError::None},
        {"whole-progressive.jpg", progressive, LoadError::None},
        {"whole-runs.bmp", rle8Bmp(20, 10, 10, true), LoadError::None},
        {"rows-ended.bmp", rle8Bmp(20, 10, 10, false), LoadError::None},
        {"cut-with-end.jpg", jpeg.left(jpeg.size() * 2 / 3) + end, LoadError::Truncated},
        {"cut-progressive-with-end.jpg", progressive.left(progressive.size() * 2 / 3) + end, LoadError::Truncated},
        {"last-scan-missing.jpg", progressive.left(lastScan) + end, LoadError::Truncated},
        {"promising.jpg", promising, LoadError::Truncated},
        {"cut-with-trailer.gif", gif.left(300) + QByteArray("\x00\x3B", 2), LoadError::Truncated},
        {"large-frame.gif", largeFrame, LoadError::Truncated},
        {"cut-runs.bmp", rle8Bmp(20, 10, 6, false), LoadError::Truncated},
        {"promising.png", test::pngDeclaring(16384, 16384), LoadError::Truncated},
    };
    PictureLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name, c.bytes);
        const LoadedPicture p = loader.load(path);
        EXPECT_EQ(p.error, c.error) << p.reason;
        // Shrunk on load as the main window and the batch open them: the same answer.
        EXPECT_EQ(loader.load(path, [](QSize) { return QSize(8, 8); }).error, c.error);
    }
}

// Qt's message handler collects what reaches it; stderr goes to a file.
struct CapturedOutput {
    static inline QStringList messages;
    static void collect(QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; }
    explicit CapturedOutput(const QString& errFile) {
        messages.clear();
        previous = qInstallMessageHandler(collect);
        std::fflush(stderr);
        savedErr = ::dup(2);
        const int fd = ::open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedOutput() {
        std::fflush(stderr);
        ::dup2(savedErr, 2);
        ::close(savedErr);
        qInstallMessageHandler(previous);
    }
    QtMessageHandler previous;
    int savedErr;
};

quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST_F(PictureLoaderTest, LibpngMessagesGoThroughQtsHandlerNotStderr) {
    // Whole chunks with good checksums, but image data that is no zlib
    // stream: only libpng itself finds the fault.
    QByteArray png = test::pngDeclaring(8, 8);
    const qsizetype idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    const QByteArray garbage("\x78\x9c\xff\xff\xff\xff\xff\xff", 8);
    png.replace(idat + 4, garbage.size(), garbage);
    const quint32 crc = pngCrc(png.mid(idat, 4 + garbage.size()));
    for (int i = 0; i < 4; ++i) png[idat + 4 + garbage.size() + i] = char(crc >> (24 - 8 * i));
    const QString path = file("bad-data.png", png);
    const QString errFile = dir.filePath("stderr.txt");
    LoadedPicture p;
    {
        CapturedOutput captured(errFile);
        p = LoadPicture(path);
    }
    EXPECT_EQ(p.error, LoadError::Damaged) << p.reason;
    EXPECT_EQ(test::readBytes(errFile), QByteArray());
    EXPECT_TRUE(CapturedOutput::messages.join('\n').contains("libpng error")) << CapturedOutput::messages.join('\n').toStdString();

    // A whole PNG still opens as before, transparent parts over white.
    QImage withAlpha(5, 4, QImage::Format_ARGB32);
    withAlpha.fill(Qt::transparent);
    withAlpha.setPixelColor(1, 1, QColor(200, 0, 0));
    const LoadedPicture opened = LoadPicture(file("alpha.png", saved(withAlpha, "PNG")));
    ASSERT_TRUE(opened.ok()) << opened.reason;
    EXPECT_EQ(opened.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(opened.image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(opened.image.pixel(1, 1), qRgb(200, 0, 0));
}

TEST_F(PictureLoaderTest, IconOpensItsLargestPicture) {
    // Two single-picture icons joined into one file: 16 x 16 first, then 48 x 48.
    const QByteArray small = saved(test::markedPicture(16, 16), "ICO");
    const QByteArray large = saved(test::markedPicture(48, 48), "ICO");
    auto dataOf = [](const QByteArray& ico) {
        const quint32 offset = uchar(ico[18]) | uchar(ico[19]) << 8 | uchar(ico[20]) << 16 | uchar(ico[21]) << 24;
        return ico.mid(offset);
    };
    QByteArray both = small.left(6);
    both[4] = 2;
    QByteArray first = small.mid(6, 16), second = large.mid(6, 16);
    putLe32(first, 12, 6 + 32);
    putLe32(second, 12, quint32(6 + 32 + dataOf(small).size()));
    both += first + second + dataOf(small) + dataOf(large);
    PictureLoader loader;
    const LoadedPicture p = loader.load(file("two.ico", both));
    ASSERT_TRUE(p.ok()) << p.reason;
    EXPECT_EQ(p.size, QSize(48, 48));
    EXPECT_EQ(p.image.size(), QSize(48, 48));
    EXPECT_EQ(p.entries, 2);
    EXPECT_EQ(loader.readSize(file("two.ico", both)).size, QSize(48, 48));
    EXPECT_EQ(loader.load(file("one.ico", large)).entries, 1);
}

TEST_F(PictureLoaderTest, OnlyRegularFilesAreOpened) {
    // A pipe would block the open until a writer came; a device is no picture.
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString unreadable = file("locked.jpg", test::jpegBytes(test::markedPicture(8, 8)));
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool root = ::geteuid() == 0;  // root reads any file
    struct Case {
        QString path;
        LoadError error;
    };
    std::vector<Case> cases = {
        {fifo, LoadError::NotAFile},
        {QStringLiteral("/dev/zero"), LoadError::NotAFile},
        {dir.path(), LoadError::Unreadable},
    };
    if (!root) cases.push_back({unreadable, LoadError::Unreadable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        PictureLoader loader;
        for (const LoadedPicture& p : {loader.load(c.path), loader.readSize(c.path)}) {
            EXPECT_EQ(p.error, c.error) << p.reason;
            EXPECT_FALSE(hasEnglish(p.message, c.path)) << p.message.toStdString();
        }
    }
}

TEST_F(PictureLoaderTest, SizeComesFromTheHeaderWithoutDecoding) {
    // Each declares a large canvas in a few hundred bytes; a decode would
    // fail (the PNG's data is a few bytes) or draw hundreds of megabytes.
    QByteArray emf = test::tinyEmf();
    putLe32(emf, 32, 423333);  // frame right and bottom, 0.01 mm: 16000 px at 96 dpi
    putLe32(emf, 36, 317500);  // 12000 px
    const QImage stored = test::markedPicture(64, 32);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;
    };
    // Stray bytes before a marker hide the header from TurboJPEG: that
    // picture is decoded to be sized, and its pixels are still not given.
    QByteArray stray = test::jpegBytes(stored);
    stray.insert(stray.indexOf("\xFF\xDA"), QByteArray(5, 0));
    // Headers that do not tell the size the picture opens at: a GIF's logical
    // screen far taller than its frame (Qt's reader tells the frame's and
    // draws the screen), an icon's directory saying 256 rows for 32.
    QByteArray tallScreen = test::twoFrameGif(16, 12);
    tallScreen[8] = 0;  // 4096 high
    tallScreen[9] = char(0x10);
    QByteArray tallIcon = saved(test::markedPicture(32, 32), "ICO");
    tallIcon[7] = 0;  // 256 rows
    const std::vector<Case> cases = {
        {"canvas.png", test::pngDeclaring(12000, 9000), {12000, 9000}},
        {"tall-screen.gif", tallScreen, {16, 4096}},
        {"tall-icon.ico", tallIcon, {32, 32}},
        {"stray-bytes.jpg", stray, {64, 32}},
        {"canvas.emf", emf, {16000, 12000}},
        {"turned.jpg", test::jpegBytes(stored, 90, 6), {32, 64}},
        {"plain.bmp", saved(stored, "BMP"), {64, 32}},
        {"frames.gif", test::twoFrameGif(10, 6), {10, 6}},
        {"plain.wmf", test::tinyWmf(), {100, 50}},
    };
    PictureLoader loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedPicture p = loader.readSize(file(c.name, c.bytes));
        ASSERT_TRUE(p.ok()) << p.reason;
        EXPECT_EQ(p.size, c.size);
        EXPECT_TRUE(p.image.isNull());
    }
    EXPECT_EQ(loader.load(file("tall-screen.gif", tallScreen)).size, QSize(16, 4096));
    EXPECT_EQ(loader.load(file("tall-icon.ico", tallIcon)).size, QSize(32, 32));
    // Such a file does not decode: its size came from the header alone, and
    // its data holds far fewer bytes than the pixels it declares.
    EXPECT_EQ(loader.load(file("small.png", test::pngDeclaring(300, 200))).error, LoadError::Truncated);
    // What the structure shows is still told.
    const QByteArray jpeg = test::jpegBytes(stored);
    EXPECT_EQ(loader.readSize(file("cut.jpg", jpeg.left(jpeg.size() - 40))).error, LoadError::Truncated);
    EXPECT_EQ(loader.readSize(file("cut.gif", test::twoFrameGif(40, 30).left(100))).error, LoadError::Truncated);
    EXPECT_EQ(loader.readSize(file("bad.png", test::pngDeclaring(40, 30, 7))).error, LoadError::Damaged);
}

}  // namespace
