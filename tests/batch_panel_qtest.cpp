// The main window's batch panel: its lists kept in step with the folders the
// run uses, the click of the source file list, and the run through the panel
// as the user drives it.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QComboBox>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

#include "app/batch_engine.h"
#include "app/batch_panel.h"
#include "app/frm_main.h"
#include "app/output_format_choice.h"
#include "cli/compress_command.h"
#include "convert/conversion_state.h"
#include "imaging/picture_loader.h"
#include "platform/folder_lists.h"
#include "platform/picture_box.h"
#include "platform/xp_widgets.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

QString withSlash(const QString& folder) { return folder + QLatin1Char('/'); }

QStringList listed(const FileList* list) {
    QStringList names;
    for (int i = 0; i < list->listCount(); ++i) names << list->list(i);
    return names;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size of a file's JPEG content, whatever its name says.
QSize jpegSize(const QString& path) { return QImage::fromData(bytesOf(path), "JPG").size(); }

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A window with its panel open on two scratch folders, as the user leaves it
// after choosing them.
struct Panel {
    test::ScriptedSeam seam;
    frm_Main w;
    QTemporaryDir source;
    // The destination sits alone in a folder of its own, so a test can see
    // that nothing was left beside it without other programs' files in /tmp.
    QTemporaryDir targetHome;
    QTemporaryDir target{targetHome.filePath(QStringLiteral("target-XXXXXX"))};
    QTemporaryDir scratch;  // pictures opened in the window, single saves

    Panel() {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        choose(source.path(), target.path());
    }
    void choose(const QString& from, const QString& to) {
        w.Dir1->setPath(from);
        w.Dir2->setPath(to);
    }
    void add(const QString& name, const QByteArray& bytes) { test::writeBytes(source.filePath(name), bytes); }
    void addPicture(const QString& name, int width, int height) {
        add(name, test::jpegBytes(test::markedPicture(width, height)));
    }
    // Opens `path` in the window at a custom new size, as "打开图片" does.
    void open(const QString& path, int width, int height) {
        static_cast<QAbstractButton*>(w.XPRadioButton2)->click();
        w.Text_w->setText(QString::number(width));
        w.Text_h->setText(QString::number(height));
        w.OpenPictureFile(path);
    }
    // Opens a picture of its own, so the panel takes `width` x `height`.
    void settle(int width, int height) {
        const QString path = scratch.filePath("opened.jpg");
        test::writeBytes(path, test::jpegBytes(test::markedPicture(120, 90)));
        open(path, width, height);
    }
    // What "保存图片" writes for `source` at the window's size and quality.
    QByteArray singleSave(const QString& source) {
        open(source, w.Text_w->text().toInt(), w.Text_h->text().toInt());
        const QString saved = scratch.filePath(QFileInfo(source).completeBaseName() + ".jpg");
        seam.paths = {saved};
        w.SaveNewPicture();
        return bytesOf(saved);
    }
    // The panel opened from the toolbar, then "确  定".
    void run() {
        w.gojulanhu_ButtonClick(QStringLiteral("连压多图"));
        w.File1->refresh();
        static_cast<QAbstractButton*>(w.Command3)->click();
    }
};

}  // namespace

class BatchPanelTest : public QObject {
    Q_OBJECT
private slots:
    // The source lists start where the run reads from; the destination lists
    // on the process's folder with no destination chosen yet.
    void listsStartInStep() {
        test::ScriptedSeam seam;
        frm_Main w;
        QCOMPARE(withSlash(w.Dir1->path()), w.state.BatchSourceDir);
        QCOMPARE(w.File1->path(), w.Dir1->path());
        QCOMPARE(w.Dir2->path(), QDir::currentPath());
        QCOMPARE(w.File2->path(), w.Dir2->path());
        QVERIFY(w.state.BatchTargetDir.isEmpty());
        QVERIFY(seam.messages.empty());
    }

