// The main window's perceptual score: "画质评分：N" beside the new size after
// each preview (the size first, the score from a worker thread, a stale one
// never shown), and "按画质..." moving the quality bar to the lowest quality
// whose file reaches the score asked.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/picture_score.h"
#include "app/preview_decoder.h"
#include "app/preview_worker.h"
#include "imaging/picture_jpeg.h"
#include "platform/picture_box.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

// The score of the window's file at `quality`, measured here.
double scoreAt(frm_Main& w, int quality) {
    JpegEncoder encoder;
    JpegDecoder decoder;
    QImage decoded;
    const QImage& picture = w.PIC[0]->image();
    if (!EncodePictureAsJpeg(encoder, quality, picture, w.state.NewWidth, w.state.NewHeight)) return -1000;
    if (decoder.decode(encoder.data(), encoder.size(), QSize(w.state.NewWidth, w.state.NewHeight), decoded) !=
        JpegDecodeStatus::Ok)
        return -1000;
    return pictureScore(picture, w.state.NewWidth, w.state.NewHeight, decoded).value_or(-1000);
}

// The same for the file of another format, decoded back by its library.
double formatScoreAt(frm_Main& w, encoders::Format format, int quality) {
    PictureEncoder encoder;
    OutputSettings settings;
    settings.format = format;
    settings.quality = quality;
    settings.threads = 2;  // as the window encodes
    const QImage& picture = w.PIC[0]->image();
    if (!encoder.encode(picture, w.state.NewWidth, w.state.NewHeight, settings)) return -1000;
    const QImage decoded = decodePreview(format, encoder.data(), encoder.size());
    return pictureScore(picture, w.state.NewWidth, w.state.NewHeight, decoded).value_or(-1000);
}

QString scoreText(double score) { return QStringLiteral("画质评分：%1").arg(std::lround(score)); }

}  // namespace

class ScoreDisplayTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString picture;

