// The main window's "快速编码" in the quality bar's menu: checked at first
// (the fast encoder); unchecked, the preview is made again with trellis
// quantisation (a smaller file), is exactly what "保存图片" writes, and the
// choice is kept between runs.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "imaging/picture_jpeg.h"
#include "jpeg/output_marker.h"
#include "platform/picture_box.h"
#include "platform/remembered_folders.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

std::vector<std::uint8_t> fileAt(frm_Main& w, int quality, bool trellis) {
    JpegEncoder encoder;
    JpegOptions options;
    options.trellis = trellis;
    options.metadata.comment = outputMarker("scale=5");  // the window's files carry their size settings
    if (!EncodePictureAsJpeg(encoder, quality, w.PIC[0]->image(), w.state.NewWidth, w.state.NewHeight, options))
        return {};
    return {encoder.data(), encoder.data() + encoder.size()};
}

}  // namespace

class FastEncodingTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture;

private slots:
    void initTestCase() {
        picture = dir.filePath(QStringLiteral("photo.bmp"));
        QVERIFY(test::photoLikePicture(900, 600).save(picture, "BMP"));
        setFolderMemoryFile(dir.filePath(QStringLiteral("velmoran.conf")));
    }
    void cleanupTestCase() {
        setTrellisByDefault(true);
        setFolderMemoryFile(QString());
    }

    void checkedThePreviewIsTheFastFileAndTheSave() {
        {
            test::ScriptedSeam seam;
            frm_Main w;
            QCOMPARE(w.mnuFastEncoding->text(), QStringLiteral("快速编码"));
            QVERIFY(w.qualityMenu->actions().contains(w.mnuFastEncoding));
            QVERIFY(w.mnuFastEncoding->isCheckable());
            QVERIFY(!w.mnuFastEncoding->isChecked());  // trellis files at first
            QVERIFY(trellisByDefault());
            w.OpenPictureFile(picture);  // divisor 5: 180 x 120 at quality 50
            const std::vector<std::uint8_t> trellis = fileAt(w, 50, true);
            QCOMPARE(w.compression->previewBytes(), trellis.size());

            w.mnuFastEncoding->setChecked(true);
            const std::vector<std::uint8_t> fast = fileAt(w, 50, false);
            QVERIFY(trellis.size() < fast.size());
            QCOMPARE(w.compression->previewBytes(), fast.size());

            seam.paths.push_back(dir.filePath(QStringLiteral("saved.jpg")));
            w.SaveNewPicture();
            const QByteArray saved = test::readBytes(dir.filePath(QStringLiteral("saved.jpg")));
            QCOMPARE(saved, QByteArray(reinterpret_cast<const char*>(fast.data()), qsizetype(fast.size())));
        }
        {
            // Kept: the next window starts checked, with fast files.
            test::ScriptedSeam seam;
            frm_Main w;
            QVERIFY(w.mnuFastEncoding->isChecked());
            QVERIFY(!trellisByDefault());
            w.mnuFastEncoding->setChecked(false);
            QVERIFY(trellisByDefault());
        }
    }
};

QTEST_MAIN(FastEncodingTest)
#include "fast_encoding_qtest.moc"