    // Each folder change moves its file list and its folder string; only the
    // picture patterns are listed, letter case ignored.
    void changesKeepTheFoldersInStep() {
        Panel p;
        for (const char* name : {"a.jpg", "B.JPG", "c.bmp", "d.Gif", "e.jpeg", "f.png", "g.ico", "h.txt"})
            p.add(name, "x");
        QDir(p.source.path()).mkdir("sub.jpg");
        p.w.Dir1->setPath(p.target.path());
        p.w.Dir1->setPath(p.source.path());
        QCOMPARE(p.w.state.BatchSourceDir, withSlash(p.source.path()));
        QCOMPARE(listed(p.w.File1), (QStringList{"a.jpg", "B.JPG", "c.bmp", "d.Gif", "e.jpeg", "f.png"}));
        QCOMPARE(p.w.state.BatchTargetDir, withSlash(p.target.path()));
        QCOMPARE(p.w.File2->path(), p.target.path());

        // A drive chosen in the list shows its root.
        p.w.Drive2->setCurrentIndex(p.w.Drive2->findData(QStringLiteral("/")));
        p.w.Drive2_Change();
        QCOMPARE(p.w.Dir2->path(), QStringLiteral("/"));
        QCOMPARE(p.w.state.BatchTargetDir, QStringLiteral("/"));
        QVERIFY(p.seam.messages.empty());
    }

    void emptyFolderIsReported() {
        Panel p;
        p.add("notes.txt", "text");
        p.add("photo.ico", "x");
        p.run();
        QCOMPARE(p.seam.messages.size(), size_t(2));  // the first warns of the empty picture
        const MessageRequest& m = p.seam.messages.back();
        QCOMPARE(m.text, QStringLiteral("请选择包含有您好想要批量压缩图片的文件夹"));
        QCOMPARE(m.title, QStringLiteral("操作报告"));
        QVERIFY(m.buttons == MsgButtons::Ok);
        QVERIFY(p.w.Frame2->isVisible());
        QVERIFY(filesIn(p.target.path()).isEmpty());
    }

