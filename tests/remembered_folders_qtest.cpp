// Folders kept between runs: each window finds, when it loads again, the
// folder it had when it unloaded; a folder that has gone since falls back to
// the start folder; nothing is kept unless the program names the file.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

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
            QCOMPARE(window.state.LastFolder, window.state.ProgramFolder);
            window.OpenPictureFile(pictures->picture());
            QVERIFY(seam.messages.empty());
        }
        {
            frm_Main window;
            QCOMPARE(window.state.LastFolder, pictures->folder());
            window.OpenPicture();  // the dialog, cancelled, starts there
            QCOMPARE(seam.dialogs.back().initialFolder, pictures->folder());
            QCOMPARE(window.state.Quality, 50);  // only folders are kept
        }
        for (const QString& key : QSettings(folderMemoryFile(), QSettings::IniFormat).allKeys())
            QVERIFY2(key.startsWith("folders/"), qPrintable(key));

        pictures.reset();  // the folder is gone
        frm_Main window;
        QCOMPARE(window.state.LastFolder, window.state.ProgramFolder);
    }

    void conversionWindowKeepsItsFolder() {
        test::ScriptedSeam seam;
        auto pictures = std::make_unique<PictureFolder>();
        {
            Form1 window;
            QCOMPARE(convert::conversionState().CurrentFolder, convert::programFolder());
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
        QCOMPARE(convert::conversionState().CurrentFolder, convert::programFolder());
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
