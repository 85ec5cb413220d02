// The open and save dialog tells files apart by their names alone, so that a
// folder such as /proc, whose files block a reader, never freezes it.

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/file_dialog.h"
#include "platform/ui_seam.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

// PNG bytes under names that say something else, or nothing.
const char* const kNames[] = {"kmsg", "photo.jpg", "notes.txt"};

QString typeByName(const QString& name) {
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
}

}  // namespace

class FileDialogTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (const char* name : kNames) QVERIFY(picture.save(dir_.filePath(name), "PNG"));
        QCOMPARE(QMimeDatabase().mimeTypeForFile(dir_.filePath("kmsg")).name(), QStringLiteral("image/png"));
    }

    void theProviderGoesByNamesOnly() {
        const NamesOnlyIconProvider icons;
        for (const char* name : kNames) {
            const QFileInfo info(dir_.filePath(name));
            QCOMPARE(icons.type(info), typeByName(name));
            QVERIFY(!icons.icon(info).isNull());
        }
        QCOMPARE(icons.type(QFileInfo(dir_.path())), QFileIconProvider().type(QFileInfo(dir_.path())));
    }

    // The dialog the seam shows lists the requested folder with those types.
    void theDialogListsByNamesOnly() {
        FileDialogRequest request;
        request.initialFolder = dir_.path();
        request.nameFilters = {QStringLiteral("All (*)")};
        const auto dialog = makeFileDialog(nullptr, request);
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->directory().absolutePath(), dir_.path());
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        for (const char* name : kNames) {
            const QString path = dir_.filePath(name);
            QTRY_COMPARE(model->type(model->index(path)), typeByName(name));
        }
    }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_qtest.moc"
