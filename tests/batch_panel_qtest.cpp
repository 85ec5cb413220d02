// The main window's batch panel: its lists kept in step with the folders the
// run uses, the click of the source file list, and the run through the panel
// as the user drives it.

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/batch_panel.h"
#include "app/frm_main.h"
#include "convert/conversion_state.h"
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

// A window with its panel open on two scratch folders, as the user leaves it
// after choosing them.
struct Panel {
    test::ScriptedSeam seam;
    frm_Main w;
    QTemporaryDir source;
    QTemporaryDir target;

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
    // three picture patterns are listed, letter case ignored.
    void changesKeepTheFoldersInStep() {
        Panel p;
        for (const char* name : {"a.jpg", "B.JPG", "c.bmp", "d.Gif", "e.jpeg", "f.png", "g.ico", "h.txt"})
            p.add(name, "x");
        QDir(p.source.path()).mkdir("sub.jpg");
        p.w.Dir1->setPath(p.target.path());
        p.w.Dir1->setPath(p.source.path());
        QCOMPARE(p.w.state.BatchSourceDir, withSlash(p.source.path()));
        QCOMPARE(listed(p.w.File1), (QStringList{"a.jpg", "B.JPG", "c.bmp", "d.Gif"}));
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
        p.add("photo.png", "x");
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

    // A click in the source list hands the name to the conversion window,
    // which looks it up in its own folder (the program's, while it is
    // closed); a name it cannot load there changes nothing.
    void fileClickLoadsTheConversionPreview() {
        Panel p;
        const QString name = QStringLiteral("batch-panel-click-%1.bmp").arg(QCoreApplication::applicationPid());
        const QString inProgramFolder = convert::programFolder() + name;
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
        QFile::remove(inProgramFolder);
    }
};

QTEST_MAIN(BatchPanelTest)
#include "batch_panel_qtest.moc"
