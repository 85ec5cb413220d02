// The main window's proportional layout: the designed size as a minimum, every
// control scaled from its designed geometry by the window's growth, the
// labels' one font size, and no drift over many resizes.

#include <QLabel>
#include <QScrollBar>
#include <QToolBar>
#include <QtTest>

#include "app/frm_main.h"
#include "app/proportional_layout.h"
#include "platform/picture_box.h"
#include "platform/raster_ops.h"
#include "platform/xp_widgets.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

const QSize kDesigned(1016, 714);  // 15240 x 10710 twips

bool leftAlone(const QString& name) {
    return name == "PIC" || name == "picSelect" || name == "picBack" || name == "SL" || name.startsWith("mnu");
}

QRect placeOf(const QWidget* w) {
    if (auto* box = qobject_cast<const PictureBox*>(w))
        return QRect(roundToPixel(box->Left()), roundToPixel(box->Top()), roundToPixel(box->Width()),
                     roundToPixel(box->Height()));
    return w->geometry();
}

QRect expectedPlace(const QRectF& d, float rx, float ry) {
    return QRect(roundToPixel(d.x() * rx), roundToPixel(d.y() * ry), roundToPixel(d.width() * rx),
                 roundToPixel(d.height() * ry));
}

// Every control where the layout rules put it for the window's ratios; an
// empty string when all are.
QString misplaced(const frm_Main& w) {
    const float rx = w.layout.RatioX, ry = w.layout.RatioY;
    const auto& entries = w.controls().entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ControlEntry& e = entries[i];
        const QRectF d = w.layout.DesignLayout[i];
        const QString what = QStringLiteral("%1(%2)").arg(e.name).arg(e.index);
        QRect expected = expectedPlace(d, rx, ry);
        QRect actual = placeOf(e.widget);
        if (auto* label = qobject_cast<const QLabel*>(e.widget)) {
            if (label->font().pointSizeF() != w.layout.DesignFontSize * (rx + ry) / 2) return what + " font";
            if (e.name == "LabInfo") {
                expected.setSize(label->sizeHint());
                actual.setSize(label->size());
            }
        } else if (leftAlone(e.name) || e.name == "HS" || e.name == "VS") {
            continue;
        } else if (qobject_cast<const QToolBar*>(e.widget)) {
            expected = QRect(0, 0, w.width(), roundToPixel(d.height()));
        }
        if (actual != expected)
            return QStringLiteral("%1 at %2,%3 %4x%5")
                .arg(what)
                .arg(actual.x())
                .arg(actual.y())
                .arg(actual.width())
                .arg(actual.height());
    }
    return QString();
}

void resizeTo(frm_Main& w, QSize size) {
    w.resize(size);
    QTRY_COMPARE(w.size(), size);
}

}  // namespace

class ProportionalLayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Measured the same way at load and at a resize: ratios of exactly 1, and
    // every control at its designed place, every label at the reference size.
    void theDesignedSizeIsTheDesign() {
        test::ScriptedSeam seam;
        frm_Main w;
        QCOMPARE(w.layout.DesignWidth, 15240);
        QCOMPARE(w.layout.DesignHeight, 10710);
        QCOMPARE(designedSize(w.layout), kDesigned);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        resizeTo(w, QSize(1300, 900));
        resizeTo(w, kDesigned);
        QCOMPARE(w.layout.RatioX, 1.0f);
        QCOMPARE(w.layout.RatioY, 1.0f);
        QCOMPARE(misplaced(w), QString());
        QCOMPARE(w.gojulanhu->geometry(), QRect(0, 0, 1016, 37));
        QCOMPARE(w.picC[0]->geometry(), QRect(24, 152, 480, 509));
    }

    // In the normal state a window smaller than designed in either direction
    // is set back to the designed size, and the layout is left as it was.
    void aSmallerWindowIsSetBack_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider, less high") << QSize(1200, 700);
        QTest::newRow("narrower, higher") << QSize(1000, 900);
        QTest::newRow("both smaller") << QSize(600, 400);
    }
    void aSmallerWindowIsSetBack() {
        QFETCH(QSize, size);
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        resizeTo(w, QSize(1270, 1071));
        w.resize(size);
        QTRY_COMPARE(w.size(), kDesigned);
        QCOMPARE(misplaced(w), QString());
    }

    // What a resize does by the window's state: a smaller size is only set
    // back in the normal state, the ratios keep their last values until a
    // size at least as large as designed comes.
    void theStepByState_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("states");
        QTest::addColumn<int>("step");
        QTest::addColumn<float>("ratioX");
        QTest::newRow("normal, smaller") << QSize(1200, 700) << int(Qt::WindowNoState) << int(ResizeStep::SnapBack) << 1.5f;
        QTest::newRow("maximised, smaller") << QSize(800, 600) << int(Qt::WindowMaximized) << int(ResizeStep::KeepLayout) << 1.5f;
        QTest::newRow("minimised") << QSize(2032, 714) << int(Qt::WindowMinimized) << int(ResizeStep::Leave) << 1.5f;
        QTest::newRow("maximised, larger") << QSize(2032, 714) << int(Qt::WindowMaximized) << int(ResizeStep::Scale) << 2.0f;
        QTest::newRow("designed") << kDesigned << int(Qt::WindowNoState) << int(ResizeStep::Scale) << 1.0f;
    }
    void theStepByState() {
        QFETCH(QSize, size);
        QFETCH(int, states);
        QFETCH(int, step);
        QFETCH(float, ratioX);
        LayoutState layout;
        layout.DesignWidth = 15240;
        layout.DesignHeight = 10710;
        layout.RatioX = layout.RatioY = 1.5f;
        QCOMPARE(int(planResize(layout, size, Qt::WindowStates(states))), step);
        QCOMPARE(layout.RatioX, ratioX);
    }

    // A larger window scales each control by its own direction's ratio; the
    // pictures keep their size and the scroll bars follow their panes.
    void aLargerWindowScalesTheControls() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.PIC[0]->Move(0, 0, 900, 80);  // wider than its pane: the horizontal bar shows
        const QSize pictures[2] = {w.PIC[0]->size(), w.PIC[1]->size()};
        resizeTo(w, QSize(1270, 1071));
        QCOMPARE(w.layout.RatioX, 1.25f);
        QCOMPARE(w.layout.RatioY, 1.5f);
        QCOMPARE(misplaced(w), QString());
        QCOMPARE(w.picC[0]->geometry(), QRect(30, 228, 600, 764));
        QCOMPARE(w.XPRadioButton1->geometry(), QRect(50, 108, 161, 26));  // in its frame's units
        QCOMPARE(w.gojulanhu->geometry(), QRect(0, 0, 1270, 37));
        QCOMPARE(w.PIC[0]->size(), pictures[0]);
        QCOMPARE(w.PIC[1]->size(), pictures[1]);
        const PictureBox* pane = w.picC[0];
        QCOMPARE(w.HS[0]->geometry().top(), roundToPixel(pane->Top() + pane->Height() + 1));
        QCOMPARE(w.HS[0]->width(), pane->width());
        QVERIFY(w.HS[0]->isVisibleTo(&w));
        QCOMPARE(w.VS[1]->geometry().right(), w.picC[1]->geometry().left() - 2);
        QCOMPARE(w.VS[1]->height(), w.picC[1]->height());
    }

    // Every label, whatever its designed font, takes the first information
    // label's size at load times the mean ratio.
    void labelsTakeOneFontSize() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const double reference = w.LabInfo[0]->font().pointSizeF();
        QFont other = w.Label1[0]->font();
        other.setPointSizeF(10.5);
        w.Label1[0]->setFont(other);
        QLabel* progress = nullptr;  // the batch panel's progress label, when it has one
        for (QLabel* l : w.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("压缩进度：")) progress = l;
        resizeTo(w, QSize(1524, 1428));
        const double expected = reference * (1.5 + 2.0) / 2;
        QCOMPARE(w.Label1[0]->font().pointSizeF(), expected);
        QCOMPARE(w.LabQuality[2]->font().pointSizeF(), expected);
        if (progress) QCOMPARE(progress->font().pointSizeF(), expected);
        QCOMPARE(w.LabInfo[0]->size(), w.LabInfo[0]->sizeHint());
        QCOMPARE(misplaced(w), QString());
    }

    // Scaling starts from the designed geometry each time: after any number of
    // resizes a size gives the same places as the first time.
    void repeatedResizesDoNotDrift() {
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto places = [&w] {
            QList<QRect> all;
            for (const ControlEntry& e : w.controls().entries()) all << placeOf(e.widget);
            return all;
        };
        resizeTo(w, QSize(1111, 777));
        const QList<QRect> first = places();
        for (QSize s : {QSize(1333, 999), QSize(1017, 715), QSize(1919, 1199), QSize(1020, 1100)}) resizeTo(w, s);
        resizeTo(w, QSize(1111, 777));
        QCOMPARE(places(), first);
        resizeTo(w, kDesigned);
        QCOMPARE(misplaced(w), QString());
    }
};

QTEST_MAIN(ProportionalLayoutTest)
#include "proportional_layout_qtest.moc"
