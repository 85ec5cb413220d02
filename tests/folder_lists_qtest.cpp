// The drive, folder and file lists: what they show for a folder made here.

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/file_names.h"
#include "platform/disk_paths.h"
#include "platform/folder_lists.h"

using namespace velmoran;

namespace {

void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Makes an empty file under a name given as bytes, UTF-8 or not.
void touchBytes(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
}

}  // namespace

class FolderListsTest : public QObject {
    Q_OBJECT
private slots:
    void patternIgnoresCase_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        const QString kinds = "*.bmp;*.jpg;*.gif";
        QTest::newRow("lower") << kinds << "a.bmp" << true;
        QTest::newRow("upper") << kinds << "B.JPG" << true;
        QTest::newRow("mixed") << kinds << "c.Gif" << true;
        QTest::newRow("other type") << kinds << "d.png" << false;
        QTest::newRow("extension inside the name") << kinds << "e.bmp.txt" << false;
        QTest::newRow("no extension") << kinds << "bmp" << false;
        QTest::newRow("spaces around patterns") << " *.png ; *.JPG " << "f.jpg" << true;
        QTest::newRow("*.* takes a name without a dot") << "*.*" << "README" << true;
        QTest::newRow("* among others") << "*.png;*" << "g.txt" << true;
        QTest::newRow("? is one character") << "img?.JPG" << "IMG7.jpg" << true;
        QTest::newRow("? is not two") << "img?.jpg" << "img10.jpg" << false;
        QTest::newRow("a whole name") << "thumbs.db;*.gif" << "Thumbs.DB" << true;
        QTest::newRow("no pattern") << "" << "a.bmp" << false;
    }
    void patternIgnoresCase() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(matchesPattern(name, pattern), listed);
        QCOMPARE(NamePattern(pattern).matches(name), listed);  // prepared once, as the lists use it
    }

    void fileListSortsAsAPersonExpects() {
        QTemporaryDir dir;
        for (const char* n : {"img10.jpg", "img2.BMP", "Img1.gif", "notes.txt", "b.bmp"})
            touch(dir.filePath(n));
        QDir(dir.path()).mkdir("sub.bmp");  // a folder is not a file
        // Neither is a pipe, which would block a reader; nor is a temporary
        // file left by a stopped write.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.jpg")).constData(), 0600), 0);
        touch(dir.filePath(".vmA1b2C3.part"));
        FileList files;
        files.setPattern("*.bmp;*.jpg;*.gif");
        files.setPath(dir.path());
        QStringList shown;
        for (int i = 0; i < files.listCount(); ++i) shown << files.list(i);
        QCOMPARE(shown, QStringList({"b.bmp", "Img1.gif", "img2.BMP", "img10.jpg"}));
        QVERIFY(files.fileName().isEmpty());
        QVERIFY(files.selectName("img2.BMP"));
        QCOMPARE(files.fileName(), QString("img2.BMP"));
    }

    // A name longer than the list is shortened in its middle, never cut off
    // at the edge, and its whole text is the row's tooltip.
    void longNamesAreShortenedInTheMiddle() {
        QTemporaryDir dir;
        const QString name = "IMG_20231015_holiday_at_the_sea_123456.jpg";
        touch(dir.filePath(name));
        FileList files;
        files.setPattern("*.jpg");
        files.resize(97, 200);  // the batch panel's width
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        files.setPath(dir.path());
        QCOMPARE(files.textElideMode(), Qt::ElideMiddle);
        QCOMPARE(files.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(files.visualItemRect(files.item(0)).right() <= files.viewport()->width());
        QCOMPARE(files.item(0)->toolTip(), name);
        files.resize(600, 200);  // wider: the rows follow
        QTRY_VERIFY(files.visualItemRect(files.item(0)).width() > 400);
    }

    void dirListShowsAncestorsThenSubfolders() {
        QTemporaryDir dir;
        QDir root(dir.path());
        for (const char* n : {"a/x10", "a/x9", "a/Y"}) root.mkpath(n);
        DirList dirs;
        QSignalSpy changed(&dirs, &DirList::Change);
        dirs.setPath(root.filePath("a"));
        QCOMPARE(changed.count(), 1);
        const int depth = root.filePath("a").count('/') + 1;  // "/" and each folder
        QCOMPARE(dirs.ancestorCount(), depth);
        QCOMPARE(dirs.folderAt(0), QString("/"));
        QCOMPARE(dirs.folderAt(depth - 1), root.filePath("a"));
        QCOMPARE(dirs.currentRow(), depth - 1);
        QCOMPARE(dirs.folderAt(depth), root.filePath("a/x9"));
        QCOMPARE(dirs.folderAt(depth + 1), root.filePath("a/x10"));
        QCOMPARE(dirs.folderAt(depth + 2), root.filePath("a/Y"));
        dirs.setPath(root.filePath("a/"));  // the same folder: no change
        QCOMPARE(changed.count(), 1);
        // Choosing an ancestor (activation, as a double-click) moves there.
        emit dirs.itemActivated(dirs.item(depth - 2));
        QCOMPARE(dirs.path(), dir.path());
        QCOMPARE(changed.count(), 2);
    }

    // A folder typed into the folder list: "/" or "~" opens the line; Enter
    // on a folder moves there, on anything else keeps the line and the path.
    void aFolderCanBeTyped_data() {
        QTest::addColumn<QString>("first");  // the key that opens the line
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("reached");  // relative to the scratch folder; empty: no move
        QTest::newRow("absolute") << "/" << "SCRATCH/a/b" << "a/b";
        QTest::newRow("Ctrl+L starts from the folder shown") << "" << "/b" << "a/b";
        QTest::newRow("home") << "~" << "" << "~";
        QTest::newRow("missing") << "/" << "SCRATCH/none" << "";
        QTest::newRow("a file") << "/" << "SCRATCH/a/f.jpg" << "";
    }
    void aFolderCanBeTyped() {
        QFETCH(QString, first);
        QFETCH(QString, rest);
        QFETCH(QString, reached);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("a/b");
        touch(dir.filePath("a/f.jpg"));
        DirList dirs;
        dirs.resize(200, 200);
        dirs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dirs));
        dirs.setPath(dir.filePath("a"));
        QSignalSpy changed(&dirs, &DirList::Change);
        if (first.isEmpty()) QTest::keyClick(&dirs, Qt::Key_L, Qt::ControlModifier);
        else QTest::keyClicks(&dirs, first);
        auto* line = dirs.findChild<QLineEdit*>();
        QVERIFY(line && line->isVisible());
        if (first.isEmpty()) QCOMPARE(line->text(), dir.filePath("a"));
        QTest::keyClicks(line, QString(rest).replace("SCRATCH", dir.path().mid(1)));
        QTest::keyClick(line, Qt::Key_Return);
        if (reached.isEmpty()) {
            QCOMPARE(dirs.path(), dir.filePath("a"));
            QVERIFY(line->isVisible());
            QCOMPARE(changed.count(), 0);
            QTest::keyClick(line, Qt::Key_Escape);
            QVERIFY(!line->isVisible());
            return;
        }
        QCOMPARE(dirs.path(), reached == "~" ? QDir::homePath() : dir.filePath(reached));
        QVERIFY(!line->isVisible());
        QCOMPARE(changed.count(), 1);
    }

    // Latin-1 names from an old disk: listed readably, and every row still
    // leads to its file or folder by the name's own bytes.
    void namesThatAreNotUtf8AreListedAndReachTheirFiles() {
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path());
        QCOMPARE(::mkdir(base + "/d\xe9p\xf4t", 0700), 0);
        touchBytes(base + "/caf\xe9.jpg");
        touchBytes(base + "/plain.jpg");
        touchBytes(base + "/d\xe9p\xf4t/r\xe9sum\xe9.GIF");

        FileList files;
        files.setPattern("*.jpg;*.gif");
        files.setPath(dir.path());
        QCOMPARE(files.listCount(), 2);
        QCOMPARE(files.item(0)->text(), QString("caf\\xE9.jpg"));
        QCOMPARE(fileNameBytes(dir.path() + '/' + files.list(0)), base + "/caf\xe9.jpg");
        QCOMPARE(files.list(1), QString("plain.jpg"));
        QVERIFY(files.selectName(files.list(0)));
        QCOMPARE(files.fileName(), files.list(0));
        // A name box filled from the list gives the file's own name back.
        QCOMPARE(files.nameShown("caf\\xE9.jpg"), files.list(0));
        QCOMPARE(files.nameShown("typed.jpg"), QString("typed.jpg"));

        DirList dirs;
        dirs.setPath(dir.path());
        const int sub = dirs.ancestorCount();
        QCOMPARE(dirs.count(), sub + 1);
        QCOMPARE(dirs.item(sub)->text().trimmed(), QString("d\\xE9p\\xF4t"));
        emit dirs.itemActivated(dirs.item(sub));
        QCOMPARE(fileNameBytes(dirs.path()), base + "/d\xe9p\xf4t");
        QCOMPARE(dirs.ancestorCount(), sub + 1);
        QCOMPARE(dirs.item(sub)->text().trimmed(), QString("d\\xE9p\\xF4t"));
        QCOMPARE(dirs.folderAt(sub - 1), dir.path());
        files.setPath(dirs.path());
        QCOMPARE(files.listCount(), 1);
        QCOMPARE(files.item(0)->text(), QString("r\\xE9sum\\xE9.GIF"));
        QVERIFY(isRegularFilePath(dirs.path() + '/' + files.list(0)));
        // The toolkit cannot remove these names: the test does.
        for (const char* name : {"/caf\xe9.jpg", "/d\xe9p\xf4t/r\xe9sum\xe9.GIF"}) ::unlink(base + name);
        ::rmdir(base + "/d\xe9p\xf4t");
    }

    // What the toolkit's dialog gives for a name that is not UTF-8 (U+FFFD
    // for each such byte) is taken back to the file's own name.
    void decodedPathsAreTakenBackToTheirBytes_data() {
        QTest::addColumn<QByteArray>("asked");  // the file the toolkit decoded
        QTest::addColumn<QByteArray>("found");  // empty: the path comes back as it was
        QTest::newRow("Latin-1 name") << QByteArray("caf\xe9.jpg") << QByteArray("caf\xe9.jpg");
        QTest::newRow("UTF-8 name") << QByteArray("na\xc3\xafve.jpg") << QByteArray("na\xc3\xafve.jpg");
        QTest::newRow("two names decode alike") << QByteArray("tw\xe9.jpg") << QByteArray();
        QTest::newRow("no such file") << QByteArray("gone\xe9.jpg") << QByteArray();
    }
    void decodedPathsAreTakenBackToTheirBytes() {
        QFETCH(QByteArray, asked);
        QFETCH(QByteArray, found);
        QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        for (const char* name : {"caf\xe9.jpg", "na\xc3\xafve.jpg", "tw\xe9.jpg", "tw\xe8.jpg"})
            touchBytes(base + name);
        const QString decoded = QFile::decodeName(base + asked);
        const QString taken = pathOnDisk(decoded);
        if (found.isEmpty()) QCOMPARE(taken, decoded);
        else QCOMPARE(fileNameBytes(taken), base + found);
        for (const char* name : {"caf\xe9.jpg", "tw\xe9.jpg", "tw\xe8.jpg"}) ::unlink(base + name);
    }

    void driveListHoldsTheRootAndFindsAPathsVolume() {
        DriveList drives;
        QVERIFY(drives.findData("/") >= 0);
        QSignalSpy changed(&drives, &DriveList::Change);
        drives.setDrive(QDir::rootPath());
        QCOMPARE(drives.drive(), QString("/"));
        drives.setDrive(QDir::tempPath());
        QVERIFY(QDir::tempPath().startsWith(drives.drive()));
    }
};

QTEST_MAIN(FolderListsTest)
#include "folder_lists_qtest.moc"
