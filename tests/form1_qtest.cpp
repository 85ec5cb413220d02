// The conversion window driven as the user does: open, preview, zoom, crop,
// icon crop, names, the replace question, writing and its refusals.

#include <QComboBox>
#include <algorithm>
#include <QGroupBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "convert/zoom_geometry.h"
#include "convert/zoomed_picture.h"
#include "platform/disk_paths.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "tests/support/scripted_seam.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;
using velmoran::convert::conversionState;
using velmoran::convert::WriterCall;
using velmoran::convert::ZoomedPicture;
using velmoran::convert::kViewportHeight;
using velmoran::convert::kViewportWidth;

namespace {

// Blocks of 10 x 10 pixels, each of its own colour: a zoomed or cropped
// drawing is checked by sampling block centres.
QRgb blockColor(int x, int y) { return qRgb((x / 10) * 7 % 256, (y / 10) * 11 % 256, 90); }

// Fills the picture pixel by pixel with blockColor, so the right colour at a place follows from
// its coordinates alone. Pixel (215, 105) lies in block (21, 10) and gets red 147, green 110 and
// blue 90. Blue stays 90 throughout, which sets the picture apart from grey surroundings.
QImage blocks(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, blockColor(x, y));
    return img;
}

// The end of the name picks the encoder: gif, jpg, and BMP for everything else. The comparison is
// case-sensitive. The lossless BMP is what the tests use for sources whose exact colours they
// sample later. Returns the full path, which most callers ignore because they address the file by
// folder and name.
QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h) {
    const QString path = dir.filePath(name);
    blocks(w, h).save(path, name.endsWith("gif") ? "GIF" : name.endsWith("jpg") ? "JPG" : "BMP");
    return path;
}

// Replaces whatever the path held. The bytes are on disk when the helper returns, because the
// QFile is closed as it goes out of scope. A failed QVERIFY leaves only this helper: the failure
// is recorded, but the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Wraps one Form1 and plays the user by calling its event handlers directly, so a test needs no
// visible window unless it depends on focus, key presses or the wheel. Controls are looked up by
// name at each call. Those that come in numbered groups, such as Image1 and Option1, also take an
// index, and -1 stands for a control without one.
struct Window {
    Form1 form;
    ZoomedPicture* picture1() { return form.controls().get<ZoomedPicture>("Picture1"); }
    PictureBox* picture3() { return form.controls().get<PictureBox>("Picture3"); }
    PictureBox* picture5() { return form.controls().get<PictureBox>("Picture5"); }
    QWidget* widget(const char* name, int index = -1) { return form.controls().find(name, index); }
    QLabel* label1() { return form.controls().get<QLabel>("Label1"); }
    QLineEdit* text1() { return form.controls().get<QLineEdit>("Text1"); }
    QComboBox* combo(const char* name) { return form.controls().get<QComboBox>(name); }
    DirList* dir1() { return form.controls().get<DirList>("Dir1"); }
    FileList* file1() { return form.controls().get<FileList>("File1"); }

    // Clicks a file in the file frame (open mode after Command1).
    void clickFile(const QString& folder, const QString& name) {
        // The folder goes first, since the name is looked up among the files of the folder being
        // shown. File1_Click is then called by hand. After Command1_Click it previews the file and
        // records it as the source, and after Command4_Click it supplies the name to save under.
        dir1()->setPath(folder);
        QVERIFY2(file1()->selectName(name), qPrintable(name));
        form.File1_Click();
    }
    // Command3_Click confirms the file frame in both directions: here it follows Command1_Click
    // and opens the previewed file, while in save() it follows Command4_Click and writes one. The
    // frame opened before it decides which happens.
    void open(const QString& folder, const QString& name) {
        form.Command1_Click();
        clickFile(folder, name);
        form.Command3_Click();
    }
    // Picks a format in the format frame, as a click in its list.
    void pickFormat(const QString& format) {
        // The handler is called explicitly, so picking the format that is already current still
        // runs it. The icon tests rely on this when they pick "ico" a second time.
        combo("Combo1")->setCurrentText(format);
        form.Combo1_Click();
    }
    void pickDepth(const QString& entry) {
        // findText gives -1 for an entry the current format does not offer, which would leave the
        // list without a selection. The entry must therefore belong to the format picked just
        // before.
        combo("Combo2")->setCurrentIndex(combo("Combo2")->findText(entry));
        form.Combo2_Click();
    }
    // Format frame, name frame, confirmation.
    void save(const QString& format, const QString& typedName) {
        // The order matters. Command4_Click puts a proposed name into Text1, so the typed name has
        // to be set after it or it would be overwritten. Tests that need a depth or a quality
        // spell these steps out instead, because those choices go between the format and
        // Command4_Click.
        form.Command2_Click();
        pickFormat(format);
        form.Command4_Click();
        text1()->setText(typedName);
        form.Command3_Click();
    }
    // Both points are in pixels of the Picture1 box, not of the source picture. The release
    // carries no position, so the last accepted move fixes the far corner of the band.
    void drag(QPointF from, QPointF to) {
        form.Picture1_MouseDown(kLeftButton, from.x(), from.y());
        form.Picture1_MouseMove(to.x(), to.y());
        form.Picture1_MouseUp();
    }
    void show() {
        // Waits until the window is really on screen. Tests that send keys or need the focus use
        // this instead of a bare show(), since events sent earlier could miss their target.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    void wheel(QPointF at, int delta) {
        // The event goes to the native window and not to a chosen widget, so what lies under the
        // position decides who gets it. The form must have been shown before, because there is no
        // window handle until the native window exists. The vertical angle delta is in the usual
        // 120 units per notch.
        QWheelEvent e(at, form.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form.windowHandle(), &e);
    }
};

// The zoomed drawing shows source pixel (sx, sy) at box pixel (x, y).
void expectShows(ZoomedPicture* box, QRectF source, QPoint at) {
    // Maps the centre of a box pixel back into the source rectangle. With source (20, 15, 100 x
    // 50) drawn at 200 x 100, box pixel (10, 20) gives x = 20 + 10.5 * 0.5 = 25.25 and y = 15 +
    // 20.5 * 0.5 = 25.25, so the colour of block (2, 2) is expected.
    const double sx = source.x() + (at.x() + 0.5) * source.width() / box->stretch().drawn.width();
    const double sy = source.y() + (at.y() + 0.5) * source.height() / box->stretch().drawn.height();
    // Point returns the colour without an alpha byte, whereas qRgb sets it to 255, so it is added
    // before comparing. The match is exact: choose sample points well inside a block, where
    // smoothing at block edges cannot mix two colours.
    QCOMPARE(QRgb(box->Point(at.x(), at.y())) | 0xFF000000, blockColor(int(sx), int(sy)));
}

}  // namespace

// Each private slot is one test, run in the order of declaration, and a slot with a _data partner
// runs once per row of that table. init() goes before every one of these runs. Most tests create a
// fresh Window, but the folder, the message script and the global conversion state are shared.
class Form1Test : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so files written by one test are still there for the next.
    // Tests that count the entries of a folder, or depend on their order, create their own
    // QTemporaryDir, and some remove their target first so that it cannot already exist.
    QTemporaryDir dir_;
    // Takes the place of the user at message boxes: it records each request in messages and
    // answers from answers. A test has to put the answer in before the call that asks, because
    // that call runs through to its end without a pause.
    test::ScriptedSeam seam_;

