// Files dragged onto the windows: what a drag offers, the main window and the
// conversion window taking a picture, and everything else refused by the drag
// cursor without a message.

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <cstdio>

#include "app/frm_main.h"
#include "app/main_drops.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "imaging/file_names.h"
#include "platform/file_drops.h"
#include "platform/folder_lists.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;
using Kind = DroppedItem::Kind;

Q_DECLARE_METATYPE(DroppedItem::Kind)

namespace {

// A folder with pictures, a text file and a subfolder.
struct DropFolder {
    QTemporaryDir dir;
    DropFolder() {
        for (const char* name : {"photo.jpg", "second.jpg", "UPPER.JPG"})
            test::writeBytes(dir.filePath(name), test::jpegBytes(test::markedPicture(40, 30)));
        test::markedPicture(20, 10).save(dir.filePath("shot.png"));
        test::writeBytes(dir.filePath("notes.txt"), "text");
        test::writeBytes(dir.filePath("sheet.pdf"), "%PDF-1.4\n");
        QDir(dir.path()).mkdir("sub");
        QDir(dir.path()).mkdir("folder.jpg");
    }
    QString path(const QString& name) const { return name.contains(':') ? name : dir.filePath(name); }
    QUrl url(const QString& name) const {
        return name.contains(':') ? QUrl(name) : QUrl::fromLocalFile(dir.filePath(name));
    }
};

std::unique_ptr<QMimeData> dragOf(const DropFolder& folder, const QStringList& names) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& n : names) urls << folder.url(n);
    data->setUrls(urls);
    return data;
}

// Whether `window` takes the drag as the cursor enters and moves over it.
bool takesDrag(QWidget& window, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    if (enter.isAccepted() != move.isAccepted()) qWarning("enter and move disagree");
    return enter.isAccepted() && move.isAccepted();
}

// Drops `data` on `window` and lets the queued opening run.
bool drop(QWidget& window, const QMimeData& data) {
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    QCoreApplication::processEvents();
    return event.isAccepted();
}

}  // namespace

