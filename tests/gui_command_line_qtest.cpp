// The main program's command line: the arguments it takes, and a picture named
// on it opening at start as "打开图片" would, message included.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

#include "app/command_line.h"
#include "app/frm_main.h"
#include "app/startup.h"
#include "imaging/file_names.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;
using Action = CommandLine::Action;

// Tests the command line at three depths: argument lists handed straight to the parsing functions,
// the built program run as a child process, and windows made in this process by startUp. Slots
// ending in _data supply the rows, and the slot of the same name without that ending runs once per
// row and fetches the columns by name. The start-up tests put a ScriptedSeam in place before any
// window is made, then read the messages it collected and the window's state and title. Their
// screen size is fixed and large, so a start-up warning cannot be mistaken for a message about the
// picture.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// A screen large enough that the start-up shows no warning.
const QSize kLargeScreen(20000, 15000);

}  // namespace

class GuiCommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void parsesArguments_data() {
        QTest::addColumn<QStringList>("args");
        // QFETCH must name the same type as the column, and Action can be a column type only
        // because it is declared as a metatype above.
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("file");  // relative names resolve in the current folder
        const QString cwd = QDir::currentPath() + QLatin1Char('/');
        QTest::newRow("nothing") << QStringList{} << Action::Run << QString();
        QTest::newRow("relative picture") << QStringList{"photo.jpg"} << Action::Run << cwd + "photo.jpg";
        QTest::newRow("absolute picture") << QStringList{"/pics/a b.bmp"} << Action::Run << "/pics/a b.bmp";
        QTest::newRow("help") << QStringList{"--help"} << Action::Help << QString();
        QTest::newRow("short help") << QStringList{"-h"} << Action::Help << QString();
        QTest::newRow("version beside a picture") << QStringList{"a.jpg", "--version"} << Action::Version
                                                  << QString();
        // Help is answered even when an earlier argument is bad, so parsing cannot stop at the
        // first unknown option.
        QTest::newRow("help wins over a bad option") << QStringList{"--bogus", "--help"} << Action::Help
                                                     << QString();
        QTest::newRow("unknown option") << QStringList{"--bogus"} << Action::Error << QString();
        QTest::newRow("two pictures") << QStringList{"a.jpg", "b.jpg"} << Action::Error << QString();
        // An empty argument is an error, unlike no argument at all, which runs the program without
        // a picture.
        QTest::newRow("empty name") << QStringList{""} << Action::Error << QString();
        // After "--" even "--help" is a file name, so it resolves to the current folder plus
        // "--help" and the action stays Run.
        QTest::newRow("name after --") << QStringList{"--", "--help"} << Action::Run << cwd + "--help";
    }
    void parsesArguments() {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(QString, file);
        const CommandLine line = parseCommandLine(args);
        QCOMPARE(line.action, action);
        QCOMPARE(line.file, file);
        // An error text is present exactly when the action is Error; the other actions must leave
        // it empty.
        QCOMPARE(line.error.isEmpty(), action != Action::Error);
    }

    // The toolkit's own options are set aside before the line is checked;
    // ours, names and anything after "--" stay.
    void toolkitOptionsAreSetAside_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("option with its value") << QStringList{"-platform", "offscreen", "a.jpg"} << QStringList{"a.jpg"};
        // "-reverse" takes no value, so "b.jpg" after it must survive, whereas "-platform" in the
        // row above takes "offscreen" away with it.
        QTest::newRow("two dashes and =") << QStringList{"--style=fusion", "-reverse", "b.jpg"} << QStringList{"b.jpg"};
        QTest::newRow("display") << QStringList{"-display", ":1", "--help"} << QStringList{"--help"};
        QTest::newRow("unknown stays") << QStringList{"--bogus", "-style", "x"} << QStringList{"--bogus"};
        QTest::newRow("after --") << QStringList{"--", "-reverse"} << QStringList{"--", "-reverse"};
        // With nothing after it to serve as its value, the option is kept.
        QTest::newRow("value missing") << QStringList{"-style"} << QStringList{"-style"};
    }
    void toolkitOptionsAreSetAside() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, kept);
        QCOMPARE(withoutToolkitOptions(args), kept);
    }

    // The program itself: a bad line gets the usage and status 2, and no
    // display one clear line and status 1, never the toolkit's abort.
    void theProgramAnswersWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "Usage: velmoran";
        QTest::newRow("two pictures") << QStringList{"a.jpg", "b.jpg"} << 2 << "Usage: velmoran";
        QTest::newRow("no display") << QStringList{} << 1 << "velmoran: no display";
        QTest::newRow("a picture, no display") << QStringList{"a.jpg"} << 1 << "velmoran: no display";
    }
    void theProgramAnswersWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        const QString program = qEnvironmentVariable("VELMORAN_GUI");
        if (program.isEmpty()) QSKIP("VELMORAN_GUI names no program");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets a changed copy of the environment. Without this, a display or an
        // offscreen platform inherited from the test run would let it start normally and the "no
        // display" rows would fail.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.start(program, args);
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // The exit code means something only after a normal exit, so an abort is ruled out first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // The expected text may open the output or follow a blank line, which leaves room for an
        // error message ahead of the usage.
        QVERIFY2(err.startsWith(says) || err.contains("\n\n" + says), qPrintable(err));
        // One newline means one line in total, so extra complaints from the toolkit would fail
        // here.
        if (status == 1) QCOMPARE(err.count('\n'), 1);
    }

    void pictureOnTheLineOpensAtStart() {
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.jpg");
        QVERIFY(test::writeBytes(path, test::jpegBytes(test::markedPicture(120, 80))));
        test::ScriptedSeam seam;
        const auto window = startUp(kLargeScreen, path);
        QVERIFY(seam.messages.empty());
        QCOMPARE(window->state.PictureFile, path);
        // A width that was never set counts as 0 and fails the comparison.
        QCOMPARE(window->state.OriginalWidth.value_or(0), 120.0);
        QCOMPARE(window->windowTitle(), QDir::toNativeSeparators(path));
        QCOMPARE(window->state.LastFolder, dir.path() + "/");
    }

    // A name that is not UTF-8 keeps its bytes from the line to the opened picture.
    void aNameThatIsNotUtf8OnTheLineOpens() {
        QTemporaryDir dir;
        // The byte E9 followed by "." is not valid UTF-8, since E9 would have to be followed by
        // continuation bytes.
        const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
        QVERIFY(test::writeBytes(dir.filePath("plain.jpg"), test::jpegBytes(test::markedPicture(120, 80))));
        // The picture is written under a plain name first and renamed with the system call, which
        // takes the raw bytes without a conversion through QString.
        QCOMPARE(::rename(QFile::encodeName(dir.filePath("plain.jpg")).constData(), path.constData()), 0);
        // As in main, the first entry is the program's name and the count of 2 includes it.
        const char* argv[] = {"velmoran", path.constData()};
        const CommandLine line = parseCommandLine(argumentsOf(2, argv));
        QCOMPARE(fileNameBytes(line.file), path);
        test::ScriptedSeam seam;
        const auto window = startUp(kLargeScreen, line.file);
        QVERIFY(seam.messages.empty());
        QCOMPARE(window->state.OriginalWidth.value_or(0), 120.0);
        // The title shows the undecodable byte as the four characters \xE9, while the name used
        // for opening keeps the byte itself.
        QCOMPARE(window->windowTitle(), dir.path() + "/caf\\xE9.jpg");
        ::unlink(path.constData());
    }

    // A file that is not a picture, or is missing, is reported with the very
    // text the open dialog's route gives; the window stays empty.
    void badPictureGivesTheOpenMessage_data() {
        QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
        QTest::newRow("not a picture") << QByteArray("just some text");
        QTest::newRow("missing") << QByteArray();
    }
    void badPictureGivesTheOpenMessage() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.jpg");
        if (!bytes.isEmpty()) QVERIFY(test::writeBytes(path, bytes));

        test::ScriptedSeam seam;
        frm_Main viaDialog;
        // The path is queued before OpenPicture runs, as the answer to its file dialog.
        seam.paths.push_back(path);
        viaDialog.OpenPicture();
        // This check also guards the index 0 used below; QCOMPARE leaves the test when it fails.
        QCOMPARE(seam.messages.size(), size_t(1));

        // The same seam is still in place, so the start-up's message lands at index 1, beside the
        // dialog's at index 0.
        const auto window = startUp(kLargeScreen, path);
        QCOMPARE(seam.messages.size(), size_t(2));
        QCOMPARE(seam.messages[1].text, seam.messages[0].text);
        QCOMPARE(seam.messages[1].title, seam.messages[0].title);
        QVERIFY(window->state.PictureFile.isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral("Velmoran"));
    }
};

// Supplies main with the application object that the windows need; the moc output is included
// after the class because Q_OBJECT is used in a source file.
QTEST_MAIN(GuiCommandLineTest)
#include "gui_command_line_qtest.moc"
