// Folders kept between runs: each window finds, when it loads again, the
// folder it had when it unloaded; a folder that has gone since falls back to
// the start folder; nothing is kept unless the program names the file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/batch_panel.h"
#include "app/frm_main.h"
#include "convert/conversion_state.h"
#include "convert/form1.h"
#include "platform/folder_lists.h"
#include "platform/remembered_folders.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

// A folder holding one small JPEG picture.
struct PictureFolder {
    QTemporaryDir dir;
    PictureFolder() { test::writeBytes(picture(), test::jpegBytes(test::markedPicture(40, 30))); }
    QString picture() const { return dir.filePath("photo.jpg"); }
    QString folder() const { return dir.path() + "/"; }
};

}  // namespace

class RememberedFoldersTest : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        setFolderMemoryFile(defaultFolderMemoryFile());
        QCOMPARE(folderMemoryFile(), config_.path() + "/velmoran/velmoran.conf");
    }
    void cleanupTestCase() { setFolderMemoryFile({}); }

    void mainWindowKeepsItsPictureFolder() {
        test::ScriptedSeam seam;
        auto pictures = std::make_unique<PictureFolder>();
        {
            frm_Main window;
            // Nothing remembered: the dialogs start in Pictures (else home),
            // never in the program's own folder.
            QCOMPARE(window.state.LastFolder, batchStartFolder());
            window.OpenPicture();  // cancelled
            QCOMPARE(seam.dialogs.back().initialFolder, batchStartFolder());
            QVERIFY(seam.dialogs.back().initialFolder != window.state.ProgramFolder);
            window.OpenPictureFile(pictures->picture());
            QVERIFY(seam.messages.empty());
        }
        {
            frm_Main window;
            QCOMPARE(window.state.LastFolder, pictures->folder());
            window.OpenPicture();  // the dialog, cancelled, starts there
            QCOMPARE(seam.dialogs.back().initialFolder, pictures->folder());
            QCOMPARE(window.state.Quality, 50);  // only folders and the output format are kept
        }
        for (const QString& key : QSettings(folderMemoryFile(), QSettings::IniFormat).allKeys())
            QVERIFY2(key.startsWith("folders/") || key == "main/OutputFormat", qPrintable(key));

        pictures.reset();  // the folder is gone
        frm_Main window;
        QCOMPARE(window.state.LastFolder, batchStartFolder());
    }

    void conversionWindowKeepsItsFolder() {
        test::ScriptedSeam seam;
        auto pictures = std::make_unique<PictureFolder>();
        {
            Form1 window;
            QCOMPARE(convert::conversionState().CurrentFolder, convert::picturesFolder());
            window.OpenDroppedPicture(pictures->picture());
            QCOMPARE(convert::conversionState().CurrentFolder, pictures->folder());
        }
        {
            Form1 window;
            QCOMPARE(convert::conversionState().CurrentFolder, pictures->folder());
            window.Command1_Click();  // the file frame lists that folder
            QVERIFY(window.controls().get<FileList>("File1")->selectName("photo.jpg"));
        }
        pictures.reset();
        Form1 window;
        QCOMPARE(convert::conversionState().CurrentFolder, convert::picturesFolder());
        QVERIFY(seam.messages.empty());
    }

    // The conversion window starts where the main window's picture is, else
    // in its remembered folder, else in the user's Pictures folder (or home):
    // never in the program's own folder, where an installed program sits.
    void conversionWindowStartsWhereThePicturesAre() {
        PictureFolder shown, remembered;
        const QString gone = QDir::tempPath() + "/velmoran-no-such-folder/photo.jpg";
        struct Case {
            const char* name;
            QString mainPicture;
            QString remembered;
            QString start;
        };
        const Case cases[] = {
            {"the main window's picture", shown.picture(), remembered.folder(), shown.folder()},
            {"no picture in the main window", QString(), remembered.folder(), remembered.folder()},
            {"its folder gone", gone, remembered.folder(), remembered.folder()},
            {"nothing remembered", QString(), QString(), convert::picturesFolder()},
            {"the remembered folder gone", QString(), QFileInfo(gone).path(), convert::picturesFolder()},
        };
        for (const Case& c : cases)
            QVERIFY2(convert::startFolder(c.mainPicture, c.remembered) == c.start, c.name);
        QVERIFY(convert::picturesFolder() != convert::programFolder());
        QVERIFY(QFileInfo(convert::picturesFolder()).isDir());

        test::ScriptedSeam seam;
        Form1 window(nullptr, shown.picture());
        QCOMPARE(convert::conversionState().CurrentFolder, shown.folder());
        window.Command1_Click();  // the file frame lists the picture's folder
        QVERIFY(window.controls().get<FileList>("File1")->selectName("photo.jpg"));
    }

    // Both sides of the batch panel come back with their lists and folder
    // strings; each side falls back on its own when its folder is gone.
    void batchPanelKeepsItsFolders() {
        test::ScriptedSeam seam;
        auto source = std::make_unique<PictureFolder>();
        auto target = std::make_unique<PictureFolder>();
        {
            frm_Main window;
            window.Dir1->setPath(source->dir.path());
            window.Dir2->setPath(target->dir.path());
        }
        {
            frm_Main window;
            QCOMPARE(window.Dir1->path(), source->dir.path());
            QCOMPARE(window.state.BatchSourceDir, source->folder());
            QCOMPARE(window.File1->listCount(), 1);
            QCOMPARE(window.Dir2->path(), target->dir.path());
            QCOMPARE(window.state.BatchTargetDir, target->folder());
            QCOMPARE(window.File2->path(), target->dir.path());
        }
        source.reset();
        {
            frm_Main window;
            QCOMPARE(window.state.BatchSourceDir, batchStartFolder());
            QCOMPARE(window.Dir1->path() + "/", batchStartFolder());
            QCOMPARE(window.state.BatchTargetDir, target->folder());
        }
        target.reset();
        frm_Main window;
        QCOMPARE(window.Dir2->path(), QDir::currentPath());
        QVERIFY(window.state.BatchTargetDir.isEmpty());
        QVERIFY(seam.messages.empty());
    }

    // With no source folder remembered the lists start in the user's
    // Pictures folder, else in the home folder; never the program's folder.
    void batchSourceStartsInPicturesElseHome() {
        test::ScriptedSeam seam;
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        QSettings(folderMemoryFile(), QSettings::IniFormat).remove("folders/batch_source");
        for (const bool withPictures : {false, true}) {
            if (withPictures) QVERIFY(QDir(home.path()).mkdir("Pictures"));
            const QString expected = home.path() + (withPictures ? "/Pictures" : "");
            frm_Main window;
            QCOMPARE(window.Dir1->path(), expected);
            QCOMPARE(window.File1->path(), expected);
            QCOMPARE(window.state.BatchSourceDir, expected + "/");
        }
        qputenv("HOME", oldHome);
        QVERIFY(seam.messages.empty());
    }

    // Windows made while no file is named (as in every other test) leave the
    // user's settings alone.
    void nothingKeptWithoutAFile() {
        const QString file = folderMemoryFile();
        QFile::remove(file);
        setFolderMemoryFile({});
        PictureFolder pictures;
        {
            test::ScriptedSeam seam;
            frm_Main main;
            main.OpenPictureFile(pictures.picture());
            Form1 conversion;
            conversion.OpenDroppedPicture(pictures.picture());
        }
        setFolderMemoryFile(file);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(rememberedFolder(RememberedFolder::Pictures, QStringLiteral("/fallback/")),
                 QStringLiteral("/fallback/"));
    }
};

QTEST_MAIN(RememberedFoldersTest)
#include "remembered_folders_qtest.moc"