private slots:
    void initTestCase() {
        picture = dir.filePath(QStringLiteral("photo.bmp"));
        QVERIFY(test::photoLikePicture(1000, 700, 41).save(picture, "BMP"));
    }

    void eachPreviewGetsItsScore() {
        test::ScriptedSeam seam;
        frm_Main w;
        QVERIFY(w.LabScore->text().isEmpty());  // nothing opened
        w.OpenPictureFile(picture);            // divisor 5: 200 x 140, quality 50
        QTRY_COMPARE(w.LabScore->text(), scoreText(scoreAt(w, 50)));
        QVERIFY(w.LabScore->geometry().left() > w.LabInfo[1]->geometry().right());
        QCOMPARE(w.LabScore->geometry().top(), w.LabInfo[1]->geometry().top());

        // Several steps in a row: the size follows each at once; the score
        // shown in the end is the last step's, never an earlier one's.
        for (int quality : {20, 90, 35}) {
            w.HSQuality[0]->setValue(quality);
            QCOMPARE(w.state.Quality, quality);
            QVERIFY(w.LabInfo[1]->text().startsWith(QStringLiteral("新图片大小：=")));
        }
        QTRY_VERIFY(!w.LabScore->text().isEmpty());
        QCOMPARE(w.LabScore->text(), scoreText(scoreAt(w, 35)));
        QTest::qWait(50);  // nothing older arrives later
        QCOMPARE(w.LabScore->text(), scoreText(scoreAt(w, 35)));
        QCOMPARE(w.previewScore.value_or(-1), scoreAt(w, 35));
    }

    // Each lossy format's preview is scored as it decodes, after its size
    // shows; a quality step scores the new file; PNG, lossless, has none.
    void eachFormatsPreviewGetsItsScore() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        const struct {
            int index;
            encoders::Format format;
        } formats[] = {{1, encoders::Format::Webp}, {2, encoders::Format::Avif}, {3, encoders::Format::Jxl}};
        for (const auto& f : formats) {
            w.cboFormat->setCurrentIndex(f.index);
            QTRY_VERIFY_WITH_TIMEOUT(!w.compression->worker->busy(), 30000);
            QVERIFY(!w.LabInfo[1]->text().contains(QStringLiteral("正在重新计算")));
            QTRY_COMPARE(w.LabScore->text(), scoreText(formatScoreAt(w, f.format, 50)));
            QCOMPARE(w.previewScore.value_or(-1), formatScoreAt(w, f.format, 50));
        }
        w.HSQuality[0]->setValue(20);
        QVERIFY(w.LabScore->text().isEmpty());  // the last file's score goes at once
        QTRY_VERIFY_WITH_TIMEOUT(!w.compression->worker->busy(), 30000);
        QTRY_COMPARE(w.LabScore->text(), scoreText(formatScoreAt(w, encoders::Format::Jxl, 20)));

        w.cboFormat->setCurrentIndex(4);  // PNG
        QTRY_VERIFY_WITH_TIMEOUT(!w.compression->worker->busy(), 30000);
        QTest::qWait(50);
        QVERIFY(w.LabScore->text().isEmpty());
        QVERIFY(!w.previewScore.has_value());
    }

    void theMenuMovesTheBarToTheLowestQualityReachingTheScore() {
        test::ScriptedSeam seam;
        frm_Main w;
        QVERIFY(w.qualityMenu->actions().contains(w.mnuQualityForScore));
        QCOMPARE(w.mnuQualityForScore->text(), QStringLiteral("按画质..."));
        w.OpenPictureFile(picture);
        QTRY_VERIFY(w.previewScore.has_value());  // used as the search's first measurement

        seam.inputs.push_back(QString());  // cancelled: nothing changes
        w.askForScore();
        QCOMPARE(seam.inputRequests.back().title, QStringLiteral("按画质"));
        QCOMPARE(seam.inputRequests.back().initialText, QStringLiteral("80"));  // the default
        QCOMPARE(w.HSQuality[0]->value(), 50);

        for (const char* bad : {"0", "101", "很好"}) {
            seam.inputs.push_back(QString::fromUtf8(bad));
            w.askForScore();
            QCOMPARE(seam.messages.size(), size_t(1));
            QCOMPARE(seam.messages.back().title, QStringLiteral("操作报告"));
            seam.messages.clear();
            QCOMPARE(w.HSQuality[0]->value(), 50);
        }

        seam.inputs.push_back(QStringLiteral("80"));
        w.askForScore();
        QVERIFY(seam.messages.empty());
        const int quality = w.HSQuality[0]->value();
        QCOMPARE(w.state.Quality, quality);
        QVERIFY(scoreAt(w, quality) >= 80);
        QVERIFY(scoreAt(w, quality - 1) < 80);
        QTRY_COMPARE(w.LabScore->text(), scoreText(scoreAt(w, quality)));

        // Out of reach: the bar stays and the message tells quality 100's score.
        seam.inputs.push_back(QStringLiteral("100"));
        w.askForScore();
        QCOMPARE(w.HSQuality[0]->value(), quality);
        QCOMPARE(seam.messages.size(), size_t(1));
        QVERIFY(seam.messages.back().text.startsWith(QStringLiteral("即使质量为 100，画质评分也只有")));
        QCOMPARE(seam.inputRequests.back().initialText, QStringLiteral("80"));  // the last valid score offered again
    }

    // "按画质..." searches the chosen format's own quality; PNG, lossless,
    // has none and says so.
    void theMenuSearchesTheChosenFormat() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.OpenPictureFile(picture);
        w.cboFormat->setCurrentIndex(1);  // WebP
        QTRY_VERIFY_WITH_TIMEOUT(!w.compression->worker->busy(), 30000);
        seam.inputs.push_back(QStringLiteral("75"));
        w.askForScore();
        QVERIFY(seam.messages.empty());
        const int quality = w.HSQuality[0]->value();
        QVERIFY(quality != 50);
        QVERIFY(formatScoreAt(w, encoders::Format::Webp, quality) >= 75);
        QVERIFY(formatScoreAt(w, encoders::Format::Webp, quality - 1) < 75);

        w.cboFormat->setCurrentIndex(4);  // PNG
        const std::size_t asked = seam.inputRequests.size();
        w.askForScore();
        QCOMPARE(seam.inputRequests.size(), asked);  // not asked for a score
        QCOMPARE(seam.messages.size(), size_t(1));
        QVERIFY(seam.messages.back().text.startsWith(QStringLiteral("PNG 是无损格式")));
        QCOMPARE(w.HSQuality[0]->value(), quality);
    }
};

QTEST_MAIN(ScoreDisplayTest)
#include "score_display_qtest.moc"
