// The main window's "按文件大小...": the asked size moves the quality bar to
// the highest quality whose file fits, the preview and the saved file then
// have that size; a size below quality 1's, bad input, a cancel and a
// selection are told apart.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "imaging/picture_jpeg.h"
#include "jpeg/output_marker.h"
#include "platform/number_format.h"
#include "platform/picture_box.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

std::size_t sizeAt(frm_Main& w, int quality) {
    JpegEncoder encoder;
    JpegOptions options;
    options.metadata.comment = outputMarker("scale=5");  // the mark's bytes count too
    if (!EncodePictureAsJpeg(encoder, quality, w.PIC[0]->image(), w.state.NewWidth, w.state.NewHeight, options))
        return 0;
    return encoder.size();
}

}  // namespace

class FileSizeMenuTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture;

private slots:
    void initTestCase() {
        picture = dir.filePath(QStringLiteral("busy.bmp"));
        QVERIFY(test::busyPicture(900, 600).save(picture, "BMP"));
    }

    void theMenuOffersIt() {
        test::ScriptedSeam seam;
        frm_Main w;
        QCOMPARE(w.HSQuality[0]->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(w.LabQuality[0]->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(w.mnuQualityForSize->text(), QStringLiteral("按文件大小..."));
        QVERIFY(w.qualityMenu->actions().contains(w.mnuQualityForSize));
    }

    void theBarMovesToTheHighestQualityThatFits() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);  // divisor 5: 180 x 120, quality 50
        const int limitKb = 12;
        const std::size_t limit = limitKb * 1024;
        seam.inputs.push_back(QString::number(limitKb));
        w.askForFileSize();

        QCOMPARE(seam.inputRequests.size(), size_t(1));
        QCOMPARE(seam.inputRequests[0].title, QStringLiteral("按文件大小"));
        QVERIFY(seam.messages.empty());
        const int quality = w.HSQuality[0]->value();
        QCOMPARE(w.state.Quality, quality);
        QVERIFY(quality > 50 && quality < 100);
        QVERIFY(w.compression->previewBytes() <= limit);
        QVERIFY(sizeAt(w, quality + 1) > limit);
        QVERIFY(w.LabInfo[1]->text().startsWith(QStringLiteral("新图片大小：=")));
        QCOMPARE(w.LabInfo[1]->text(), newInfoTextFor(w));

        // The saved file is the previewed one.
        const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
        seam.paths.push_back(saved);
        w.SaveNewPicture();
        QCOMPARE(QFile(saved).size(), qint64(w.compression->previewBytes()));

        // Asked again for the same size: the bar stays, the preview stays right.
        seam.inputs.push_back(QString::number(limitKb));
        w.askForFileSize();
        QCOMPARE(w.HSQuality[0]->value(), quality);
        QCOMPARE(w.compression->previewBytes(), std::size_t(QFile(saved).size()));
    }

    void aSizeBelowQualityOnesIsTold() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        const QString before = w.LabInfo[1]->text();
        seam.inputs.push_back(QStringLiteral("0.5"));
        w.askForFileSize();
        QCOMPARE(w.HSQuality[0]->value(), 50);
        QCOMPARE(seam.messages.size(), size_t(1));
        const QString text = seam.messages[0].text;
        QVERIFY2(text.contains(QStringLiteral("质量为 1")) && text.contains(QStringLiteral("缩放比例")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("例如 ")), qPrintable(text));
        QCOMPARE(w.LabInfo[1]->text(), before);
    }

    void badInputCancelAndSelectionChangeNothing() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        const QString before = w.LabInfo[1]->text();
        struct Case {
            QString typed;  // null: cancelled
            bool told;
        };
        const Case cases[] = {{QString(), false}, {QStringLiteral("abc"), true}, {QStringLiteral("0"), true},
                              {QStringLiteral("-3"), true}};
        for (const Case& c : cases) {
            seam.messages.clear();
            seam.inputs.push_back(c.typed);
            w.askForFileSize();
            QCOMPARE(w.HSQuality[0]->value(), 50);
            QCOMPARE(seam.messages.size(), size_t(c.told ? 1 : 0));
            QCOMPARE(w.LabInfo[1]->text(), before);
        }
        // With a selection the file's size is not the quality bar's to decide.
        w.state.SelectionOn = true;
        seam.messages.clear();
        const auto asked = seam.inputRequests.size();
        w.askForFileSize();
        QCOMPARE(seam.inputRequests.size(), asked);
        QCOMPARE(seam.messages.size(), size_t(1));
        w.state.SelectionOn = false;
    }

private:
    static QString newInfoTextFor(frm_Main& w) {
        return newInfoText(static_cast<long long>(w.compression->previewBytes()), w.state.NewWidth,
                           w.state.NewHeight);
    }
};

QTEST_MAIN(FileSizeMenuTest)
#include "file_size_menu_qtest.moc"
