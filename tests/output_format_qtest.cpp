// The main window's output format: the choice beside the quality bar, the
// preview made on the worker thread as the format decodes it, the label's
// size, the save with its extension and filter, the size search, the region
// quality note, and the choice kept between runs.

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/picture_encoder.h"
#include "app/preview_decoder.h"
#include "app/preview_worker.h"
#include "jpeg/output_marker.h"
#include "platform/number_format.h"
#include "platform/picture_box.h"
#include "platform/remembered_folders.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

std::vector<std::uint8_t> fileAt(frm_Main& w, encoders::Format format, int quality) {
    PictureEncoder encoder;
    OutputSettings s;
    s.format = format;
    s.quality = quality;
    s.jpeg.metadata.comment = outputMarker("scale=5");  // every format carries the window's mark
    if (!encoder.encode(w.PIC[0]->image(), w.state.NewWidth, w.state.NewHeight, s)) return {};
    return {encoder.data(), encoder.data() + encoder.size()};
}

bool settled(frm_Main& w) { return w.compression && w.compression->worker && !w.compression->worker->busy(); }

}  // namespace

class OutputFormatTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture;

private slots:
    void initTestCase() {
        picture = dir.filePath(QStringLiteral("busy.bmp"));
        QVERIFY(test::busyPicture(900, 600).save(picture, "BMP"));
    }

    void theChoiceOffersEveryFormatAndStartsAtJpeg() {
        test::ScriptedSeam seam;
        frm_Main w;
        QCOMPARE(w.LabFormat->text(), QStringLiteral("输出格式："));
        QVERIFY(w.LabFormat->geometry().right() < w.cboFormat->geometry().left());  // the label shows whole
        QStringList items;
        for (int i = 0; i < w.cboFormat->count(); ++i) items << w.cboFormat->itemText(i);
        QCOMPARE(items, (QStringList{"JPEG", "WebP", "AVIF", "JPEG XL", "PNG"}));
        QCOMPARE(w.cboFormat->currentIndex(), 0);
        QCOMPARE(w.state.OutputFormat, encoders::Format::Jpeg);
    }

    // For each format: the pane shows the file as decoded, the label its
    // size, and "保存图片" writes exactly that file under the format's extension.
    void thePreviewIsTheSavedFile_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("extension");
        QTest::newRow("WebP") << 1 << "webp";
        QTest::newRow("AVIF") << 2 << "avif";
        QTest::newRow("JPEG XL") << 3 << "jxl";
        QTest::newRow("PNG") << 4 << "png";
    }
    void thePreviewIsTheSavedFile() {
        QFETCH(int, index);
        QFETCH(QString, extension);
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);  // divisor 5: 180 x 120 at quality 50, JPEG
        w.cboFormat->setCurrentIndex(index);
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
        const encoders::Format format = w.state.OutputFormat;
        QCOMPARE(int(format), int(encoders::kFormats[index]));
        const std::vector<std::uint8_t> expected = fileAt(w, format, 50);
        QVERIFY(!expected.empty());
        QVERIFY(w.compression->file == expected);
        QCOMPARE(w.PIC[1]->image().convertToFormat(QImage::Format_RGB32),
                 decodePreview(format, expected.data(), expected.size()));
        QCOMPARE(w.LabInfo[1]->text(), newInfoText(static_cast<long long>(expected.size()), 180, 120));

        seam.paths.push_back(dir.filePath(QStringLiteral("saved")));
        w.SaveNewPicture();
        QCOMPARE(seam.dialogs.back().nameFilters.join(' '), "Pics " + extension + " (*." + extension + ")");
        const QByteArray saved = test::readBytes(dir.filePath("saved." + extension));
        QCOMPARE(saved, QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
    }

    // Quality steps in quick succession: the pane ends at the last one's file,
    // and while a preview is made the label says so.
    void onlyTheNewestSettingCounts() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        w.cboFormat->setCurrentIndex(2);  // AVIF, the slowest
        QVERIFY(w.LabInfo[1]->text().contains(QStringLiteral("正在重新计算")));
        for (int q : {60, 70, 80}) w.HSQuality[0]->setValue(q);
        QVERIFY(w.LabInfo[1]->text().contains(QStringLiteral("正在重新计算")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
        QVERIFY(w.compression->file == fileAt(w, encoders::Format::Avif, 80));
        QVERIFY(!w.LabInfo[1]->text().contains(QStringLiteral("正在重新计算")));
    }

    void theSizeSearchWorksForWebp() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        w.cboFormat->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
        const std::size_t limit = 4 * 1024;
        seam.inputs.push_back(QStringLiteral("4"));
        w.askForFileSize();
        QVERIFY(seam.messages.empty());
        const int quality = w.HSQuality[0]->value();
        QVERIFY(quality > 1 && quality < 100);
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
        QVERIFY(w.compression->file.size() <= limit);
        QVERIFY(fileAt(w, encoders::Format::Webp, quality + 1).size() > limit);
    }

    // A transparent picture keeps its transparency in the formats that hold
    // it (the preview's file and the saved one); JPEG has it on white; each
    // switch between the two kinds makes the picture again.
    void transparencyFollowsTheFormat() {
        QImage rgba(200, 100, QImage::Format_ARGB32);  // opaque red left, clear right
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) rgba.setPixel(x, y, x < 100 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 0));
        const QString clear = dir.filePath(QStringLiteral("clear.png"));
        QVERIFY(rgba.save(clear, "PNG"));
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(clear);  // divisor 5: 40 x 20
        auto fileNow = [&] {
            const auto& f = w.compression->file;
            return QImage::fromData(QByteArray(reinterpret_cast<const char*>(f.data()), qsizetype(f.size())))
                .convertToFormat(QImage::Format_ARGB32);
        };
        for (int round = 0; round < 2; ++round) {
            w.cboFormat->setCurrentIndex(4);  // PNG
            QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
            const QImage png = fileNow();
            QCOMPARE(png.size(), QSize(40, 20));
            QCOMPARE(png.pixel(5, 10), qRgba(255, 0, 0, 255));
            QCOMPARE(qAlpha(png.pixel(35, 10)), 0);
            seam.paths.push_back(dir.filePath(QStringLiteral("clear-saved")));
            w.SaveNewPicture();
            QCOMPARE(qAlpha(QImage(dir.filePath("clear-saved.png")).pixel(35, 10)), 0);

            w.cboFormat->setCurrentIndex(0);  // JPEG: on white
            seam.paths.push_back(dir.filePath(QStringLiteral("clear-saved")));
            w.SaveNewPicture();
            const QImage jpeg(dir.filePath("clear-saved.jpg"));
            QCOMPARE(jpeg.size(), QSize(40, 20));
            QVERIFY(qGray(jpeg.pixel(35, 10)) > 245);
            QVERIFY(qRed(jpeg.pixel(5, 10)) > 240 && qGreen(jpeg.pixel(5, 10)) < 20);
        }
    }

    void regionQualityIsSaidToBeJpegOnly() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        w.cboFormat->setCurrentIndex(1);
        w.state.SelectionOn = true;
        w.ShowPreview();
        QTRY_VERIFY_WITH_TIMEOUT(settled(w), 30000);
        QVERIFY(w.LabInfo[1]->text().contains(QStringLiteral("选区质量只适用于 JPEG 格式")));
        w.state.SelectionOn = false;
    }

    void theChoiceIsKept() {
        const QString settings = dir.filePath(QStringLiteral("velmoran.conf"));
        setFolderMemoryFile(settings);
        {
            test::ScriptedSeam seam;
            frm_Main w;
            w.cboFormat->setCurrentIndex(3);
        }
        {
            test::ScriptedSeam seam;
            frm_Main w;
            QCOMPARE(w.cboFormat->currentIndex(), 3);
            QCOMPARE(w.state.OutputFormat, encoders::Format::Jxl);
        }
        setFolderMemoryFile(QString());
    }
};

QTEST_MAIN(OutputFormatTest)
#include "output_format_qtest.moc"