class FileDropsTest : public QObject {
    Q_OBJECT
private slots:
    void classifiesTheFirstAddress_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("taken");
        QTest::newRow("picture") << QStringList{"photo.jpg"} << false << Kind::Picture << "photo.jpg";
        QTest::newRow("capital extension") << QStringList{"UPPER.JPG"} << false << Kind::Picture << "UPPER.JPG";
        QTest::newRow("kind the window does not open") << QStringList{"shot.png"} << false << Kind::None << "";
        QTest::newRow("text file") << QStringList{"notes.txt"} << false << Kind::None << "";
        QTest::newRow("missing file") << QStringList{"gone.jpg"} << false << Kind::None << "";
        QTest::newRow("folder, not taken") << QStringList{"sub"} << false << Kind::None << "";
        QTest::newRow("folder, taken") << QStringList{"sub"} << true << Kind::Folder << "sub";
        QTest::newRow("folder named like a picture") << QStringList{"folder.jpg"} << false << Kind::None << "";
        QTest::newRow("remote address") << QStringList{"https://example.com/photo.jpg"} << false << Kind::None
                                        << "";
        QTest::newRow("several: the first counts") << QStringList{"second.jpg", "notes.txt", "photo.jpg"}
                                                   << false << Kind::Picture << "second.jpg";
        QTest::newRow("several: first refused") << QStringList{"notes.txt", "photo.jpg"} << false << Kind::None
                                                << "";
    }
    void classifiesTheFirstAddress() {
        QFETCH(QStringList, names);
        QFETCH(bool, folders);
        QFETCH(Kind, kind);
        QFETCH(QString, taken);
        DropFolder folder;
        const auto data = dragOf(folder, names);
        const DroppedItem item = classifyDrop(data.get(), {QString::fromLatin1(kDroppedPicturePattern), folders});
        QCOMPARE(item.kind, kind);
        QCOMPARE(item.path, taken.isEmpty() ? QString() : folder.path(taken));
    }

    // A file manager sends the name's bytes percent-escaped; a name that is
    // not UTF-8 keeps them (the toolkit's URLs would make them U+FFFD).
    void aDroppedNameThatIsNotUtf8KeepsItsBytes() {
        DropFolder folder;
        const QByteArray base = QFile::encodeName(folder.dir.path());
        QCOMPARE(::rename(base + "/photo.jpg", base + "/caf\xe9.jpg"), 0);
        QMimeData data;
        data.setData("text/uri-list", "# from a file manager\r\nfile://" + base.toPercentEncoding("/") +
                                          "/caf%E9.jpg\r\nfile:///tmp/other.jpg\r\n");
        const DroppedItem item = classifyDrop(&data, {QString::fromLatin1(kDroppedPicturePattern), false});
        QCOMPARE(item.kind, Kind::Picture);
        QCOMPARE(fileNameBytes(item.path), base + "/caf\xe9.jpg");

        test::ScriptedSeam seam;
        frm_Main window;
        QVERIFY(takesDrag(window, data));
        QVERIFY(drop(window, data));
        QVERIFY(seam.messages.empty());
        QCOMPARE(window.state.PictureFile, item.path);
        QCOMPARE(window.windowTitle(), folder.dir.path() + "/caf\\xE9.jpg");
        ::rename(base + "/caf\xe9.jpg", base + "/photo.jpg");
    }

    void textIsNoDrop() {
        QMimeData text;
        text.setText(QStringLiteral("/tmp/photo.jpg"));
        QCOMPARE(classifyDrop(&text, {QStringLiteral("*.jpg"), true}).kind, Kind::None);
    }

    void mainWindowOpensTheFirstDroppedPicture() {
        DropFolder folder;
        test::ScriptedSeam seam;
        frm_Main window;
        const auto several = dragOf(folder, {"second.jpg", "photo.jpg"});
        QVERIFY(takesDrag(window, *several));
        QVERIFY(drop(window, *several));
        QCOMPARE(window.state.PictureFile, folder.path("second.jpg"));
        QCOMPARE(window.windowTitle(), QDir::toNativeSeparators(folder.path("second.jpg")));
        QVERIFY(seam.messages.empty());
    }

    void mainWindowRefusesWhatItCannotOpen_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("text file") << QStringList{"notes.txt"};
        QTest::newRow("kind it does not open") << QStringList{"sheet.pdf"};
        QTest::newRow("picture behind a text file") << QStringList{"notes.txt", "photo.jpg"};
    }
    void mainWindowRefusesWhatItCannotOpen() {
        QFETCH(QStringList, names);
        DropFolder folder;
        test::ScriptedSeam seam;
        frm_Main window;
        const auto data = dragOf(folder, names);
        QVERIFY(!takesDrag(window, *data));
        QVERIFY(!drop(window, *data));
        QVERIFY(window.state.PictureFile.isEmpty());
        QVERIFY(seam.messages.empty());
    }

    // A folder opens the batch panel with its lists on that folder; a folder
    // named like a picture is a folder too.
    void mainWindowTakesAFolderForTheBatch_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("folder");
        QTest::newRow("folder") << QStringList{"sub"} << "sub";
        QTest::newRow("named like a picture") << QStringList{"folder.jpg", "photo.jpg"} << "folder.jpg";
        QTest::newRow("the drop's own folder") << QStringList{"."} << "";
    }
    void mainWindowTakesAFolderForTheBatch() {
        QFETCH(QStringList, names);
        QFETCH(QString, folder);
        DropFolder dropped;
        test::ScriptedSeam seam;
        frm_Main window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto data = dragOf(dropped, names);
        QVERIFY(takesDrag(window, *data));
        QVERIFY(drop(window, *data));
        const QString path = QDir::cleanPath(dropped.dir.filePath(folder));
        QVERIFY(window.Frame2->isVisible());
        QCOMPARE(window.Dir1->path(), path);
        QCOMPARE(window.File1->path(), path);
        QCOMPARE(window.state.BatchSourceDir, path + "/");
        QVERIFY(window.state.PictureFile.isEmpty());
        if (folder.isEmpty()) QCOMPARE(window.File1->listCount(), 4);  // three JPEG files and the PNG
        // The only message is the panel's own warning that no picture is open.
        QCOMPARE(seam.messages.size(), size_t(1));
    }

    // The lists move to the picture's folder, it is chosen there and drawn at
    // 100 per cent, as after "打开文件", a click and "确  定".
    void conversionWindowOpensADroppedPicture() {
        DropFolder folder;
        test::ScriptedSeam seam;
        Form1 window;
        const auto pdf = dragOf(folder, {"sheet.pdf"});
        QVERIFY(!takesDrag(window, *pdf));
        const auto jpg = dragOf(folder, {"photo.jpg", "second.jpg"});
        QVERIFY(takesDrag(window, *jpg));
        QVERIFY(drop(window, *jpg));
        auto& state = convert::conversionState();
        QCOMPARE(state.CurrentFolder, folder.dir.path() + "/");
        QCOMPARE(state.OpenFileName, QStringLiteral("photo.jpg"));
        QCOMPARE(state.SourcePicture.size(), QSize(40, 30));
        QCOMPARE(state.ZoomPercent, 100);
        QVERIFY(!window.saveMode());
        QVERIFY(!window.controls().find("Frame2")->isVisibleTo(&window));
        QVERIFY(seam.messages.empty());
    }
};

QTEST_MAIN(FileDropsTest)
#include "file_drops_qtest.moc"