    // One folder as source and destination: the run asks first, No by
    // default; "No" writes nothing and leaves the panel open.
    void sameFolderAnswerNoWritesNothing() {
        Panel p;
        p.addPicture("a.jpg", 40, 30);
        p.addPicture("b.jpg", 30, 40);
        const QByteArray before = test::jpegBytes(test::markedPicture(40, 30));
        // The destination reached through a link is still the source folder.
        QVERIFY(QFile::link(p.source.path(), p.target.filePath("link")));
        p.choose(p.source.path(), p.target.filePath("link"));
        p.seam.answers = {MsgAnswer::No};
        p.run();
        const MessageRequest& m = p.seam.messages.back();
        QVERIFY(m.buttons == MsgButtons::YesNo);
        QVERIFY(m.defaultNo);
        QVERIFY(m.text.contains(QDir::toNativeSeparators(p.source.path())));
        QCOMPARE(filesIn(p.source.path()), (QStringList{"a.jpg", "b.jpg"}));
        QFile a(p.source.filePath("a.jpg"));
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), before);
        QVERIFY(p.w.Frame2->isVisible());
    }

    // One folder as source and destination asks only when an output would
    // take a source's place (JPEG keeps each name; NAME.webp replaces a
    // source only when NAME.webp is one), counting those originals; without
    // the question the outputs land beside the originals, which stay.
    void sameFolderAsksOnlyWhenAnOutputReplacesASource_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("replaced");
        const int jpeg = int(encoders::Format::Jpeg), webp = int(encoders::Format::Webp);
        QTest::newRow("JPEG keeps every name") << jpeg << QStringList{"a.jpg", "b.bmp"} << 2;
        QTest::newRow("WebP beside other names") << webp << QStringList{"a.jpg", "b.bmp"} << 0;
        QTest::newRow("WebP onto a WebP source") << webp << QStringList{"a.jpg", "a.webp", "b.bmp"} << 1;
    }
    void sameFolderAsksOnlyWhenAnOutputReplacesASource() {
        QFETCH(int, format);
        QFETCH(QStringList, names);
        QFETCH(int, replaced);
        Panel p;
        QMap<QString, QByteArray> before;
        for (const QString& name : names) {
            const char* kind = name.endsWith(".bmp") ? "BMP" : name.endsWith(".webp") ? "WEBP" : "JPG";
            QVERIFY(test::markedPicture(40, 30).save(p.source.filePath(name), kind));
            before[name] = bytesOf(p.source.filePath(name));
        }
        p.choose(p.source.path(), p.source.path());
        p.settle(20, 15);
        p.w.cboFormat->setCurrentIndex(indexOf(encoders::Format(format)));
        p.seam.answers = {MsgAnswer::No};
        p.run();
        if (replaced > 0) {
            QCOMPARE(p.seam.messages.size(), size_t(1));
            QCOMPARE(p.seam.messages.front().text, replaceOriginalsQuestion(p.w.state.BatchSourceDir, replaced));
            QCOMPARE(filesIn(p.source.path()).size(), names.size());  // "No" writes nothing
        } else {
            QVERIFY(p.seam.messages.empty());
            QCOMPARE(filesIn(p.source.path()), (QStringList{"a.jpg", "a.webp", "b.bmp", "b.webp"}));
            QCOMPARE(LoadPicture(p.source.filePath("b.webp")).image.size(), QSize(20, 15));
        }
        for (const QString& name : names) QCOMPARE(bytesOf(p.source.filePath(name)), before[name]);
    }

    // Only the three patterns are taken; every picture comes out at exactly
    // the size shown, at the quality of the bar at run time (not the one the
    // panel shows), with the bytes the single-picture save writes. The bar
    // moves and is painted as files finish, the destination list showing the
    // files written so far; the window ends with the run's size and quality,
    // the opened picture still shown, and the panel hidden.
    void runWritesWhatTheSingleSaveWrites() {
        Panel p;
        p.addPicture("a.jpg", 40, 30);
        QVERIFY(test::markedPicture(30, 60).save(p.source.filePath("b.bmp"), "BMP"));
        p.add("c.gif", test::twoFrameGif(64, 20));
        p.addPicture("D.JPG", 90, 45);
        p.addPicture("e.jpeg", 40, 30);
        QVERIFY(test::markedPicture(20, 10).save(p.source.filePath("f.png"), "PNG"));
        QDir(p.source.path()).mkdir("sub.jpg");
        p.settle(50, 40);
        p.w.gojulanhu_ButtonClick(QStringLiteral("连压多图"));
        p.w.HSQuality[0]->setValue(80);
        QCOMPARE(p.w.LabQuality[3]->text(), QStringLiteral("50%"));

        QList<int> values, listedThen;
        connect(p.w.ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
            values << v;
            listedThen << p.w.File2->listCount();
        });
        PaintCounter painted;
        p.w.ProgressBar1->installEventFilter(&painted);
        p.w.File1->refresh();
        static_cast<QAbstractButton*>(p.w.Command3)->click();
        p.w.ProgressBar1->removeEventFilter(&painted);

        QVERIFY(p.seam.messages.empty());
        QCOMPARE(filesIn(p.target.path()), (QStringList{"D.JPG", "a.jpg", "b.bmp", "c.gif", "e.jpeg", "f.png"}));
        QCOMPARE(p.w.ProgressBar1->maximum(), 6);
        QCOMPARE(values, (QList<int>{1, 2, 3, 4, 5, 6}));
        for (int i = 0; i < values.size(); ++i) QVERIFY(listedThen[i] >= values[i]);  // a file may be ahead
        QCOMPARE(listed(p.w.File2), (QStringList{"a.jpg", "b.bmp", "c.gif", "D.JPG", "e.jpeg", "f.png"}));
        QVERIFY(painted.paints >= 6);
        QVERIFY(!p.w.Frame2->isVisible());
        const MainState& s = p.w.state;
        QCOMPARE(s.NewWidth, 50);
        QCOMPARE(s.NewHeight, 40);
        QCOMPARE(s.Quality, 80);
        QCOMPARE(s.OriginalWidth.value_or(0), 120.0);  // the opened picture, not f.png
        QCOMPARE(s.OriginalHeight.value_or(0), 90.0);
        QCOMPARE(QSizeF(p.w.PIC[0]->Width(), p.w.PIC[0]->Height()), QSizeF(50, 40));

        for (const QString& name : filesIn(p.target.path())) {
            const QString written = p.target.filePath(name);
            QCOMPARE(jpegSize(written), QSize(50, 40));
            QCOMPARE(bytesOf(written), p.singleSave(p.source.filePath(name)));
        }
        // The panel's files carry the mark of their size settings, so they are
        // the command line's files byte for byte.
        const QString cliFile = p.scratch.filePath("cli.jpg");
        QCOMPARE(cli::runCompress({p.source.filePath("a.jpg").toStdString(), cliFile.toStdString(), "--size", "50x40",
                                   "--quality", "80"}),
                 0);
        QVERIFY(bytesOf(cliFile).contains("Velmoran size=50x40"));
        QCOMPARE(bytesOf(p.target.filePath("a.jpg")), bytesOf(cliFile));
    }

    // The run writes the main window's output format: each file named
    // NAME.webp (its source's extension replaced), at the window's size.
    void runWritesTheWindowsOutputFormat() {
        Panel p;
        p.addPicture("a.jpg", 40, 30);
        QVERIFY(test::markedPicture(30, 60).save(p.source.filePath("b.bmp"), "BMP"));
        p.settle(50, 40);
        p.w.cboFormat->setCurrentIndex(indexOf(encoders::Format::Webp));
        p.run();
        QVERIFY(p.seam.messages.empty());
        QCOMPARE(filesIn(p.target.path()), (QStringList{"a.webp", "b.webp"}));
        for (const QString& name : filesIn(p.target.path())) {
            const QByteArray bytes = bytesOf(p.target.filePath(name));
            QVERIFY(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
            QCOMPARE(LoadPicture(p.target.filePath(name)).image.size(), QSize(50, 40));
        }
    }

    // A Latin-1 name in the source folder is listed readably and compressed
    // into the destination under its own bytes.
    void aNameThatIsNotUtf8IsCompressedUnderItsBytes() {
        Panel p;
        p.addPicture("plain.jpg", 40, 30);
        const QByteArray from = QFile::encodeName(p.source.path()) + '/';
        const QByteArray to = QFile::encodeName(p.target.path()) + '/';
        QCOMPARE(::rename(from + "plain.jpg", from + "caf\xe9.jpg"), 0);
        p.addPicture("plain.jpg", 40, 30);
        p.settle(20, 15);
        p.run();
        QVERIFY(p.seam.messages.empty());
        QCOMPARE(p.w.File1->item(0)->text(), QString("caf\\xE9.jpg"));
        QCOMPARE(p.w.File2->item(0)->text(), QString("caf\\xE9.jpg"));
        QCOMPARE(::rename(to + "caf\xe9.jpg", to + "written.jpg"), 0);
        QCOMPARE(jpegSize(p.target.filePath("written.jpg")), QSize(20, 15));
        ::unlink(from + "caf\xe9.jpg");
    }

    // After a run the window still shows the picture opened before it (title,
    // both labels, both panes), and "保存图片" writes that picture: the same
    // bytes as before the run.
    void afterARunTheSaveWritesThePictureShown() {
        Panel p;
        p.addPicture("other.jpg", 200, 80);
        p.add("last.gif", test::twoFrameGif(64, 20));
        p.settle(50, 40);
        const QString title = p.w.windowTitle();
        const QString info0 = p.w.LabInfo[0]->text(), info1 = p.w.LabInfo[1]->text();
        const QImage left = p.w.PIC[0]->image(), right = p.w.PIC[1]->image();
        p.seam.paths = {p.scratch.filePath("before.jpg")};
        p.w.SaveNewPicture();
        p.run();
        QVERIFY(p.seam.messages.empty());
        QCOMPARE(filesIn(p.target.path()), (QStringList{"last.gif", "other.jpg"}));
        QCOMPARE(p.w.windowTitle(), title);
        QCOMPARE(p.w.LabInfo[0]->text(), info0);
        QCOMPARE(p.w.LabInfo[1]->text(), info1);
        QCOMPARE(p.w.PIC[0]->image(), left);
        QCOMPARE(p.w.PIC[1]->image(), right);
        p.seam.paths = {p.scratch.filePath("after.jpg")};
        p.w.SaveNewPicture();
        QVERIFY(p.seam.messages.empty());
        QCOMPARE(bytesOf(p.scratch.filePath("after.jpg")), bytesOf(p.scratch.filePath("before.jpg")));
    }

    // While a run works, the window takes no input but the stop: Esc, the
    // panel's "取  消", or a close answered Yes stops it after the pictures
    // in flight (what is written is whole, nothing else is left); a close
    // answered No lets it finish. A stopped run says so and leaves the panel
    // open; the next run's bar starts again from 0.
    void aRunStopsOnEscCancelOrClose_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Esc") << "esc" << true << false;
        QTest::newRow("cancel button") << "cancel" << true << false;
        QTest::newRow("close, Yes") << "close" << true << true;
        QTest::newRow("close, No") << "close-no" << false << false;
    }
    void aRunStopsOnEscCancelOrClose() {
        QFETCH(QString, how);
        QFETCH(bool, stops);
        QFETCH(bool, closes);
        Panel p;
        p.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.w));
        // Enough work (3 megapixels to encode per file) that the run is still
        // going when the window next takes events.
        const int count = 24;
        for (int i = 0; i < count; ++i) p.addPicture(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 400, 300);
        p.settle(2000, 1500);
        p.w.gojulanhu_ButtonClick(QStringLiteral("连压多图"));
        p.w.File1->refresh();
        p.seam.answers = {how == "close-no" ? MsgAnswer::No : MsgAnswer::Yes};
        QScrollBar* quality = p.w.HSQuality[0];
        const int qualityBefore = quality->value();
        bool acted = false;
        QTimer::singleShot(0, this, [&] {
            acted = true;
            QVERIFY(p.w.batchRunning());
            // Input elsewhere in the window is not taken while the run works.
            QTest::mouseClick(quality, Qt::LeftButton, {}, QPoint(quality->width() - 4, quality->height() / 2));
            QTest::keyClick(quality, Qt::Key_Right);
            if (how == "esc") QTest::keyClick(p.w.File1, Qt::Key_Escape);
            else if (how == "cancel") QTest::mouseClick(p.w.XPButton2, Qt::LeftButton);
            else p.w.close();
        });
        static_cast<QAbstractButton*>(p.w.Command3)->click();
        QVERIFY(acted);
        QVERIFY(!p.w.batchRunning());
        QCOMPARE(quality->value(), qualityBefore);

        const QStringList written = filesIn(p.target.path());
        for (const QString& name : written) QCOMPARE(jpegSize(p.target.filePath(name)), QSize(2000, 1500));
        QCOMPARE(written.size() < count, stops);
        QVERIFY(!written.isEmpty());
        QCOMPARE(p.w.isVisible(), !closes);
        const bool asked = how.startsWith("close");
        QCOMPARE(p.seam.messages.size(), size_t(asked + (stops && !closes)));
        if (asked) {
            const MessageRequest& m = p.seam.messages.front();
            QCOMPARE(m.text, QStringLiteral("正在批量压缩，是否停止并退出？"));
            QVERIFY(m.buttons == MsgButtons::YesNo);
            QVERIFY(m.defaultNo);
        }
        if (closes || !stops) return;
        QVERIFY(p.seam.messages.back().text.contains(QStringLiteral("停止")));
        QVERIFY(p.w.Frame2->isVisible());

        QList<int> values;
        connect(p.w.ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
        p.seam.answers = {};
        static_cast<QAbstractButton*>(p.w.Command3)->click();
        QCOMPARE(values.value(0, -1), 0);
        QCOMPARE(values.back(), count);
        QCOMPARE(filesIn(p.target.path()).size(), count);
    }

    // Esc and "取  消" close the panel while no run works.
    void escapeClosesThePanel() {
        Panel p;
        p.w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.w));
        p.w.ShowBatchPanel();
        QVERIFY(p.w.Frame2->isVisible());
        QTest::keyClick(p.w.Dir1, Qt::Key_Escape);
        QVERIFY(!p.w.Frame2->isVisible());
        QVERIFY(p.w.isVisible());
        p.w.ShowBatchPanel();
        QTest::mouseClick(p.w.XPButton2, Qt::LeftButton);
        QVERIFY(!p.w.Frame2->isVisible());
    }

    // "Yes" replaces each source by its JPEG under the same name, and nothing
    // else is left in the folder.
    void sameFolderAnswerYesReplacesEachSource() {
        Panel p;
        p.addPicture("a.jpg", 40, 30);
        p.add("b.gif", test::twoFrameGif(30, 40));
        p.settle(20, 10);
        p.choose(p.source.path(), p.source.path());
        p.seam.answers = {MsgAnswer::Yes};
        p.run();
        QCOMPARE(p.seam.messages.size(), size_t(1));
        QVERIFY(p.seam.messages[0].buttons == MsgButtons::YesNo);
        QCOMPARE(filesIn(p.source.path()), (QStringList{"a.jpg", "b.gif"}));
        for (const char* name : {"a.jpg", "b.gif"}) QCOMPARE(jpegSize(p.source.filePath(name)), QSize(20, 10));
    }

    // A file that cannot be read is skipped and the others are written; a
    // destination that cannot be written stops the run and leaves nothing.
    // Either way one message at the end tells which file and why.
    void failuresAreToldOnceAtTheEnd_data() {
        QTest::addColumn<bool>("targetGone");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("named");
        QTest::newRow("unreadable source") << false << QStringList{"a.jpg", "c.jpg"} << "bad.jpg：";
        QTest::newRow("destination gone") << true << QStringList{} << "无法写入";
    }
    void failuresAreToldOnceAtTheEnd() {
        QFETCH(bool, targetGone);
        QFETCH(QStringList, written);
        QFETCH(QString, named);
        Panel p;
        p.addPicture("a.jpg", 40, 30);
        p.add("bad.jpg", "not a picture at all");
        p.addPicture("c.jpg", 40, 30);
        p.settle(20, 10);
        const QString parent = QFileInfo(p.target.path()).absolutePath();
        const QStringList beside = filesIn(parent);
        if (targetGone) QVERIFY(QDir(p.target.path()).removeRecursively());
        p.run();
        QCOMPARE(p.seam.messages.size(), size_t(1));
        const MessageRequest& m = p.seam.messages[0];
        QVERIFY2(m.text.contains(named), qPrintable(m.text));
        QCOMPARE(m.title, QStringLiteral("操作报告"));
        QCOMPARE(filesIn(p.target.path()), written);
        QCOMPARE(filesIn(parent), beside);
        QVERIFY(!p.w.Frame2->isVisible());
    }

    // The end message lists the first twenty failures and counts the rest;
    // a run without failures has none.
    void reportListsTwentyAndCountsTheRest() {
        BatchReport report;
        report.written = 3;
        QCOMPARE(batchReportText(report), QString());
        for (int i = 0; i < 25; ++i)
            report.skipped << BatchFailure{QStringLiteral("/p/f%1.jpg").arg(i), QStringLiteral("坏了"), {}};
        report.stopped = BatchFailure{QStringLiteral("/q/g.jpg"), QStringLiteral("磁盘已满"), {}};
        const QString text = batchReportText(report);
        QVERIFY(text.contains(QStringLiteral("f19.jpg：坏了")));
        QVERIFY(!text.contains(QStringLiteral("f20.jpg")));
        QVERIFY(text.contains(QStringLiteral("另有 5 张")));
        QVERIFY(text.contains(QStringLiteral("“/q/g.jpg”：磁盘已满")));
    }

    // A click in the source list hands the name to the conversion window,
    // which looks it up in its own folder (the program's, while it is
    // closed); a name it cannot load there changes nothing.
    void fileClickLoadsTheConversionPreview() {
        Panel p;
        const QString name = QStringLiteral("batch-panel-click-%1.bmp").arg(QCoreApplication::applicationPid());
        const QString inProgramFolder = convert::programFolder() + name;
        const struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } remove{inProgramFolder};
        QVERIFY(test::markedPicture(24, 12).save(inProgramFolder, "BMP"));
        p.addPicture(name, 40, 30);
        p.addPicture("only-here.jpg", 40, 30);
        p.w.File1->refresh();
        p.w.ShowBatchPanel();
        auto click = [&](const QString& n) {
            const auto items = p.w.File1->findItems(n, Qt::MatchExactly);
            QCOMPARE(items.size(), 1);
            QTest::mouseClick(p.w.File1->viewport(), Qt::LeftButton, {},
                              p.w.File1->visualItemRect(items.front()).center());
        };
        auto& conversion = convert::conversionState();
        click(name);
        QCOMPARE(conversion.OpenFileName, name);
        QCOMPARE(conversion.CurrentFolder, convert::programFolder());
        QCOMPARE(conversion.SourcePicture.size(), QSize(24, 12));
        click("only-here.jpg");
        QCOMPARE(conversion.OpenFileName, name);
        QCOMPARE(conversion.SourcePicture.size(), QSize(24, 12));
    }
};

QTEST_MAIN(BatchPanelTest)
#include "batch_panel_qtest.moc"
