// The main window's single-picture compression: opening at the new size, the
// scale and custom modes, the live preview and its label, saving (the same
// bytes, the final name asked about), and every kind of bad input.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <cstdio>
#include <unistd.h>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "cli/compress_command.h"
#include "imaging/file_names.h"
#include "platform/number_format.h"
#include "platform/picture_box.h"
#include "platform/xp_widgets.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

// The captions of a window in which no picture was opened. They are compared whole, so the spaces
// count too.
const QString kStartInfo0 = QStringLiteral("原图片大小：=   WxH = ");
const QString kStartInfo1 = QStringLiteral("新图片大小：=   WxH = ");

// A 24-bit BMP of w x h pixels: 54 header bytes and rows padded to 4 bytes.
QString writeBmp(const QString& path, int w, int h) {
    // The path is returned so that a test row can write its file and name it in one expression. 64
    // x 48 gives 48 rows of 192 bytes plus 54, which is 9270 bytes or 9.05 KB.
    test::markedPicture(w, h).save(path, "BMP");
    return path;
}

// Encodes in memory, so the result can be taken apart by joinedIcon before anything reaches the
// disk.
QByteArray icoOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "ICO");
    return bytes;
}

// One icon file holding the pictures of single-picture icons, in their order.
QByteArray joinedIcon(const QList<QByteArray>& icons) {
    // Reads four bytes, lowest first. The uchar casts matter: a plain char of 0x80 or more may be
    // negative and would spill ones into the higher bytes.
    const auto le32 = [](const QByteArray& b, int at) {
        return quint32(uchar(b[at]) | uchar(b[at + 1]) << 8 | uchar(b[at + 2]) << 16 | uchar(b[at + 3]) << 24);
    };
    // The first icon's 6-byte header is reused, and only the low byte of its picture count is
    // replaced. The high byte stays 0 from the single icon, so this holds for up to 255 pictures.
    QByteArray head = icons.front().left(6), entries, data;
    head[4] = char(icons.size());
    // The picture data starts after the header and all 16-byte entries: for three icons at 6 + 48
    // = 54.
    quint32 offset = quint32(6 + 16 * icons.size());
    for (const QByteArray& icon : icons) {
        QByteArray entry = icon.mid(6, 16);
        // The entry begins at byte 6 and keeps its data offset in its bytes 12 to 15, hence 18.
        // Everything from that offset on is the one picture.
        const QByteArray pixels = icon.mid(le32(icon, 18));
        // The old offset pointed into the single icon, so it is overwritten with the place in the
        // joined file, lowest byte first. The other fields of the entry stay valid.
        for (int k = 0; k < 4; ++k) entry[12 + k] = char(offset >> (8 * k));
        entries += entry;
        data += pixels;
        offset += quint32(pixels.size());
    }
    return head + entries + data;
}

// Copies the encoded bytes out of the window, so the result stays as it was when a later preview
// encodes again.
QByteArray lastPreview(frm_Main& w) {
    return QByteArray(reinterpret_cast<const char*>(w.compression->encoder.data()),
                      qsizetype(w.compression->encoder.size()));
}

}  // namespace

// All tests share one temporary folder and two photos, while each builds its own window. Files
// stay until the end of the run, so a new test needs names that no other test relies on being
// absent. The seam is declared before the window in each test and therefore outlives it.
class CompressionWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString landscape, portrait;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens `file` through the open dialog.
    static void open(frm_Main& w, test::ScriptedSeam& seam, const QString& file) {
        // The queued path becomes the answer of the next dialog. Nothing is checked here, so a
        // caller that needs the picture looks at the window or at seam.messages.
        seam.paths.push_back(file);
        w.OpenPicture();
    }

    // The texts must be in place before the click, because the click is what applies them. The
    // qualified call names the toolkit's own click, whatever XPRadioButton may declare under that
    // name.
    static void chooseCustom(frm_Main& w, const QString& width, const QString& height) {
        w.Text_w->setText(width);
        w.Text_h->setText(height);
        w.XPRadioButton2->QRadioButton::click();
    }

    // What must stay the same when an action is refused or cancelled. The defaulted comparison
    // covers exactly the members listed, so state that such an action must also leave alone has to
    // be added here and in snapshot().
    struct Snapshot {
        QString file, info0, info1, title;
        int newWidth, newHeight;
        QSize shown;
        bool operator==(const Snapshot&) const = default;
    };
    static Snapshot snapshot(const frm_Main& w) {
        return {w.state.PictureFile, w.LabInfo[0]->text(), w.LabInfo[1]->text(), w.windowTitle(),
                w.state.NewWidth,    w.state.NewHeight,    w.PIC[0]->image().size()};
    }