private slots:
    // The conversion state outlives any window, so without this reset a picture or zoom factor
    // from one test would show up in the next. Clearing the messages lets tests compare their
    // number with exactly one. The onMessage callback is not reset here, so a test that sets it
    // must clear it itself.
    void init() {
        conversionState() = {};
        seam_.messages.clear();
        seam_.answers.clear();
    }

    // The three cases of the preview. 400 x 200 is reduced by 0.75 to the width of 300, 150 x 60
    // is doubled to reach the same width, and 80 x 100 is left as it is. The proportions are kept
    // in each.
    void previewSizes_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("reduced") << 400 << 200 << QSize(300, 150);
        QTest::newRow("enlarged") << 150 << 60 << QSize(300, 120);
        QTest::newRow("small, own size") << 80 << 100 << QSize(80, 100);
    }
    void previewSizes() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, preview);
        const QString name = QStringLiteral("p%1x%2.bmp").arg(w).arg(h);
        writePicture(dir_, name, w, h);
        Window win;
        // Stops before Command3_Click, so this checks what a mere click in the list does: the
        // preview is drawn, the name goes into Text1 and the source size is already stored in the
        // conversion state.
        win.form.Command1_Click();
        win.clickFile(dir_.path(), name);
        QCOMPARE(QSize(win.picture5()->imageWidth(), win.picture5()->imageHeight()), preview);
        // SourceWidth is a float, and QCOMPARE wants both sides to have the same type.
        QCOMPARE(conversionState().SourceWidth, float(w));
        QCOMPARE(win.text1()->text(), name);
        QVERIFY(win.widget("Picture4")->isVisibleTo(&win.form));
    }

    void openedPictureIsCentredAndZoomsInSteps() {
        writePicture(dir_, "wide.bmp", 400, 200);
        Window win;
        win.open(dir_.path(), "wide.bmp");
        ZoomedPicture* p1 = win.picture1();
        // The viewport is 689 x 425, so a 400 x 200 picture is centred at (689 - 400) / 2 = 144.5
        // and (425 - 200) / 2 = 112.5. The halves are kept, not rounded.
        QCOMPARE(p1->Left(), 144.5);
        QCOMPARE(p1->Top(), 112.5);
        QCOMPARE(p1->stretch().drawn, QSize(400, 200));
        // The picture is smaller than the viewport in both directions, so there is nothing to
        // scroll.
        QVERIFY(!win.widget("HScroll1")->isEnabled());
        QVERIFY(!win.widget("VScroll1")->isEnabled());
        QVERIFY(!win.widget("Frame2")->isVisibleTo(&win.form));
        expectShows(p1, QRectF(0, 0, 400, 200), {215, 105});

        // Index 4 is the zoom tool. While it is on, a left click on the picture adds 10 to the
        // percentage and a right click takes 10 off; the position of the click plays no part in
        // this.
        win.form.Image1_Click(4);
        QCOMPARE(win.label1()->text(), QString("缩放状态"));
        for (int i = 0; i < 3; ++i) win.form.Picture1_MouseDown(kLeftButton, 5, 5);
        QCOMPARE(conversionState().ZoomPercent, 130);
        // At 130 per cent the box measures 520 x 260 and is centred anew: (689 - 520) / 2 = 84.5
        // and (425 - 260) / 2 = 82.5.
        QCOMPARE(p1->Width(), 520.0);
        QCOMPARE(p1->Height(), 260.0);
        QCOMPARE(p1->Left(), 84.5);
        QCOMPARE(p1->Top(), 82.5);
        win.form.Picture1_MouseDown(kRightButton, 5, 5);
        QCOMPARE(conversionState().ZoomPercent, 120);
    }

    void largePictureScrollsFromTheMiddle() {
        writePicture(dir_, "large.bmp", 1000, 800);
        Window win;
        win.open(dir_.path(), "large.bmp");
        auto* h = static_cast<QScrollBar*>(win.widget("HScroll1"));
        auto* v = static_cast<QScrollBar*>(win.widget("VScroll1"));
        // The range of each bar is what the viewport cannot show: 1000 - 689 = 311 and 800 - 425 =
        // 375. The bars start in the middle, at 155.5 and 187.5, which their whole-number values
        // hold as 156 and 188.
        QCOMPARE(h->maximum(), 311);
        QCOMPARE(h->value(), 156);
        QCOMPARE(v->maximum(), 375);
        QCOMPARE(v->value(), 188);
        QVERIFY(h->isEnabled() && v->isEnabled());
        // Right after opening the box sits at the exact middle, although the bar can only say 156.
        // From the first move of a bar on, the position is the negative of the bar's value, as the
        // next lines show.
        QCOMPARE(win.picture1()->Left(), -155.5);
        h->setValue(0);
        QCOMPARE(win.picture1()->Left(), 0.0);
        v->setValue(375);
        QCOMPARE(win.picture1()->Top(), -375.0);
    }

    // A picture larger than the viewport shows only inside it: the strips
    // between the viewport and the scroll bars keep the working area's colour.
    void largePictureStaysInsideTheViewport() {
        writePicture(dir_, "large.bmp", 1000, 800);
        Window win;
        win.open(dir_.path(), "large.bmp");
        auto* area = win.form.controls().get<PictureBox>("Picture3");
        // grab() draws the area together with its child widgets, so the strips show whatever
        // really ends up on top there. The conversion gives opaque pixels that can be compared
        // with rgb().
        const QImage shown = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb back = colorFromBgr(0xE0E0E0).rgb();
        QCOMPARE(shown.pixel(kViewportWidth + 1, 100), back);
        QCOMPARE(shown.pixel(100, kViewportHeight + 2), back);
        // The last column and row of the viewport must still show the picture. Its colours cannot
        // be mistaken for the background, because their blue part is 90 and that of the background
        // is 0xE0.
        QVERIFY(shown.pixel(kViewportWidth - 1, 100) != back);
        QVERIFY(shown.pixel(100, kViewportHeight - 1) != back);
    }

    void zoomStaysWithinLimits() {
        writePicture(dir_, "small.bmp", 20, 10);
        Window win;
        win.open(dir_.path(), "small.bmp");
        win.form.Image1_Click(4);
        // Sets the factor directly instead of clicking ninety times. A step beyond 1000 or below
        // 10 leaves the value where it is, and the way back from the limit is an ordinary step,
        // from 10 to 20.
        conversionState().ZoomPercent = 1000;
        win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 1000);
        conversionState().ZoomPercent = 10;
        win.form.Picture1_MouseDown(kRightButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 10);
        win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 20);
    }

    void wheelZoomsOnlyOverThePictureWhileTheToolIsOn() {
        writePicture(dir_, "wide.bmp", 400, 200);
        Window win;
        win.form.show();
        win.open(dir_.path(), "wide.bmp");
        // The middle of the picture in form coordinates: 8 is the offset of the viewport in the
        // form, then come the centred position of the box and half its size. The picture is
        // centred again after each zoom step, so this point stays over it throughout the test.
        const QPointF overPicture(8 + 144.5 + 200, 8 + 112.5 + 100);
        win.wheel(overPicture, -120);
        QCOMPARE(conversionState().ZoomPercent, 100);  // tool off: no hook
        win.form.Image1_Click(4);
        // The tool and the wheel hook go together: switching the tool on sets the hook, and
        // leaving it through index 2 removes it, after which the wheel has no effect on the
        // factor.
        QVERIFY(win.form.wheelHooked());
        win.wheel(overPicture, -120);  // towards the user
        QCOMPARE(conversionState().ZoomPercent, 110);
        // A positive delta makes the picture smaller, so two notches lead from 110 through 100 to
        // 90.
        win.wheel(overPicture, 120);
        win.wheel(overPicture, 120);
        QCOMPARE(conversionState().ZoomPercent, 90);
        // The viewport ends at 8 + 425 = 433, so y = 500 lies below it and the notch must not
        // count, although the tool is still on.
        win.wheel(QPointF(100, 500), 120);  // over the button bar
        QCOMPARE(conversionState().ZoomPercent, 90);
        win.form.Image1_Click(2);
        QVERIFY(!win.form.wheelHooked());
        win.wheel(overPicture, 120);
        QCOMPARE(conversionState().ZoomPercent, 90);
    }

    void cropAtTwoHundredPercentShowsTheSourceRectangle() {
        writePicture(dir_, "wide.bmp", 400, 200);
        Window win;
        win.open(dir_.path(), "wide.bmp");
        win.form.Image1_Click(4);
        // Ten steps of 10 double the picture to 800 x 400. From here on one source pixel covers
        // two box pixels, so a mix-up between the two coordinate systems would show in the crop.
        for (int i = 0; i < 10; ++i) win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 200);
        // Has to be read before the crop, which moves and resizes the box. The cropped box is
        // expected to stay where the band was drawn, relative to this corner.
        const QPointF corner(win.picture1()->Left(), win.picture1()->Top());
        // Index 1 is the crop tool. Choosing it ends the zoom tool and its wheel hook, so the next
        // press starts a band instead of a zoom step.
        win.form.Image1_Click(1);
        QVERIFY(win.form.cropMode() && !win.form.zoomMode() && !win.form.wheelHooked());
        QCOMPARE(win.label1()->text(), QString("裁剪状态"));
        win.form.Picture1_MouseDown(kLeftButton, 40, 30);
        win.form.Picture1_MouseMove(240, 130);
        win.form.Picture1_MouseMove(20, 20);  // left of and above the press: the band stays
        win.form.Picture1_MouseUp();
        ZoomedPicture* p1 = win.picture1();
        QCOMPARE(QRectF(p1->Left(), p1->Top(), p1->Width(), p1->Height()),
                 QRectF(corner.x() + 40, corner.y() + 30, 200, 100));
        // One finished band ends the crop mode, so another crop needs the tool to be chosen again.
        QVERIFY(!win.form.cropMode());
        // The band of 200 x 100 at (40, 30) is halved into the source rectangle (20, 15, 100 x
        // 50). The samples map to about (25, 25), (75, 35) and (115, 55), each in the middle of a
        // block, so a shift by half a block would change the colour.
        for (QPoint at : {QPoint(10, 20), QPoint(110, 40), QPoint(190, 80)})
            expectShows(p1, QRectF(20, 15, 100, 50), at);

        win.form.Image1_Click(0);  // cancel: the whole picture again
        // Cancelling undoes the crop but keeps the zoom factor: 400 source pixels at 200 per cent
        // make 800.
        QCOMPARE(p1->Width(), 800.0);
        QVERIFY(win.label1()->text().isEmpty());
    }

    void iconCropMakesASquareThirtyTwoBox() {
        writePicture(dir_, "cat.bmp", 400, 200);
        Window win;
        win.open(dir_.path(), "cat.bmp");
        win.form.Image1_Click(4);  // zoom tool on: the icon crop takes over from it
        win.form.Command2_Click();
        win.pickFormat("ico");
        // An icon needs a 32 x 32 selection, so choosing "ico" for a larger picture hides the
        // format frame and arms the crop tool by itself. iconCrop() is -1 as long as that
        // selection is awaited.
        QVERIFY(!win.form.wheelHooked() && !win.form.zoomMode() && win.form.cropMode());
        QVERIFY(!win.widget("Frame1")->isVisibleTo(&win.form));
        QCOMPARE(win.form.iconCrop(), -1);
        QCOMPARE(win.label1()->text(), QString("注：转化图标--->>> 需重新剪切图像！"));
        // The band is 100 x 50, but what is taken is a square of 50 from where it began. It is
        // shown in a 32 x 32 box around the middle of the viewport, whatever the size of the band.
        win.drag({10, 10}, {110, 60});
        ZoomedPicture* p1 = win.picture1();
        QCOMPARE(QRectF(p1->Left(), p1->Top(), p1->Width(), p1->Height()), QRectF(329, 196, 32, 32));
        // 50 source pixels on 32 box pixels are 1.5625 each, so box pixel 16 shows source 10 +
        // 16.5 * 1.5625 = 35.8. The three samples fall near 15, 36 and 55, close to block centres
        // on the diagonal.
        for (QPoint at : {QPoint(3, 3), QPoint(16, 16), QPoint(28, 28)}) expectShows(p1, QRectF(10, 10, 50, 50), at);
        // Releasing the button brings the format frame back, now with the three depths an icon can
        // have.
        QVERIFY(win.widget("Frame1")->isVisibleTo(&win.form));
        QCOMPARE(win.combo("Combo2")->count(), 3);
        QVERIFY(win.widget("Option1", 0)->isVisibleTo(&win.form));

        // Already 32 x 32: "ico" shows the depths at once.
        win.pickFormat("ico");
        QVERIFY(win.widget("Frame1")->isVisibleTo(&win.form));
        // 0 means that no icon crop is pending, in contrast to the -1 seen after the first choice.
        QCOMPARE(win.form.iconCrop(), 0);
        QCOMPARE(win.form.formatIndex(), 1);
    }

    void namesAreProposedAndCompleted() {
        writePicture(dir_, "cat.bmp", 64, 64);
        Window win;
        win.open(dir_.path(), "cat.bmp");
        win.form.Command2_Click();
        win.pickFormat("ico");
        // The picture is 64 x 64, so "ico" asks for a crop, and the frame with the depths returns
        // only once a band has been drawn.
        win.drag({0, 0}, {40, 40});
        win.form.Command4_Click();
        // The proposal takes the name of the opened file and swaps its ending for that of the
        // chosen format.
        QCOMPARE(win.text1()->text(), QString("cat.ico"));
        QCOMPARE(static_cast<QGroupBox*>(win.widget("Frame2"))->title(), QString("保存文件"));
        // The ending is added unless the name already has it in lower case: "cat.ICO" therefore
        // becomes "cat.ICO.ico". The blank in front of " cat" is kept, giving a file of its own,
        // so the three names do not meet the replace question.
        for (const auto& [typed, written] : {std::pair{"cat", "cat.ico"}, std::pair{"cat.ICO", "cat.ICO.ico"},
                                             std::pair{" cat", " cat.ico"}}) {  // the name as typed
            win.text1()->setText(typed);
            win.form.Command3_Click();
            QVERIFY2(QFileInfo::exists(dir_.filePath(written)), written);
            QCOMPARE(win.label1()->text(), QStringLiteral("成功保存%1文件").arg(written));
            QImageReader icon(dir_.filePath(written));
            QCOMPARE(icon.size(), QSize(32, 32));
            // A finished save closes the name frame, so it has to be opened again for the next
            // name. The icon selection stays in force and is used for all three files.
            win.form.Command4_Click();
        }
    }

    void replaceQuestionDecidesWhetherTheOldFileGoes() {
        writePicture(dir_, "photo.bmp", 60, 40);
        const QString target = dir_.filePath("photo.gif");
        // Bytes that no encoder would produce, so a comparison shows at once whether the old file
        // was touched.
        writeBytes(target, "old file");
        Window win;
        win.open(dir_.path(), "photo.bmp");
        int writers = 0;
        // writerStarting is emitted just before a file is encoded. The count thus tells a save
        // that was called off from one that ran, whatever the folder looks like afterwards.
        connect(&win.form, &Form1::writerStarting, [&] { ++writers; });
        // A marker text: if it is still there after the answer No, the form did not write to the
        // label at all.
        win.label1()->setText("before");

        seam_.answers = {MsgAnswer::No};
        win.save("gif", "photo.gif");
        QCOMPARE(seam_.messages.back().text, QString("文件已存在，是否替换？"));
        QCOMPARE(seam_.messages.back().title, QString("图像格式转换"));
        // No is the preselected answer, so an unthinking Enter does not replace a file.
        QVERIFY(seam_.messages.back().defaultNo);
        QCOMPARE(test::readBytes(target), QByteArray("old file"));
        QCOMPARE(writers, 0);
        QCOMPARE(win.label1()->text(), QString("before"));
        // Answering No also closes the name frame; the user has to start the save again, as the
        // second half of the test does.
        QVERIFY(!win.widget("Frame2")->isVisibleTo(&win.form));

        seam_.answers = {MsgAnswer::Yes};
        win.save("gif", "photo.gif");
        QCOMPARE(writers, 1);
        QVERIFY(test::readBytes(target).startsWith("GIF89a"));
        QCOMPARE(win.label1()->text(), QString("成功保存photo.gif文件"));
    }

    void failedWriteKeepsWhatWasThereAndClearsTheBar() {
        writePicture(dir_, "photo.bmp", 60, 40);
        QDir(dir_.path()).mkdir("taken.bmp");  // a folder where the file should go
        Window win;
        win.open(dir_.path(), "photo.bmp");
        // A success first, so that there is a text and a full bar that the failing save has to
        // clear.
        win.save("gif", "fine.gif");
        QCOMPARE(win.label1()->text(), QString("成功保存fine.gif文件"));
        // The folder of that name counts as existing, so the replace question comes first and
        // needs a Yes before the write can be tried and fail.
        seam_.answers = {MsgAnswer::Yes};
        win.save("bmp", "taken.bmp");
        QVERIFY(QFileInfo(dir_.filePath("taken.bmp")).isDir());
        // The usual replace question does not mention the file name, so finding it here shows that
        // the last message is the one about the failure.
        QVERIFY(seam_.messages.back().text.contains("taken.bmp"));
        QVERIFY(win.label1()->text().isEmpty());  // not the success text of the earlier file
        auto* bar = win.form.controls().get<PictureBox>("Picture2");
        // Pixel (2, 2) is near the left end and would be filled at almost any percentage, so this
        // shows that the bar is empty. A bare "%" in Label4 is the matching text.
        QVERIFY(bar->Point(2, 2) != 0x0000C0);
        QCOMPARE(win.form.controls().get<QLabel>("Label4")->text(), QString("%"));
        QVERIFY(!win.form.writing());
        QVERIFY(win.widget("Command1")->isEnabled());
    }

    void barReachesHundredOnlyWhenTheFileIsInPlace() {
        // A folder of its own, because the number of files in it is checked while the save is
        // running.
        QTemporaryDir here;
        writePicture(here, "photo.bmp", 400, 300);
        Window win;
        win.open(here.path(), "photo.bmp");
        const QString target = here.filePath("photo.gif");
        QList<int> shown;
        bool completeAtHundred = false;
        connect(&win.form, &Form1::progressShown, [&](int p) {
            shown << p;
            if (p != 100) return;
            // Only the picture and the finished file: no temporary file left.
            completeAtHundred = QDir(here.path()).entryList(QDir::Files).size() == 2 &&
                                test::readBytes(target).endsWith(";") && win.label1()->text().isEmpty();
        });
        win.save("gif", "photo.gif");
        QVERIFY(completeAtHundred);
        QCOMPARE(shown.back(), 100);
        // A second 100 would mean that the full bar was drawn again after the file was in place.
        QCOMPARE(shown.count(100), 1);
        // At most one drawing per per cent, in order.
        QVERIFY(shown.size() <= 101);
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        QCOMPARE(win.label1()->text(), QString("成功保存photo.gif文件"));
    }

    void doubleClickOpensOrWrites() {
        writePicture(dir_, "a.bmp", 50, 30);
        writePicture(dir_, "b.bmp", 40, 20);
        Window win;
        win.form.Command1_Click();
        win.dir1()->setPath(dir_.path());
        win.file1()->selectName("a.bmp");
        // The double click stands for the click and the confirmation together: without
        // Command3_Click the picture is open and the frame is closed.
        win.form.File1_DblClick();
        QVERIFY(!win.widget("Frame2")->isVisibleTo(&win.form));
        QCOMPARE(conversionState().ZoomPercent, 100);
        QCOMPARE(win.picture1()->Width(), 50.0);

        // No format is picked here, so the one the frame starts with applies, and it fits the name
        // b.bmp.
        win.form.Command2_Click();
        win.form.Command4_Click();
        const QByteArray before = test::readBytes(dir_.filePath("b.bmp"));
        seam_.answers = {MsgAnswer::Yes};
        win.file1()->selectName("b.bmp");
        win.form.File1_DblClick();
        QCOMPARE(seam_.messages.back().text, QString("文件已存在，是否替换？"));
        QImageReader written(dir_.filePath("b.bmp"));
        // b.bmp was 40 x 20 before. The new size is that of the opened a.bmp, which shows that the
        // double-clicked file was the target and not a new source.
        QCOMPARE(written.size(), QSize(50, 30));
        QVERIFY(test::readBytes(dir_.filePath("b.bmp")) != before);
    }

    void helpTextPrintsTwiceAndOneDoubleClickClearsIt() {
        Window win;
        PictureBox* p3 = win.picture3();
        // Kept to prove later that clearing restores the area completely, including the print
        // position.
        const QImage blank = p3->image();
        win.form.Image1_Click(3);
        QVERIFY(!win.picture1()->isVisibleTo(&win.form));
        const double afterOne = p3->currentY();
        QVERIFY(afterOne > 0);
        QVERIFY(p3->image() != blank);
        win.form.Image1_Click(3);
        // The text is printed from the current position downwards, so a second print goes below
        // the first and moves the position by the same amount again.
        QCOMPARE(p3->currentY(), 2 * afterOne);
        // One double click removes both copies, sets the position back to 0 and shows the picture
        // box again, which had been hidden for the text.
        win.form.Picture3_DblClick();
        QCOMPARE(p3->image(), blank);
        QCOMPARE(p3->currentY(), 0.0);
        QVERIFY(win.picture1()->isVisibleTo(&win.form));
        QVERIFY(Form1::helpText().startsWith(QString(49, ' ') + "\r\n本例程序"));
    }

    void writerGetsTheDepthAndQualityOfTheChoice() {
        writePicture(dir_, "photo.bmp", 64, 48);
        Window win;
        win.open(dir_.path(), "photo.bmp");
        WriterCall last;
        // Copies the whole call, because the argument is only a reference for the duration of the
        // signal. The depth and quality are compared after the save has ended.
        connect(&win.form, &Form1::writerStarting, [&](const WriterCall& c) { last = c; });

        win.form.Command2_Click();
        win.pickFormat("gif");
        win.pickDepth("2位4色");
        win.form.Command4_Click();
        // The proposed name is left as it stands, so the file is photo.gif here and photo.jpg in
        // the second half.
        win.form.Command3_Click();
        QCOMPARE(last.depth, 2);
        QCOMPARE(QImageReader(dir_.filePath("photo.gif")).read().size(), QSize(64, 48));

        win.form.Command2_Click();
        win.pickFormat("jpg");
        QVERIFY(win.widget("Frame3")->isVisibleTo(&win.form));
        // The depth list depends on the format, so the format has to be picked first. For JPEG a
        // depth of 8 means grey, which is checked on the decoded file as well as on the call.
        win.pickDepth("8位灰度");
        win.combo("Combo3")->setCurrentText("85");
        win.form.Command4_Click();
        win.form.Command3_Click();
        QCOMPARE(last.depth, 8);
        QCOMPARE(last.quality, 85);
        const QImage jpeg = QImageReader(dir_.filePath("photo.jpg")).read();
        QCOMPARE(jpeg.size(), QSize(64, 48));
        QVERIFY(jpeg.isGrayscale());
        QCOMPARE(win.label1()->text(), QString("成功保存photo.jpg文件"));
        QCOMPARE(win.form.controls().get<QLabel>("Label4")->text(), QString("100   %"));
    }

    // kind selects the branch in refusals(). The values "abc", "19" and "101" have no branch of
    // their own: they fall into the last one, which types them as the JPEG quality.
    void refusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");  // part of the refusal, when it matters
        QTest::newRow("nothing open") << "nothing" << "";
        QTest::newRow("crop without a drag") << "empty" << "没有拖出区域";
        QTest::newRow("icon crop by a click") << "icon-click" << "没有选中";
        QTest::newRow("quality not a number") << "abc" << "";
        QTest::newRow("quality under 20") << "19" << "";
        QTest::newRow("quality over 100") << "101" << "";
        QTest::newRow("wider than GIF holds") << "wide" << "";
    }
    // Each branch leads up to one refusal by its own route. The checks after the branches are
    // common to all: a single message with just an OK button, no writer started and no file left
    // behind.
    void refusals() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        Window win;
        int writers = 0;
        connect(&win.form, &Form1::writerStarting, [&] { ++writers; });
        const QString out = dir_.filePath("refused.gif");
        // The targets must be missing at the start, otherwise the checks at the end could not tell
        // a refused save from an older file.
        QFile::remove(out);
        QFile::remove(dir_.filePath("refused.jpg"));
        if (kind == "nothing") {
            win.form.Command2_Click();
            QVERIFY(!win.widget("Frame1")->isVisibleTo(&win.form));
        } else if (kind == "empty") {
            writePicture(dir_, "photo.bmp", 60, 40);
            win.open(dir_.path(), "photo.bmp");
            win.form.Image1_Click(1);
            // The move goes left of and above the press, which is not accepted, so the band stays
            // empty and the box gets a width of 0. The refusal comes later, when saving.
            win.drag({10, 10}, {5, 5});  // no accepted move
            QCOMPARE(win.picture1()->Width(), 0.0);
            win.save("gif", "refused");
        } else if (kind == "icon-click") {
            writePicture(dir_, "photo.bmp", 60, 40);
            win.open(dir_.path(), "photo.bmp");
            win.form.Command2_Click();
            win.pickFormat("ico");
            win.form.Picture1_MouseDown(kLeftButton, 20, 20);  // a click, no drag
            win.form.Picture1_MouseUp();
            // The box is 32 x 32 even after a mere click, so its size does not reveal that nothing
            // was selected. The save has to notice that from the selection itself.
            QCOMPARE(win.picture1()->writtenSize(), QSize(32, 32));
            win.form.Command4_Click();
            win.text1()->setText("refused");
            win.form.Command3_Click();
            // Checked here because the common checks below look for the gif and the jpg only.
            QVERIFY(!QFileInfo::exists(dir_.filePath("refused.ico")));
        } else if (kind == "wide") {
            // 6600 pixels at 1000 per cent are 66000, just over the 65535 that the 16-bit width
            // field of a GIF can hold. A height of 1 keeps the picture small.
            writePicture(dir_, "strip.bmp", 6600, 1);
            win.open(dir_.path(), "strip.bmp");
            // The factor is set before the zoom tool is switched on, because that click redraws
            // the picture at the stored factor.
            conversionState().ZoomPercent = 1000;
            win.form.Image1_Click(4);
            QCOMPARE(win.picture1()->Width(), 66000.0);
            win.save("gif", "refused");
        } else {
            writePicture(dir_, "photo.bmp", 60, 40);
            win.open(dir_.path(), "photo.bmp");
            win.form.Command2_Click();
            win.pickFormat("jpg");
            win.combo("Combo3")->setCurrentText(kind);
            win.form.Command4_Click();
            win.text1()->setText("refused");
            win.form.Command3_Click();
        }
        QCOMPARE(seam_.messages.size(), size_t(1));
        QCOMPARE(seam_.messages.back().buttons, MsgButtons::Ok);
        QVERIFY(!seam_.messages.back().text.isEmpty());
        QVERIFY2(seam_.messages.back().text.contains(says), qPrintable(seam_.messages.back().text));
        QCOMPARE(writers, 0);
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(!QFileInfo::exists(dir_.filePath("refused.jpg")));
    }

    void unreadableFileKeepsThePreviousPicture() {
        writePicture(dir_, "good.bmp", 40, 30);
        writeBytes(dir_.filePath("broken.jpg"), "not a picture at all");
        Window win;
        win.open(dir_.path(), "good.bmp");
        // QImage shares its data until one side is changed and compares by content, so this copy
        // is cheap and still shows any change to the stored picture.
        const QImage before = conversionState().SourcePicture;
        win.form.Command1_Click();
        win.clickFile(dir_.path(), "broken.jpg");
        QCOMPARE(seam_.messages.size(), size_t(1));
        QVERIFY(seam_.messages.back().text.contains("broken.jpg"));
        QCOMPARE(conversionState().SourcePicture, before);
        QCOMPARE(conversionState().SourceWidth, 40.0f);
        QCOMPARE(conversionState().OpenFileName, QString("good.bmp"));
        // Confirming after the failed click opens the last file that could be read: the box is 40
        // wide, as good.bmp is.
        win.form.Command3_Click();
        QCOMPARE(win.picture1()->Width(), 40.0);
    }

    void whileWritingTheWindowCannotCloseOrStartAgain() {
        writePicture(dir_, "photo.bmp", 400, 300);
        Window win;
        win.form.show();
        win.open(dir_.path(), "photo.bmp");
        bool checked = false;
        // Runs inside the writer's progress report, which lets events through.
        QTimer::singleShot(0, &win.form, [&] {
            // Shows that the callback really ran. Nothing else here returns to the event loop
            // before the check after save(), so it depends on the writer letting events through.
            checked = true;
            QVERIFY(win.form.writing());
            for (const char* name : {"Command1", "Command2", "XPButton1"}) QVERIFY(!win.widget(name)->isEnabled());
            QVERIFY(!win.widget("Image1", 4)->isEnabled());
            win.form.close();
            // The button is disabled, but a direct call does not go through it. The handler
            // therefore has to refuse by itself while a file is being written.
            win.form.Image1_Click(4);
            QVERIFY(win.form.isVisible());
            QVERIFY(!win.form.zoomMode());
        });
        win.save("jpg", "busy.jpg");
        QVERIFY(checked);
        QVERIFY(!win.form.writing());
        QVERIFY(win.widget("Command1")->isEnabled());
        QCOMPARE(win.label1()->text(), QString("成功保存busy.jpg文件"));
    }

    void progressBarFillsItsShareOfTheBox() {
        Window win;
        win.form.ShowProgress(7);
        auto* box = win.form.controls().get<PictureBox>("Picture2");
        QCOMPARE(win.form.controls().get<QLabel>("Label4")->text(), QString("7   %"));
        // The end of the fill, cut to a whole pixel: a box 200 wide would give 14. The columns on
        // both sides of it are sampled and the boundary column itself is left out.
        const int end = int(box->ScaleWidth() * 0.07);
        QCOMPARE(box->Point(end - 1, 2), 0x0000C0);  // dark blue
        QVERIFY(box->Point(end + 1, 2) != 0x0000C0);
        win.form.ShowProgress(100);
        // At 100 the last column must be filled as well, with no gap from rounding.
        QCOMPARE(box->Point(box->ScaleWidth() - 1, 2), 0x0000C0);
    }

    void pictureStateOutlivesTheWindow() {
        writePicture(dir_, "wide.bmp", 400, 200);
        {
            Window win;
            win.form.show();
            win.open(dir_.path(), "wide.bmp");
            win.form.Image1_Click(4);
            win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        }
        Window again;
        // The picture, its name and the factor belong to the conversion state and survive the
        // first window. The zoom tool and the wheel hook belong to the window, so the second one
        // starts without them.
        QCOMPARE(conversionState().ZoomPercent, 110);
        QCOMPARE(conversionState().OpenFileName, QString("wide.bmp"));
        QVERIFY(!again.form.wheelHooked());
        QVERIFY(!again.form.zoomMode());
        QCOMPARE(again.label1()->text(), QString("请打开图片文件"));
        again.form.Image1_Click(4);  // draws the kept picture at the kept factor
        QCOMPARE(again.picture1()->Width(), 440.0);
    }

    void wheelOverTheOpenFrameZoomsNothing() {
        // Thirty files named list00.bmp to list29.bmp make the list longer than its box, so that a
        // wheel notch has something to scroll.
        for (int i = 0; i < 30; ++i) writePicture(dir_, QStringLiteral("list%1.bmp").arg(i, 2, 10, QChar('0')), 8, 8);
        writePicture(dir_, "large.bmp", 1000, 800);  // covers the whole viewport
        Window win;
        win.show();
        win.open(dir_.path(), "large.bmp");
        win.form.Image1_Click(4);
        win.form.Command1_Click();  // the open frame lies over the picture
        FileList* list = win.file1();
        const int scrolled = list->verticalScrollBar()->value();
        // The middle of the list, translated into form coordinates. The large picture lies under
        // the same point, so only the stacking of the widgets keeps the notch from zooming.
        win.wheel(list->viewport()->mapTo(&win.form, list->viewport()->rect().center()), -120);
        QCOMPARE(conversionState().ZoomPercent, 100);
        QVERIFY(list->verticalScrollBar()->value() != scrolled);  // the list took the wheel
        win.wheel(QPointF(600, 400), -120);  // the picture itself, beside the frame
        QCOMPARE(conversionState().ZoomPercent, 110);
    }

    void zoomKeptFromAnEarlierPictureStepsLikeAnyOther() {
        writePicture(dir_, "small.bmp", 20, 10);
        writePicture(dir_, "big.bmp", 1200, 1000);
        Window win;
        win.open(dir_.path(), "small.bmp");
        win.form.Image1_Click(4);
        // One step below the limit, so that the click reaches 1000 by an ordinary step.
        conversionState().ZoomPercent = 990;
        win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 1000);
        win.form.Image1_Click(2);
        win.form.Command1_Click();
        win.clickFile(dir_.path(), "big.bmp");  // previewed, not yet opened: the factor stays
        // Leaves the open frame without confirming. The new picture is already the source, while
        // the factor still comes from small.bmp.
        win.form.XPButton2_Click();
        win.form.Image1_Click(4);
        ZoomedPicture* p1 = win.picture1();
        // 1200 pixels at the kept 1000 per cent. The sample at (6005, 4005) maps back to source
        // pixel (600, 400) and so to block (60, 40), far beyond what the viewport shows.
        QCOMPARE(p1->Width(), 12000.0);
        expectShows(p1, QRectF(0, 0, 1200, 1000), {6005, 4005});
        win.form.Picture1_MouseDown(kRightButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 990);
        QCOMPARE(p1->Width(), 11880.0);
        // Two clicks up from 990: the first reaches 1000 and the second is held there.
        win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        win.form.Picture1_MouseDown(kLeftButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 1000);
    }

    void fileChosenWithTheKeysIsTheOneOpened() {
        // Exactly three files, so that Down, Home and End lead to known names. Their widths of 50,
        // 40 and 30 tell at the end which one was opened.
        QTemporaryDir here;
        writePicture(here, "a.bmp", 50, 30);
        writePicture(here, "b.bmp", 40, 30);
        writePicture(here, "c.bmp", 30, 30);
        Window win;
        win.show();
        win.form.Command1_Click();
        win.clickFile(here.path(), "a.bmp");
        const struct { Qt::Key key; const char* name; } steps[] = {
            {Qt::Key_Down, "b.bmp"}, {Qt::Key_End, "c.bmp"}, {Qt::Key_Home, "a.bmp"}, {Qt::Key_Down, "b.bmp"}};
        for (const auto& step : steps) {
            // Only the key goes to the list and File1_Click is not called by the test. The name
            // box and the stored file name must follow the selection by themselves.
            QTest::keyClick(win.file1(), step.key);
            QCOMPARE(win.text1()->text(), QString(step.name));
            QCOMPARE(conversionState().OpenFileName, QString(step.name));
        }
        win.form.Command3_Click();
        // The last step ended on b.bmp, which is 40 wide.
        QCOMPARE(win.picture1()->Width(), 40.0);
    }

    // The first three rows guard against completion: a typed 10 that turned into 100 would be
    // accepted instead of refused. The two decimals lie exactly between whole numbers and go to
    // the even neighbour, so 85.5 becomes 86 but 50.5 becomes 50.
    void typedQualityIsNotCompletedAndDecimalsRoundToEven_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("quality");  // 0: refused
        QTest::newRow("10 stays 10, under 20") << "10" << 0;
        QTest::newRow("5 stays 5") << "5" << 0;
        QTest::newRow("2 stays 2") << "2" << 0;
        QTest::newRow("85.5 rounds up to even") << "85.5" << 86;
        QTest::newRow("50.5 rounds down to even") << "50.5" << 50;
    }
    void typedQualityIsNotCompletedAndDecimalsRoundToEven() {
        QFETCH(QString, typed);
        QFETCH(int, quality);
        writePicture(dir_, "photo.bmp", 60, 40);
        // A file left by an earlier row would bring up the replace question, and the accepted rows
        // expect no message at all.
        QFile::remove(dir_.filePath("typed.jpg"));
        Window win;
        win.show();
        win.open(dir_.path(), "photo.bmp");
        WriterCall last;
        connect(&win.form, &Form1::writerStarting, [&](const WriterCall& c) { last = c; });
        win.form.Command2_Click();
        win.pickFormat("jpg");
        QLineEdit* edit = win.combo("Combo3")->lineEdit();
        // A line edit gets the keyboard focus only in the active window, and activation can take a
        // moment, so the focus is waited for below.
        win.form.activateWindow();
        edit->setFocus();  // completion works on the focused box, as the user types
        QTRY_VERIFY(edit->hasFocus());
        edit->clear();
        // Typed key by key, unlike setCurrentText elsewhere, because completion reacts to typing.
        QTest::keyClicks(edit, typed);
        QCOMPARE(win.combo("Combo3")->currentText(), typed);
        win.form.Command4_Click();
        win.text1()->setText("typed.jpg");
        win.form.Command3_Click();
        if (quality == 0) {
            QCOMPARE(seam_.messages.size(), size_t(1));
            QVERIFY(!QFileInfo::exists(dir_.filePath("typed.jpg")));
        } else {
            QVERIFY(seam_.messages.empty());
            QCOMPARE(last.quality, quality);
        }
    }

    void writtenSizeIsTheDrawnSizeTruncated() {
        writePicture(dir_, "chelsea.bmp", 451, 40);
        Window win;
        win.open(dir_.path(), "chelsea.bmp");
        win.form.Image1_Click(4);
        for (int i = 0; i < 3; ++i) win.form.Picture1_MouseDown(kRightButton, 1, 1);
        QCOMPARE(conversionState().ZoomPercent, 70);
        // The box keeps the exact product, fraction included. Only the written size is cut to
        // whole pixels and made even; the height, 40 * 0.7 = 28, needs neither.
        QCOMPARE(win.picture1()->Width(), 451 * 0.7);  // 315.7: 315 taken, 314 once made even
        win.save("bmp", "chelsea70.bmp");
        QCOMPARE(QImageReader(dir_.filePath("chelsea70.bmp")).size(), QSize(314, 28));
    }

    void sizeAndZoomAreShownBesideThePicture() {
        writePicture(dir_, "photo.bmp", 60, 40);
        Window win;
        auto* label = win.form.controls().get<QLabel>("Label11");
        QVERIFY(label->text().isEmpty());
        win.open(dir_.path(), "photo.bmp");
        // The label gives the size of the source picture, which stays 60 × 40 while the percentage
        // follows each zoom step.
        QCOMPARE(label->text(), QStringLiteral("60 × 40 像素，缩放 100%"));
        win.form.Image1_Click(4);
        win.form.Picture1_MouseDown(kLeftButton, 5, 5);
        QCOMPARE(label->text(), QStringLiteral("60 × 40 像素，缩放 110%"));
        win.form.Picture1_MouseDown(kRightButton, 5, 5);
        win.form.Picture1_MouseDown(kRightButton, 5, 5);
        QCOMPARE(label->text(), QStringLiteral("60 × 40 像素，缩放 90%"));
    }

    // After a success, a refused save must not leave "saved" and a full bar.
    void refusedSaveDoesNotKeepTheLastSuccess() {
        writePicture(dir_, "photo.bmp", 60, 40);
        Window win;
        win.open(dir_.path(), "photo.bmp");
        win.save("bmp", "first.bmp");
        QCOMPARE(win.label1()->text(), QString("成功保存first.bmp文件"));
        auto* percent = win.form.controls().get<QLabel>("Label4");
        QVERIFY(percent->text().startsWith("100"));
        // The steps of save() one by one, because the quality has to be typed after the format is
        // picked and before the name frame opens.
        win.form.Command2_Click();
        win.pickFormat("jpg");
        win.combo("Combo3")->setCurrentText("abc");
        win.form.Command4_Click();
        win.text1()->setText("second");
        win.form.Command3_Click();
        QCOMPARE(seam_.messages.size(), size_t(1));
        // The refusal clears the text and the percentage of first.bmp, so the window does not seem
        // to report the second save as done.
        QVERIFY(win.label1()->text().isEmpty());
        QCOMPARE(percent->text(), QString("%"));
    }

    // A new picture starts afresh: no bar from the last write, no armed crop tool.
    void openingAPictureResetsTheBarAndTheCropTool() {
        writePicture(dir_, "one.bmp", 60, 40);
        writePicture(dir_, "two.bmp", 50, 30);
        Window win;
        win.open(dir_.path(), "one.bmp");
        win.save("bmp", "one-copy.bmp");
        win.form.Image1_Click(1);  // crop tool armed
        // There is deliberately no release: the band is still open when the next picture arrives.
        win.form.Picture1_MouseDown(kLeftButton, 5, 5);  // and a band begun
        QVERIFY(win.form.cropMode());
        win.open(dir_.path(), "two.bmp");
        QVERIFY(!win.form.cropMode());
        QCOMPARE(win.form.iconCrop(), 0);
        QVERIFY(!win.widget("Image1", 1)->isHidden());  // the crop tool's own icon again
        QCOMPARE(win.form.controls().get<QLabel>("Label4")->text(), QString("%"));
        QVERIFY(win.label1()->text().isEmpty());
        win.form.Picture1_MouseMove(30, 20);  // the begun band is gone with the old picture
        win.form.Picture1_MouseUp();
        // The late move and release have no band to finish, so what would be written is the whole
        // of the new picture.
        QCOMPARE(win.picture1()->writtenSize(), QSize(50, 30));
    }

    void enterInTheNameBoxSaves() {
        writePicture(dir_, "photo.bmp", 60, 40);
        Window win;
        win.show();
        win.open(dir_.path(), "photo.bmp");
        win.form.Command2_Click();
        win.pickFormat("gif");
        win.form.Command4_Click();
        win.text1()->setText("entered");
        // Goes through the key handling of the line edit; Command3_Click is not called by the
        // test. The ending is completed just as it is with the button.
        QTest::keyClick(win.text1(), Qt::Key_Return);
        QVERIFY(QFileInfo::exists(dir_.filePath("entered.gif")));
        QCOMPARE(win.label1()->text(), QString("成功保存entered.gif文件"));
        QVERIFY(!win.widget("Frame2")->isVisibleTo(&win.form));
    }

    // A large photo takes a second to read: the picture is read under the
    // hourglass (seen from the message a file that cannot be read brings).
    void aPictureIsReadUnderTheHourglass() {
        writeBytes(dir_.filePath("broken.bmp"), "BM this is no picture");
        Window win;
        MousePointer during = MousePointer::Default;
        // The message comes up in the middle of File1_Click, which makes it a place to look at the
        // pointer while the file is being read. Afterwards the pointer must be back to the default
        // even though reading failed.
        seam_.onMessage = [&](const MessageRequest&) { during = screenMousePointer(); };
        win.form.Command1_Click();
        win.clickFile(dir_.path(), "broken.bmp");
        // The callback refers to the local variable during and init() does not clear it, so it has
        // to go before this function ends.
        seam_.onMessage = nullptr;
        QCOMPARE(seam_.messages.size(), std::size_t(1));
        QVERIFY(during == MousePointer::Hourglass);
        QVERIFY(screenMousePointer() == MousePointer::Default);
        QFile::remove(dir_.filePath("broken.bmp"));
    }

    // A Latin-1 name from an old disk: listed readably, opened from the list,
    // and the proposed name (shown readably in the name box) written under
    // its own bytes; a click on the old file in the list replaces that file.
    void aNameThatIsNotUtf8OpensAndSavesUnderItsBytes() {
        QTemporaryDir dir;
        // The folder as bytes for the POSIX calls. The single byte 0xE9 is not valid UTF-8, so the
        // test works with raw bytes where it needs the real file name.
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        writePicture(dir, "plain.bmp", 60, 40);
        QCOMPARE(::rename(base + "plain.bmp", base + "caf\xe9.bmp"), 0);
        Window win;
        win.form.Command1_Click();
        win.dir1()->setPath(dir.path());
        QCOMPARE(win.file1()->listCount(), 1);
        // The byte appears as a backslash, x and E9, four readable characters. This text is for
        // display; the file on disk keeps its single byte.
        QCOMPARE(win.file1()->item(0)->text(), QString("caf\\xE9.bmp"));
        // Selected by row, because the displayed text is not the real name of the file.
        win.file1()->setCurrentRow(0);
        win.form.File1_Click();
        QCOMPARE(win.text1()->text(), QString("caf\\xE9.bmp"));
        win.form.Command3_Click();
        QVERIFY(seam_.messages.empty());
        QCOMPARE(conversionState().SourcePicture.size(), QSize(60, 40));

        win.form.Command2_Click();
        win.pickFormat("gif");
        win.form.Command4_Click();
        QCOMPARE(win.text1()->text(), QString("caf\\xE9.gif"));
        win.form.Command3_Click();
        QVERIFY(seam_.messages.empty());
        QCOMPARE(win.label1()->text(), QString("成功保存caf\\xE9.gif文件"));
        struct stat st {};
        // Looks for the file under the raw byte: success means that the escaped text in the name
        // box was turned back into the original name.
        QCOMPARE(::stat(base + "caf\xe9.gif", &st), 0);
        QVERIFY(st.st_size > 0);

        win.form.Command2_Click();
        win.pickFormat("bmp");
        win.form.Command4_Click();
        // list(0) gives the entry in the form that selectName accepts. The BMP comes first, ahead
        // of the GIF just written.
        QVERIFY(win.file1()->selectName(win.file1()->list(0)));  // the old BMP, clicked in the list
        win.form.File1_Click();
        seam_.answers.push_back(MsgAnswer::Yes);
        win.form.Command3_Click();
        QCOMPARE(seam_.messages.size(), std::size_t(1));  // asked about replacing it
        QCOMPARE(::stat(base + "caf\xe9.bmp", &st), 0);
        // The size of a 24-bit BMP: 54 bytes of headers and 40 rows of 60 * 3 = 180 bytes. 180 is
        // divisible by 4, so the rows need no padding, and the total is 7254.
        QCOMPARE(qint64(st.st_size), qint64(54 + 60 * 3 * 40));
        QCOMPARE(folderEntries(dir.path(), EntryKind::Files).size(), 2);  // nothing under another name
        for (const char* name : {"caf\xe9.bmp", "caf\xe9.gif"}) ::unlink(base + name);  // QTemporaryDir cannot
    }

    // The zoomed picture is rendered a band at a time into the writer: the
    // bar moves from the first band on, and the file is the zoomed picture.
    void zoomedSaveShowsProgressFromTheFirstBand() {
        writePicture(dir_, "small.bmp", 400, 300);
        Window win;
        win.open(dir_.path(), "small.bmp");
        // Set before the zoom tool is switched on, which then draws 400 x 300 at ten times its
        // size.
        conversionState().ZoomPercent = 1000;
        win.form.Image1_Click(4);
        QCOMPARE(win.picture1()->writtenSize(), QSize(4000, 3000));
        QList<int> shown;
        connect(&win.form, &Form1::progressShown, [&](int p) { shown << p; });
        win.save("jpg", "zoomed.jpg");
        QCOMPARE(win.label1()->text(), QString("成功保存zoomed.jpg文件"));
        QVERIFY(shown.size() >= 2);
        // A first report above 10 would mean that much of the work had gone by without the bar
        // moving.
        QVERIFY2(shown.first() <= 10, qPrintable(QString::number(shown.first())));
        QCOMPARE(QImageReader(dir_.filePath("zoomed.jpg")).size(), QSize(4000, 3000));
        // A block's middle shows that block's colour, 10 times as large.
        QImage written(dir_.filePath("zoomed.jpg"));
        // Pixel (155, 255) comes from source (15, 25) in block (1, 2), and (3850, 2950) from (385,
        // 295) in block (38, 29). JPEG is lossy, so the colours only have to be near.
        QVERIFY(test::near(written.pixelColor(155, 255), QColor(blockColor(15, 25))));
        QVERIFY(test::near(written.pixelColor(3850, 2950), QColor(blockColor(385, 295))));
    }

    void escapeDoesNotCloseTheWindow() {
        writePicture(dir_, "wide.bmp", 400, 200);
        Window win;
        win.show();
        win.open(dir_.path(), "wide.bmp");
        QTest::keyClick(&win.form, Qt::Key_Escape);
        QVERIFY(win.form.isVisible());
        // The counterpart to the Escape key: this button does close the window, so the check above
        // does not pass merely because the window could not be closed.
        win.form.XPButton1_Click();
        QVERIFY(!win.form.isVisible());
    }

    void replacingTheOpenedFileSaysSo() {
        writePicture(dir_, "own.bmp", 60, 40);
        const QByteArray before = test::readBytes(dir_.filePath("own.bmp"));
        Window win;
        win.open(dir_.path(), "own.bmp");
        seam_.answers = {MsgAnswer::No};
        win.save("bmp", "own.bmp");
        // The question for the opened file differs from the usual one: it says that the target is
        // the source picture itself and names the file.
        QVERIFY(seam_.messages.back().text.contains(QStringLiteral("原图片本身")));
        QVERIFY(seam_.messages.back().text.contains("own.bmp"));
        QCOMPARE(seam_.messages.back().buttons, MsgButtons::YesNo);
        QCOMPARE(test::readBytes(dir_.filePath("own.bmp")), before);
    }
};

// Supplies main(): it creates the QApplication the widgets need and runs the slots. The moc file
// is included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(Form1Test)
#include "form1_qtest.moc"
