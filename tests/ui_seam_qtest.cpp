// The real message boxes behind the seam: the button Enter presses in a
// question, and the pointer shown while a box is up.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/picture_box.h"
#include "platform/ui_seam.h"

using namespace velmoran;

class UiSeamTest : public QObject {
    Q_OBJECT

    struct Seen {
        QString defaultButton;
        Qt::CursorShape pointer = Qt::BlankCursor;
    };

    // Shows a box; once it is up, notes its default button and the pointer
    // and presses `key` in it.
    static MsgAnswer showAndPress(MsgButtons buttons, int key, Seen& seen) {
        QTimer::singleShot(0, [&seen, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
            const QCursor* over = QGuiApplication::overrideCursor();
            seen.pointer = over ? over->shape() : Qt::ArrowCursor;
            QTest::keyClick(box, Qt::Key(key));
        });
        return showMessage(nullptr, QStringLiteral("文件“a.jpg”已经存在。\n要替换它吗？"), QStringLiteral("Save JPEG"),
                           MsgIcon::Question, buttons);
    }

private slots:
    void enterInAQuestionAnswersNo() {
        Seen seen;
        QCOMPARE(showAndPress(MsgButtons::YesNo, Qt::Key_Return, seen), MsgAnswer::No);
        QCOMPARE(seen.defaultButton, QStringLiteral("否(&N)"));
        QCOMPARE(showAndPress(MsgButtons::YesNo, Qt::Key_Y, seen), MsgAnswer::Yes);
    }

    void aBoxShowsTheNormalPointerOverTheHourglass() {
        setScreenMousePointer(MousePointer::Hourglass);
        Seen seen;
        QCOMPARE(showAndPress(MsgButtons::Ok, Qt::Key_Return, seen), MsgAnswer::Ok);
        QCOMPARE(seen.pointer, Qt::ArrowCursor);
        // The step's hourglass is back once the box has gone.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        setScreenMousePointer(MousePointer::Default);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(UiSeamTest)
#include "ui_seam_qtest.moc"