private slots:
    // Qt Test runs this once before the first test. The sides 1023 and 767 rarely divide evenly,
    // so the size checks exercise the rounding: 1023 / 5 is 204.6.
    void initTestCase() {
        QVERIFY(dir.isValid());
        landscape = path("landscape.jpg");
        portrait = path("portrait.jpg");
        QVERIFY(test::writeBytes(landscape, test::jpegBytes(test::markedPicture(1023, 767))));
        QVERIFY(test::writeBytes(portrait, test::jpegBytes(test::markedPicture(300, 800))));
    }

    // Rows with a whole expected caption for files of known length; for the
    // others the caption's end.
    void labelTexts_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("info0");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("dimensions1");
        // The new size comes from the start divisor 5: 64 / 5 = 12.8 gives 13 and 48 / 5 = 9.6
        // gives 10.
        QTest::newRow("KB") << writeBmp(path("small.bmp"), 64, 48)
                            << QStringLiteral("原图片大小： =9.05 KB  WxH = 64 x48") << true << " WxH = 13 x10";
        // 1024 x 512 pixels at 3 bytes plus 54 are 1,572,918 bytes, just over 1.5 MB, so this row
        // covers the larger unit.
        QTest::newRow("MB") << writeBmp(path("big.bmp"), 1024, 512)
                            << QStringLiteral("原图片大小： =1.5 MB  WxH = 1024 x512") << true << " WxH = 205 x102";
        QTest::newRow("WMF") << path("a.wmf") << " KB  WxH = 100 x50" << false << " WxH = 20 x10";
        QTest::newRow("EMF") << path("a.emf") << " KB  WxH = 100 x50" << false << " WxH = 20 x10";
        // The photo is stored as 200 x 100 and must count as 100 x 200, so the turn comes before
        // the division: 100 / 5 = 20 and 200 / 5 = 40.
        QTest::newRow("EXIF-turned photo") << path("turned.jpg") << " KB  WxH = 100 x200" << false
                                           << " WxH = 20 x40";
    }
    void labelTexts() {
        QFETCH(QString, file);
        QFETCH(QString, info0);
        QFETCH(bool, whole);
        QFETCH(QString, dimensions1);
        // The data function only names these three files; they are written here, again for each
        // row, before the window opens one.
        QVERIFY(test::writeBytes(path("a.wmf"), test::tinyWmf()));
        QVERIFY(test::writeBytes(path("a.emf"), test::tinyEmf()));
        QVERIFY(test::writeBytes(path("turned.jpg"), test::jpegBytes(test::markedPicture(200, 100), 90, 6)));

        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, file);
        // The failure text may be evaluated even when the check holds, so it must not index an
        // empty list.
        QVERIFY2(seam.messages.empty(), qPrintable(seam.messages.empty() ? "" : seam.messages[0].text));
        if (whole) QCOMPARE(w.LabInfo[0]->text(), info0);
        else QVERIFY2(w.LabInfo[0]->text().endsWith(info0), qPrintable(w.LabInfo[0]->text()));
        QVERIFY(w.LabInfo[1]->text().startsWith(QStringLiteral("新图片大小：=")));
        QVERIFY2(w.LabInfo[1]->text().endsWith(dimensions1), qPrintable(w.LabInfo[1]->text()));
        QCOMPARE(w.windowTitle(), QDir::toNativeSeparators(file));
        QCOMPARE(w.state.LastFolder, dir.path() + "/");
        // Opening changes the pointer while it works, and it has to be put back by the time the
        // call returns.
        QCOMPARE(screenMousePointer(), MousePointer::Default);
        QVERIFY(w.cmdSave->isEnabled());
        QVERIFY(w.mnuFileOPS[3]->isEnabled());
    }

    void scaleBarSetsTheNewSize() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        QCOMPARE(w.state.NewWidth, 205);  // 204.6 at the start value 5
        QCOMPARE(w.state.NewHeight, 153);
        // The state keeps the unrounded width beside the whole number shown, so the rounding of
        // 204.6 to 205 loses nothing.
        QCOMPARE(*w.state.TargetWidth, 204.6);
        w.HSQuality[2]->setValue(10);
        QCOMPARE(w.LabQuality[2]->text(), QStringLiteral("10%"));
        // 1023 / 10 = 102.3 goes down to 102 and 767 / 10 = 76.7 goes up to 77.
        QVERIFY(w.LabInfo[1]->text().endsWith(" WxH = 102 x77"));
        QCOMPARE(w.PIC[0]->image().size(), QSize(102, 77));
        QCOMPARE(w.PIC[1]->image().size(), QSize(102, 77));
        // Going from 10 back to 1 must give the full size again, which shows that each scale
        // starts from the opened picture and not from the small one on display.
        w.HSQuality[2]->setValue(1);
        QCOMPARE(w.PIC[0]->image().size(), QSize(1023, 767));
        QVERIFY(w.LabInfo[1]->text().endsWith(" WxH = 1023 x767"));
    }

    void aDraggedBarReactsWhenLetGo() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        const QString before = w.LabInfo[1]->text();
        QScrollBar* bar = w.HSQuality[0];
        bar->setSliderDown(true);
        // The slider visits 51, 62, 73, 84 and 95 while held. None of these may reach the state,
        // which keeps its start value 50.
        for (int v = 51; v <= 95; v += 11) bar->setSliderPosition(v);
        QCOMPARE(w.state.Quality, 50);
        QCOMPARE(w.LabInfo[1]->text(), before);
        // Letting go applies the last position in one step, so one drag costs one new preview
        // instead of five.
        bar->setSliderDown(false);
        QCOMPARE(w.state.Quality, 95);
        QCOMPARE(w.LabQuality[0]->text(), QStringLiteral("95%"));
        QVERIFY(w.LabInfo[1]->text() != before);
    }

    void customSizeStretchesAndStaysUntilTheNextReload() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, portrait);
        // 300 x 800 becomes 640 x 480, so a tall picture turns into a wide one: the proportions
        // are not kept in this mode.
        chooseCustom(w, "640", "480");
        QCOMPARE(w.state.NewWidth, 640);
        QCOMPARE(w.state.NewHeight, 480);
        const QImage shown = w.PIC[0]->image();
        QCOMPARE(shown.size(), QSize(640, 480));
        // The points lie well inside the marked areas. (600, 400) comes from about (281, 667) of
        // the original, as 600 x 300 / 640 and 400 x 800 / 480 show. The colours are compared
        // loosely because JPEG changes them slightly.
        QVERIFY(test::near(shown.pixelColor(20, 20), Qt::green));
        QVERIFY(test::near(shown.pixelColor(100, 400), Qt::red));
        QVERIFY(test::near(shown.pixelColor(600, 400), Qt::blue));

        // The scale bar reloads the file but keeps the custom size.
        w.HSQuality[2]->setValue(2);
        QCOMPARE(w.state.ScaleDivisor, 2);
        QCOMPARE(w.PIC[0]->image().size(), QSize(640, 480));

        // A typed width waits for the next reload; a quality change is no reload.
        w.Text_w->setText("320");
        w.HSQuality[0]->setValue(80);
        QCOMPARE(w.state.NewWidth, 640);
        QVERIFY(w.LabInfo[1]->text().endsWith(" WxH = 640 x480"));
        // This reload reads the boxes again and finds 320 beside the untouched 480. The divisor 3
        // has no effect on the size while the custom mode is on.
        w.HSQuality[2]->setValue(3);
        QCOMPARE(w.state.NewWidth, 320);
        QVERIFY(w.LabInfo[1]->text().endsWith(" WxH = 320 x480"));

        // Back to the scale mode: a third of the own size.
        w.XPRadioButton1->QRadioButton::click();
        // 300 / 3 is 100 and 800 / 3 = 266.7 gives 267. The divisor set during the custom mode was
        // kept and counts again now.
        QCOMPARE(w.PIC[0]->image().size(), QSize(100, 267));
    }

    void higherQualityGivesALargerPreview() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        // The two ends of the quality range leave no doubt about which result must be larger.
        // Neighbouring values could give nearly equal sizes.
        w.HSQuality[0]->setValue(1);
        const std::size_t low = w.compression->previewBytes();
        const QString lowLabel = w.LabInfo[1]->text();
        w.HSQuality[0]->setValue(100);
        QVERIFY(w.compression->previewBytes() > low);
        QVERIFY(w.LabInfo[1]->text() != lowLabel);
        // Quality changes the bytes but not the pixel size, which stays at the start divisor 5.
        QCOMPARE(w.PIC[1]->image().size(), QSize(205, 153));
        // The preview leaves no file anywhere.
        QCOMPARE(QDir(dir.path()).entryList({"~~Temp*"}, QDir::Files), QStringList());
        QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList({"~~Temp*"}, QDir::Files), QStringList());
    }

    // At divisor 1 the panes show the picture and the preview without copies
    // of their own, and each preview is decoded into the buffer the one
    // before the last used, not into fresh memory.
    void previewsHoldNoExtraCopies() {
        test::ScriptedSeam seam;
        frm_Main w;
        // Set before the file is opened, so the picture is shown at full size from the start.
        w.HSQuality[2]->setValue(1);
        open(w, seam, landscape);
        QCOMPARE(w.PIC[0]->image().size(), QSize(1023, 767));
        // Equal addresses prove that both images share one block of pixels. constBits is needed
        // here, because bits could itself make a copy of shared data.
        QCOMPARE(w.PIC[0]->image().constBits(), w.PIC[0]->picture().constBits());
        std::vector<const uchar*> shown;
        // Two buffers taking turns need four previews to show it: the third must return to the
        // first address and the fourth to the second.
        for (int quality : {60, 70, 80, 90}) {
            w.HSQuality[0]->setValue(quality);
            // The score's worker shares the preview until it has scored it;
            // what is held counts once it has let go.
            QTRY_VERIFY(w.previewScore.has_value());
            QCOMPARE(w.PIC[1]->image().constBits(), w.compression->preview.constBits());
            shown.push_back(w.PIC[1]->image().constBits());
        }
        // Neighbouring previews must differ in address, since the pane still shows one while the
        // next is decoded.
        QVERIFY(shown[0] != shown[1]);
        QCOMPARE(shown[2], shown[0]);
        QCOMPARE(shown[3], shown[1]);
    }

    void savedBytesEqualTheLastPreviewAndTheCommandLine() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        w.HSQuality[2]->setValue(3);
        w.HSQuality[0]->setValue(73);
        // Taken before saving, so the file is compared with what the user saw and not with
        // something encoded during the save.
        const QByteArray preview = lastPreview(w);
        // The name has no ending, and the save must add .jpg and remember the completed name in
        // SaveFile.
        seam.paths.push_back(path("saved"));
        w.SaveNewPicture();
        QVERIFY(seam.messages.empty());
        const QByteArray saved = test::readBytes(path("saved.jpg"));
        QCOMPARE(saved, preview);
        QCOMPARE(w.state.SaveFile, path("saved.jpg"));
        // The label must show the length of the file on disk, so the expected text is built from
        // the saved bytes and not from the window's own count.
        const FileSize size = fileSize(saved.size());
        QVERIFY(w.LabInfo[1]->text().startsWith(QStringLiteral("新图片大小：=") + size.number() + size.unitPart()));
        QVERIFY(!QImage(path("saved.jpg")).isNull());

        // The command line gets the same file, divisor and quality. Equal bytes mean that both
        // ways scale and encode alike, so a change made to just one of them fails here.
        QCOMPARE(cli::runCompress({landscape.toStdString(), path("cli.jpg").toStdString(), "--scale", "3",
                                   "--quality", "73"}),
                 0);
        // The whole file, the mark of the size settings too.
        const QByteArray cli = test::readBytes(path("cli.jpg"));
        QVERIFY(cli.contains("Velmoran scale=3"));
        QCOMPARE(cli, saved);

        // A custom size: its mark too.
        chooseCustom(w, "250", "120");
        seam.paths.push_back(path("custom"));
        w.SaveNewPicture();
        QVERIFY(seam.messages.empty());
        QCOMPARE(test::readBytes(path("custom.jpg")), lastPreview(w));
        QCOMPARE(cli::runCompress({landscape.toStdString(), path("cli2.jpg").toStdString(), "--size", "250x120",
                                   "--quality", "73"}),
                 0);
        QVERIFY(test::readBytes(path("cli2.jpg")).contains("Velmoran size=250x120"));
        QCOMPARE(test::readBytes(path("cli2.jpg")), test::readBytes(path("custom.jpg")));
    }

    void saveAsksAboutTheFinalName() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        QVERIFY(test::writeBytes(path("taken.jpg"), "old"));

        // "taken" becomes "taken.jpg", which exists: asked, No keeps it.
        seam.paths.push_back(path("taken"));
        // One answer is queued for one question. The dialog could not ask it, since it saw only
        // "taken" and not the name with the ending.
        seam.answers.push_back(MsgAnswer::No);
        w.SaveNewPicture();
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QCOMPARE(seam.messages[0].buttons, MsgButtons::YesNo);
        QVERIFY(seam.messages[0].defaultNo);
        QVERIFY(seam.messages[0].text.contains(path("taken.jpg")));
        QCOMPARE(test::readBytes(path("taken.jpg")), QByteArray("old"));
        // The name as typed must not appear as a file of its own either.
        QVERIFY(!QFile::exists(path("taken")));

        seam.paths.push_back(path("taken"));
        seam.answers.push_back(MsgAnswer::Yes);
        w.SaveNewPicture();
        QCOMPARE(test::readBytes(path("taken.jpg")), lastPreview(w));

        // A name the dialog itself asked about is not asked again.
        QVERIFY(test::writeBytes(path("mine.JPG"), "old"));
        // The capital ending is accepted as it is, so the final name equals the chosen one and the
        // window has nothing left to ask.
        seam.paths.push_back(path("mine.JPG"));
        w.SaveNewPicture();
        // Still the two questions from before: this save added none.
        QCOMPARE(seam.messages.size(), std::size_t(2));
        QCOMPARE(test::readBytes(path("mine.JPG")), lastPreview(w));
        QCOMPARE(seam.dialogs.back().title, QStringLiteral("Save JPEG"));
        QCOMPARE(seam.dialogs.back().nameFilters, QStringList{"Pics jpg (*.jpg)"});
        // The window leaves the overwrite question to the dialog for names it does not change, so
        // the dialog must be told to ask it.
        QVERIFY(seam.dialogs.back().confirmOverwrite);
        QCOMPARE(seam.dialogs.back().initialFolder, dir.path() + "/");
    }

    // The toolkit's dialog gives U+FFFD for each byte of a name that is not
    // UTF-8; the window still opens that file and replaces it by its own name.
    void aNameThatIsNotUtf8OpensAndIsSavedUnderItsBytes() {
        test::ScriptedSeam seam;
        frm_Main w;
        // The paths are built as bytes here, because a QString cannot carry the lone byte 0xE9
        // through the usual conversion. The escape ends at the dot; a following letter from a to f
        // would be read as part of it.
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        QVERIFY(test::writeBytes(QFile::decodeName(base) + "copy.jpg", test::readBytes(landscape)));
        // The file is first written under a plain name and then renamed by the system call, which
        // takes the bytes unchanged.
        QCOMPARE(::rename(base + "copy.jpg", base + "caf\xe9.jpg"), 0);
        QVERIFY(test::writeBytes(path("old"), "old"));
        QCOMPARE(::rename(base + "old", base + "out\xe9.jpg"), 0);
        // Decoding replaces the byte by U+FFFD, just as the dialog would hand the name over. The
        // window has to find the real file from that.
        open(w, seam, QFile::decodeName(base + "caf\xe9.jpg"));
        QVERIFY(seam.messages.empty());
        QCOMPARE(w.windowTitle(), dir.path() + "/caf\\xE9.jpg");
        QVERIFY(w.LabInfo[0]->text().contains("1023 x767"));

        seam.paths.push_back(QFile::decodeName(base + "out\xe9.jpg"));
        w.SaveNewPicture();
        QVERIFY(seam.messages.empty());
        const QString saved = fileNameFromBytes(base + "out\xe9.jpg");
        QCOMPARE(w.state.SaveFile, saved);
        // The rename succeeds only if a file with the raw byte is there. Under its plain name the
        // file can then be read, and its content shows that "old" was replaced.
        QCOMPARE(::rename(base + "out\xe9.jpg", base + "out.jpg"), 0);
        QCOMPARE(test::readBytes(path("out.jpg")), lastPreview(w));
        QVERIFY(!QFile::exists(QFile::decodeName(base + "out\xe9.jpg")));  // no file under the U+FFFD name
        ::unlink(base + "caf\xe9.jpg");
    }

    // An icon file opens its largest picture, and the label says so.
    void anIconSaysWhichOfItsPicturesIsShown() {
        test::ScriptedSeam seam;
        frm_Main w;
        const QByteArray single = icoOf(test::markedPicture(32, 32));
        // The largest picture comes last, so opening simply the first one in the file would show
        // 16 x 16 and fail.
        QVERIFY(test::writeBytes(path("three.ico"), joinedIcon({icoOf(test::markedPicture(16, 16)), single,
                                                                  icoOf(test::markedPicture(48, 48))})));
        QVERIFY(test::writeBytes(path("one.ico"), single));
        open(w, seam, path("three.ico"));
        QVERIFY(seam.messages.empty());
        QVERIFY2(w.LabInfo[0]->text().endsWith(QStringLiteral("WxH = 48 x48  （图标中最大的一幅，共 3 幅）")),
                 qPrintable(w.LabInfo[0]->text()));
        open(w, seam, path("one.ico"));
        // endsWith also proves that no remark follows the size when the icon holds a single
        // picture.
        QVERIFY2(w.LabInfo[0]->text().endsWith(QStringLiteral("WxH = 32 x32")), qPrintable(w.LabInfo[0]->text()));
    }

    // A large stretch shows a bar that moves forward while it works and is
    // gone once the picture is shown.
    void aLargeStretchShowsItsProgress() {
        // Installed on the application, the filter sees the events of all widgets, so it can catch
        // a bar that exists only during the stretch. It notes the value at each paint and returns
        // false, so that the event still reaches the bar.
        struct BarWatch : QObject {
            QList<int> painted;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint && o->objectName() == "stretchProgress")
                    painted << static_cast<QProgressBar*>(o)->value();
                return false;
            }
        } watch;
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        // Paint events come only to a window that is on screen, so without this wait the list
        // could stay empty for the wrong reason.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        qApp->installEventFilter(&watch);
        open(w, seam, landscape);
        QVERIFY(watch.painted.isEmpty());  // a small stretch shows none
        // 18 million pixels are enough to show the bar, yet stay below the 100 million from which
        // the user is asked first.
        chooseCustom(w, "6000", "3000");
        qApp->removeEventFilter(&watch);
        QVERIFY(seam.messages.empty());
        QCOMPARE(w.state.NewWidth, 6000);
        QVERIFY2(!watch.painted.isEmpty(), "no bar painted");
        // Equal neighbours pass, so a repaint at the same value is fine, but any step back fails.
        QVERIFY(std::is_sorted(watch.painted.begin(), watch.painted.end()));
        QVERIFY(watch.painted.back() < 100);
        // The search returns null only when the bar is no longer a child of the window, so hiding
        // it would not be enough.
        QVERIFY(!w.findChild<QProgressBar*>("stretchProgress"));
    }

    void cancelInEitherDialogChangesNothing() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        const Snapshot before = snapshot(w);
        // The list is taken before both dialogs, so a file created by the cancelled save would
        // show up as a difference.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        w.OpenPicture();  // no path queued: cancelled
        QCOMPARE(seam.dialogs.back().title, QStringLiteral("打开图像文件"));
        QCOMPARE(seam.dialogs.back().initialName, landscape);
        QVERIFY(snapshot(w) == before);
        w.SaveNewPicture();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
        QVERIFY(seam.messages.empty());
        QCOMPARE(screenMousePointer(), MousePointer::Default);
        w.HSQuality[2]->setValue(2);  // the kept name still reloads
        // 1023 / 2 = 511.5 lies exactly between two numbers and goes to the even one, 512.
        QCOMPARE(w.state.NewWidth, 512);
    }

    void theSaveDialogStartsWithTheLastNameAndACancelForgetsIt() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        seam.paths.push_back(path("first"));
        w.SaveNewPicture();
        w.SaveNewPicture();  // cancelled
        seam.paths.push_back(path("second.jpg"));
        w.SaveNewPicture();
        // Dialog 0 opened the photo; 1, 2 and 3 are the saves. The cancelled one still offers the
        // first name, and the one after it starts empty.
        QCOMPARE(seam.dialogs.size(), std::size_t(4));
        QCOMPARE(seam.dialogs[2].initialName, path("first.jpg"));
        QCOMPARE(seam.dialogs[3].initialName, QString());
        QCOMPARE(w.state.SaveFile, path("second.jpg"));
    }

    void theBarsTakeTheFocusOnAClickAndReactToKeys() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        open(w, seam, landscape);
        // Right and Down add one, Left and Up take one away. The steps add up to -1, so each bar
        // ends one below where it began.
        const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Right, 1}, {Qt::Key_Left, -1}, {Qt::Key_Left, -1},
                                                {Qt::Key_Down, 1},  {Qt::Key_Up, -1}};
        for (int i : {0, 2}) {
            QScrollBar* bar = w.HSQuality[i];
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 20, bar->height() / 2));
            QVERIFY2(bar->hasFocus(), qPrintable(QString::number(i)));
            // From the middle there is room both ways, so no key press is swallowed by the end of
            // the range.
            bar->setValue((bar->minimum() + bar->maximum()) / 2);
            for (auto [key, step] : keys) {
                const int before = bar->value();
                // The key goes to whatever holds the focus and not straight to the bar, as it
                // would from a keyboard. If the click had not moved the focus, the bar would not
                // step.
                QTest::keyClick(QApplication::focusWidget(), key);
                QCOMPARE(bar->value(), before + step);
                QCOMPARE(w.LabQuality[i]->text(), percentText(before + step));
            }
        }
        QCOMPARE(w.state.Quality, w.HSQuality[0]->value());
        QCOMPARE(w.state.ScaleDivisor, w.HSQuality[2]->value());
        // The expected size is worked out from the divisor the keys left behind, with the rounding
        // that sends halves to the even number.
        QVERIFY(w.LabInfo[1]->text().endsWith(QStringLiteral(" WxH = %1 x%2")
                                                  .arg(roundHalfEven(1023.0 / w.state.ScaleDivisor))
                                                  .arg(roundHalfEven(767.0 / w.state.ScaleDivisor))));
    }

    void nothingOpenedYet() {
        test::ScriptedSeam seam;
        frm_Main w;
        // Without a picture this call and the quality change below must return quietly and leave
        // the start captions alone.
        w.ShowPreview();
        w.HSQuality[0]->setValue(70);
        QCOMPARE(w.LabInfo[0]->text(), kStartInfo0);
        QCOMPARE(w.LabInfo[1]->text(), kStartInfo1);
        w.SaveNewPicture();
        // The report replaces the dialog: the user is not asked for a name when there is nothing
        // to save.
        QVERIFY(seam.dialogs.empty());
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QCOMPARE(seam.messages[0].title, QStringLiteral("操作报告"));
        QVERIFY(seam.messages[0].text.contains(QStringLiteral("打开图片")));
    }

    void badCustomSizesAreReportedAndChangeNothing_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("message");
        // The last character is the letter O and not a zero, so the text looks like a number but
        // is none.
        QTest::newRow("not a number") << "64O" << "480" << QStringLiteral("请您输入有效数字！");
        QTest::newRow("empty") << "640" << "" << QStringLiteral("请您输入有效数字！");
        QTest::newRow("zero") << "0" << "480" << QStringLiteral("宽度必须在 1 到 30000 像素之间");
        QTest::newRow("negative") << "640" << "-480" << QStringLiteral("高度必须在 1 到 30000 像素之间");
        QTest::newRow("too large") << "30001" << "480" << QStringLiteral("宽度必须在 1 到 30000 像素之间");
        // Each side is within its own limit of 30000, but together they make 900 million pixels,
        // so this row reaches the check on the product.
        QTest::newRow("too many pixels") << "30000" << "30000" << QStringLiteral("新图片太大（30000 x 30000 像素）");
    }
    void badCustomSizesAreReportedAndChangeNothing() {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(QString, message);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        const Snapshot before = snapshot(w);
        chooseCustom(w, width, height);
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QVERIFY2(seam.messages[0].text.contains(message), qPrintable(seam.messages[0].text));
        QCOMPARE(seam.messages[0].title, QStringLiteral("操作报告"));
        QVERIFY(snapshot(w) == before);

        // Opening another picture with that size is refused just the same.
        open(w, seam, portrait);
        QCOMPARE(seam.messages.size(), std::size_t(2));
        QVERIFY(snapshot(w) == before);
    }

    // Past 100 megapixels the user is asked first; No (also Enter) leaves the
    // picture as it was, and nothing is stretched.
    void aHugeCustomSizeIsAskedAboutFirst() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        const Snapshot before = snapshot(w);
        // The answer has to be queued before the click, because the question is asked while the
        // click is being handled.
        seam.answers.push_back(MsgAnswer::No);
        chooseCustom(w, "20000", "10000");
        QCOMPARE(seam.messages.size(), std::size_t(1));
        // The reference is read only before the next chooseCustom, so it does not depend on the
        // list staying in place when it grows.
        const MessageRequest& asked = seam.messages[0];
        // 20000 x 10000 is 200 million pixels. The memory figure matches 8 bytes for each:
        // 1,600,000,000 / 1,048,576 = 1525.9, shown as 1526.
        QCOMPARE(asked.text, QStringLiteral("新图片将有约 200 百万像素，需要约 1526 MB 内存。是否继续？"));
        QCOMPARE(asked.buttons, MsgButtons::YesNo);
        QVERIFY(asked.defaultNo);
        QCOMPARE(seam.pointers[0], Qt::ArrowCursor);
        QVERIFY(snapshot(w) == before);

        // Up to 100 megapixels nothing is asked (a small picture stands in: the
        // size only decides the question).
        chooseCustom(w, "640", "480");
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QCOMPARE(w.state.NewWidth, 640);
    }

    void unreadablePicturesAreReportedAndChangeNothing() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        const Snapshot before = snapshot(w);
        // The first 3000 bytes begin like a good JPEG, so the failure comes only while decoding.
        // The missing file fails earlier, and both must end in the same kind of report.
        QVERIFY(test::writeBytes(path("cut.jpg"), test::readBytes(landscape).left(3000)));
        for (const QString& bad : {path("missing.jpg"), path("cut.jpg")}) {
            open(w, seam, bad);
            QVERIFY(seam.messages.back().text.contains(bad));
            QVERIFY(seam.messages.back().text.startsWith(QStringLiteral("无法打开图片")));
            QVERIFY(snapshot(w) == before);
        }
        QCOMPARE(seam.messages.size(), std::size_t(2));
        QCOMPARE(screenMousePointer(), MousePointer::Default);
        // The reports came while the open held the hourglass, yet showed the normal pointer.
        for (Qt::CursorShape shown : seam.pointers) QCOMPARE(shown, Qt::ArrowCursor);
    }

    void aFailedSaveIsReportedAndLeavesWhatWasThere() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam, landscape);
        // A folder under the target's own name: the name is fine and its parent exists, yet no
        // file can take its place.
        QVERIFY(QDir(dir.path()).mkdir("folder.jpg"));
        // Both paths are queued at once, and each save below takes the next one.
        seam.paths.push_back(path("no/such/folder/a.jpg"));
        seam.paths.push_back(path("folder.jpg"));
        w.SaveNewPicture();
        w.SaveNewPicture();
        QCOMPARE(seam.messages.size(), std::size_t(2));
        QVERIFY(seam.messages[0].text.contains(QStringLiteral("不存在")));
        QVERIFY(seam.messages[1].text.contains(QStringLiteral("文件夹")));
        for (const auto& m : seam.messages) QVERIFY(m.text.startsWith(QStringLiteral("无法保存新图片")));
        QVERIFY(QFileInfo(path("folder.jpg")).isDir());
        // The save must not create the missing folders on its way to failing.
        QVERIFY(!QFile::exists(path("no")));
        // The dialogs after a failed save start where they did before it,
        // never in the folder that could not be written to.
        QCOMPARE(seam.dialogs[1].initialFolder, dir.path() + "/");
        QCOMPARE(seam.dialogs[1].initialName, QString());
        // No path is queued, so this dialog is cancelled. It is opened only to record the folder
        // it would start in.
        w.OpenPicture();
        QCOMPARE(seam.dialogs.back().initialFolder, dir.path() + "/");
    }

    void lostFocusReportsTextThatIsNoNumber() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Text_w->setFocus();
        w.Text_w->setText("12a");
        // Moving the focus to the other box is what starts the check on the text just typed.
        w.Text_h->setFocus();
        // Posted, not shown inside the change of focus.
        QVERIFY(seam.messages.empty());
        // Waits with the event loop running, which is when the posted report arrives.
        QTRY_COMPARE(seam.messages.size(), std::size_t(1));
        QCOMPARE(seam.messages[0].text, QStringLiteral("请您输入有效数字！"));
        QCOMPARE(seam.messages[0].buttons, MsgButtons::Ok);
        // The focus goes back to the box with the bad text, so the user can correct it at once.
        QVERIFY(w.Text_w->hasFocus());

        w.Text_w->setText("700");
        w.Text_h->setFocus();
        // A report would come through the event loop, so the test lets it run a moment before
        // concluding that there is none.
        QTest::qWait(50);
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QCOMPARE(w.state.NewWidth, 0);  // a number is applied at the next reload only
    }

    // A click that takes the focus from a box holding no number is delivered
    // whole before the one message: the bar steps once and stops, the radio
    // button is chosen.
    void aClickThatTakesTheFocusFromABadSizeCountsOnce() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QScrollBar* bar = w.HSQuality[0];
        // Takes the button that is not chosen yet, so that its click later makes a visible
        // difference.
        XPRadioButton* radio = w.XPRadioButton1->isChecked() ? w.XPRadioButton2 : w.XPRadioButton1;
        struct Seen {
            int value;
            bool radioChosen;
        };
        std::vector<Seen> seen;
        // Records the state at the moment the message appears. Looking only afterwards could not
        // tell whether the click took effect before or after the report.
        seam.onMessage = [&](const MessageRequest&) { seen.push_back({bar->value(), radio->isChecked()}); };

        w.Text_w->setFocus();
        w.Text_w->setText("12a");
        const int before = bar->value();
        // Three pixels from the left edge is the arrow that lowers the value by one.
        const QPoint leftArrow(3, bar->height() / 2);
        // Press and release are sent apart, so that the test can look in between: a message shown
        // while the button is down could take the release away from the bar.
        QTest::mousePress(bar, Qt::LeftButton, {}, leftArrow);
        QTest::qWait(100);  // the button held a moment, as in a click by hand
        QVERIFY(seam.messages.empty());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, leftArrow);
        QTRY_COMPARE(seen.size(), std::size_t(1));
        QCOMPARE(seen[0].value, before - 1);
        QTest::qWait(700);  // longer than the arrow's repeat delay
        // If the release had been lost, the arrow would still count as held and keep stepping, and
        // the value would have fallen further by now.
        QCOMPARE(bar->value(), before - 1);
        QCOMPARE(seam.messages.size(), std::size_t(1));
        QTRY_VERIFY(w.Text_w->hasFocus());

        // The box has the focus again and still holds "12a", so this click sets off the check a
        // second time.
        QTest::mouseClick(radio, Qt::LeftButton);
        QTRY_COMPARE(seen.size(), std::size_t(2));
        QVERIFY(seen[1].radioChosen);
        QVERIFY(radio->isChecked());
        // Leaves time for a third message, which must not come: one click gives one report.
        QTest::qWait(50);
        QCOMPARE(seam.messages.size(), std::size_t(2));
    }
};

// Creates the application object the widgets need and runs the private slots in the order of their
// declaration. The generated file is included below because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_MAIN(CompressionWindowTest)
#include "compression_window_qtest.moc"
