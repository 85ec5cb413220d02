// Selecting a region of the picture: the outlines a drag leaves, the mask each
// kind paints at the release, the preview composed at two qualities, the save
// of that composition, the clamps and limits, the lasso lines' lifetime and
// the panes' context menu.

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "app/compression_engine.h"
#include "app/frm_main.h"
#include "app/shape_controls.h"
#include "imaging/picture_jpeg.h"
#include "jpeg/output_marker.h"
#include "platform/number_format.h"
#include "platform/picture_box.h"
#include "tests/support/scripted_seam.h"
#include "tests/support/picture_fixtures.h"

using namespace velmoran;

namespace {

constexpr int kW = 200, kH = 150;  // the picture is opened at its own size

// Fine detail everywhere, so that two qualities render most pixels apart.
QImage busyPicture() {
    QImage img(kW, kH, QImage::Format_RGB32);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            img.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * x + y * 7) % 256, ((x ^ y) * 13) % 256));
    return img;
}

QByteArray lastPreview(frm_Main& w) {
    return QByteArray(reinterpret_cast<const char*>(w.compression->encoder.data()),
                      qsizetype(w.compression->encoder.size()));
}

// How the whole left picture renders at `quality`.
QImage rendering(frm_Main& w, int quality) {
    CompressionEngine engine;
    if (!engine.makePreview(w.PIC[0]->image(), w.state.NewWidth, w.state.NewHeight, quality)) return {};
    return engine.preview;
}

bool white(const frm_Main& w, int x, int y) { return w.picBack->Point(x, y) == 0xFFFFFF; }

int whiteCount(const frm_Main& w) {
    int n = 0;
    for (int y = 0; y < w.state.NewHeight; ++y)
        for (int x = 0; x < w.state.NewWidth; ++x) n += white(w, x, y);
    return n;
}

QRect whiteBounds(const frm_Main& w) {
    QRect r;
    for (int y = 0; y < w.state.NewHeight; ++y)
        for (int x = 0; x < w.state.NewWidth; ++x)
            if (white(w, x, y)) r |= QRect(x, y, 1, 1);
    return r;
}

// Presses at the first point, moves the left button through the others and
// releases at the last.
void drag(frm_Main& w, const QList<QPointF>& points) {
    w.PIC_MouseDown(kLeftButton, 0, points.first().x(), points.first().y());
    for (const QPointF& p : points.mid(1)) w.PIC_MouseMove(kLeftButton, 0, p.x(), p.y());
    w.PIC_MouseUp(kLeftButton, 0, points.last().x(), points.last().y());
}

QWidget* outlineOf(frm_Main& w, int kind) {
    const std::array<QWidget*, 4> outlines{w.SR, w.SRR, w.SO, w.SL};
    return outlines[kind];
}

}  // namespace

class SelectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString picture;

    QString path(const QString& name) const { return dir.filePath(name); }

    void open(frm_Main& w, test::ScriptedSeam& seam) {
        w.HSQuality[2]->setValue(1);
        seam.paths.push_back(picture);
        w.OpenPicture();
        QCOMPARE(w.state.NewWidth, kW);
    }

    // Saves through the dialog; the bytes written.
    QByteArray save(frm_Main& w, test::ScriptedSeam& seam, const QString& name) {
        seam.paths.push_back(path(name));
        w.SaveNewPicture();
        return test::readBytes(path(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        picture = path("busy.bmp");
        QVERIFY(busyPicture().save(picture, "BMP"));
    }

    // Each kind dragged from (40, 30) to (160, 120): points that must be
    // selected and points that must not.
    void eachKindMasksComposesAndSaves_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<QPoint>>("inside");
        QTest::addColumn<QList<QPoint>>("outside");
        const QList<QPointF> diagonal{{40, 30}, {80, 60}, {160, 120}};
        QTest::newRow("rectangle") << 0 << diagonal << QList<QPoint>{{100, 75}, {42, 32}, {158, 118}}
                                   << QList<QPoint>{{20, 20}, {38, 75}, {100, 123}, {180, 140}};
        // Corners of radius 90 / 6 = 15 are cut off.
        QTest::newRow("rounded rectangle") << 1 << diagonal << QList<QPoint>{{100, 75}, {100, 32}, {42, 75}}
                                           << QList<QPoint>{{42, 32}, {158, 118}, {20, 20}};
        QTest::newRow("oval") << 2 << diagonal << QList<QPoint>{{100, 75}, {100, 33}, {43, 75}}
                              << QList<QPoint>{{45, 35}, {155, 115}, {20, 75}};
        // A square lasso; its outline is not selected.
        QTest::newRow("lasso") << 3 << QList<QPointF>{{40, 30}, {160, 30}, {160, 120}, {40, 120}, {40, 121}}
                               << QList<QPoint>{{100, 75}, {43, 33}, {157, 117}}
                               << QList<QPoint>{{100, 30}, {160, 75}, {20, 20}, {180, 140}};
    }
    void eachKindMasksComposesAndSaves() {
        QFETCH(int, kind);
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPoint>, inside);
        QFETCH(QList<QPoint>, outside);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        QVERIFY(w.picBack->image().isNull());  // no mask memory before a selection is drawn
        w.HSQuality[0]->setValue(15);
        w.HSQuality[1]->setValue(90);
        w.mnuSelectOPS_Click(kind);
        QVERIFY(w.state.SelectionOn);
        QVERIFY(w.mnuSelectOPS[kind]->isChecked() && !w.mnuSelectOPS[5]->isChecked());
        drag(w, points);
        QVERIFY(w.selection.SelectionDone);
        QVERIFY(outlineOf(w, kind)->isVisibleTo(&w));
        QCOMPARE(w.picBack->image().size(), QSize(kW, kH));

        // The mask: white inside, black outside, nothing else.
        for (const QPoint& p : inside) QVERIFY2(white(w, p.x(), p.y()), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : outside) QCOMPARE(w.picBack->Point(p.x(), p.y()), 0);
        const int selected = whiteCount(w);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) QVERIFY(white(w, x, y) || w.picBack->Point(x, y) == 0);

        // The preview made at the release: the selected area's rendering inside
        // the mask, the rest's outside.
        const QImage high = rendering(w, 90), low = rendering(w, 15);
        const QImage& shown = w.PIC[1]->image();
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const QRgb expected = white(w, x, y) ? high.pixel(x, y) : low.pixel(x, y);
                QCOMPARE(shown.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF);
                differing += white(w, x, y) && high.pixel(x, y) != low.pixel(x, y);
            }
        QVERIFY(differing > selected / 2);
        QCOMPARE(w.selection.ComposedQuality, 90);

        // The composition compressed once more at the region's quality is the
        // preview, the size label and the saved file.
        CompressionEngine again;
        JpegOptions marked;
        marked.metadata.comment = outputMarker("scale=1");
        QVERIFY(EncodePictureAsJpeg(again.encoder, 90, shown, kW, kH, marked));
        const QByteArray composed(reinterpret_cast<const char*>(again.encoder.data()), qsizetype(again.encoder.size()));
        QCOMPARE(lastPreview(w), composed);
        QVERIFY(w.LabInfo[1]->text().startsWith(QStringLiteral("新图片大小：=") + fileSize(composed.size()).number()));
        QCOMPARE(save(w, seam, "composed.jpg"), composed);
        // The mask is as the release left it.
        QCOMPARE(whiteCount(w), selected);
    }

    // A press and release in one place: the shapes make a figure 4 pixels
    // right of and below the press point; the lasso selects nothing.
    void pressAndReleaseWithoutMoving_data() {
        QTest::addColumn<int>("kind");
        for (int kind = 0; kind < 4; ++kind) QTest::newRow(qPrintable(QString::number(kind))) << kind;
    }
    void pressAndReleaseWithoutMoving() {
        QFETCH(int, kind);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(kind);
        drag(w, {{70, 50}});
        if (kind == 3) {
            QCOMPARE(whiteCount(w), 0);
            QCOMPARE(w.state.LassoLineCount, 2);
            return;
        }
        QCOMPARE(outlineOf(w, kind)->geometry(), QRect(70, 50, 4, 4));
        QCOMPARE(w.selection.SelX2, 74.0f);
        QVERIFY(whiteCount(w) > 0);
        QVERIFY(QRect(68, 48, 8, 8).contains(whiteBounds(w)));
    }

    // The outline of a drag over the right pane is drawn on both panes, as a
    // black dash over white that shows on any picture; the selection is made
    // on the left picture.
    void aDragOverTheRightPaneDrawsOnBothPanes_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("rectangle") << 0;
        QTest::newRow("lasso") << 3;
    }
    void aDragOverTheRightPaneDrawsOnBothPanes() {
        QFETCH(int, kind);
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        open(w, seam);
        w.mnuSelectOPS_Click(kind);
        emit w.PIC[1]->MouseDown(kLeftButton, 0, 30, 20);
        emit w.PIC[1]->MouseMove(kLeftButton, 0, 90.4, 20);
        emit w.PIC[1]->MouseMove(kLeftButton, 0, 90.4, 70.6);
        if (kind == 0) {
            emit w.PIC[1]->MouseUp(kLeftButton, 0, 90.4, 70.6);
            QCOMPARE(w.SR->parentWidget(), static_cast<QWidget*>(w.PIC[0]));
            QCOMPARE(w.SR->geometry(), QRect(30, 20, 60, 51));
            QVERIFY(white(w, 60, 45) && !white(w, 95, 45));
        }
        // Along the top edge, from (30, 20) to (90, 20): black and white pixels
        // on both panes (the pictures themselves hold neither).
        for (PictureBox* pane : w.PIC) {
            const QImage shown = pane->grab().toImage();
            int blacks = 0, whites = 0;
            for (int x = 34; x < 86; ++x) {
                const QRgb c = shown.pixel(x, 20) & 0xFFFFFF;
                blacks += c == 0;
                whites += c == 0xFFFFFF;
            }
            QVERIFY2(blacks >= 15 && whites >= 15, qPrintable(QStringLiteral("%1 black, %2 white").arg(blacks).arg(whites)));
        }
    }

    // Only the left button alone drags; the press point stays.
    void movesWithOtherButtonsChangeNothing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::newRow("shape, right") << 0 << int(kRightButton);
        QTest::newRow("shape, left and right") << 0 << int(kLeftButton | kRightButton);
        QTest::newRow("shape, none") << 0 << 0;
        QTest::newRow("lasso, right") << 3 << int(kRightButton);
        QTest::newRow("lasso, left and middle") << 3 << int(kLeftButton | kMiddleButton);
    }
    void movesWithOtherButtonsChangeNothing() {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(kind);
        w.PIC_MouseDown(kLeftButton, 0, 40, 30);
        const SelectionState before = w.selection;
        const QRect outline = outlineOf(w, kind)->geometry();
        w.PIC_MouseMove(buttons, 0, 120, 100);
        QCOMPARE(w.selection.SelX2, before.SelX2);
        QCOMPARE(w.selection.SelY2, before.SelY2);
        QCOMPARE(outlineOf(w, kind)->geometry(), outline);
        QCOMPARE(w.state.LassoLineCount, 1);
    }

    // Shape corners stay 1 .. size - 2 and lasso points 3 .. size - 3,
    // the lasso's release point included, so the fill from (1, 1) starts
    // outside even for a lasso closed at the picture's corner.
    void pointerPositionsAreClamped() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(0);
        w.PIC_MouseDown(kLeftButton, 0, 40, 30);
        w.PIC_MouseMove(kLeftButton, 0, 500, -20);
        QCOMPARE(w.selection.SelX2, float(kW - 2));
        QCOMPARE(w.selection.SelY1, 1.0f);
        QCOMPARE(w.SR->geometry(), QRect(40, 1, kW - 2 - 40, 29));

        w.mnuSelectOPS_Click(3);
        drag(w, {{-9, -9}, {500, 0}, {500, 100}, {0, 0}});
        QCOMPARE(w.SL->line(0).p1(), QPointF(3, 3));
        QCOMPARE(w.SL->line(1).p2(), QPointF(kW - 3, 3));
        QCOMPARE(w.SL->line(3).p2(), QPointF(3, 3));
        QCOMPARE(w.SL->line(4), QLineF(3, 3, 3, 3));  // the closing line
        QVERIFY(white(w, 150, 20));                     // inside the triangle
        QVERIFY(!white(w, 20, 80) && !white(w, 1, 1));  // outside it
    }

    // A shape dragged left of and above its press point spans the press point
    // and the pointer, move after move.
    void aShapeKeepsItsPressPoint() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(0);
        w.PIC_MouseDown(kLeftButton, 0, 100, 80);
        w.PIC_MouseMove(kLeftButton, 0, 60, 50);
        w.PIC_MouseMove(kLeftButton, 0, 70, 60);
        QCOMPARE(w.SR->geometry(), QRect(70, 60, 30, 20));
        w.PIC_MouseMove(kLeftButton, 0, 130, 60);
        QCOMPARE(w.SR->geometry(), QRect(100, 60, 30, 20));
        w.PIC_MouseUp(kLeftButton, 0, 130, 60);
        QVERIFY(white(w, 115, 70) && !white(w, 90, 70) && !white(w, 115, 85));
    }

    void anOvalWithoutWidthOrHeightSelectsNothing_data() {
        QTest::addColumn<QPointF>("to");
        QTest::newRow("no width") << QPointF(50, 110);
        QTest::newRow("no height") << QPointF(120, 50);
    }
    void anOvalWithoutWidthOrHeightSelectsNothing() {
        QFETCH(QPointF, to);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(2);
        drag(w, {{50, 50}, to});
        QCOMPARE(whiteCount(w), 0);
    }

    // Moves stop adding lines one short of the 16-bit limit; the closing line
    // still fits and the mask is made.
    void aLongLassoStopsAtTheLimit() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(3);
        w.PIC_MouseDown(kLeftButton, 0, 20, 20);
        for (int i = 0; i < 33000; ++i) {
            const double t = i / 33000.0 * 6.283;
            w.PIC_MouseMove(kLeftButton, 0, 100 + 60 * std::cos(t), 75 + 60 * std::sin(t));
        }
        QCOMPARE(w.state.LassoLineCount, 32767);
        w.PIC_MouseUp(kLeftButton, 0, 160, 75);
        QCOMPARE(w.state.LassoLineCount, 32768);
        QCOMPARE(w.SL->count(), 32768);
        QVERIFY(white(w, 100, 75) && !white(w, 10, 140));
    }

    // Another tool, Deselect (menu or button) or a new picture leave only the
    // first lasso line, hidden, and no outline.
    void lassoLinesAreUnloaded_data() {
        QTest::addColumn<QString>("action");
        for (const char* a : {"another tool", "Deselect", "Deselect button", "new picture"}) QTest::newRow(a) << a;
    }
    void lassoLinesAreUnloaded() {
        QFETCH(QString, action);
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        w.mnuSelectOPS_Click(0);
        drag(w, {{10, 10}, {50, 50}});
        w.mnuSelectOPS_Click(3);
        QVERIFY(!w.SR->isVisibleTo(&w));
        drag(w, {{40, 30}, {160, 30}, {160, 120}});
        QCOMPARE(w.state.LassoLineCount, 4);
        if (action == "another tool") w.mnuSelectOPS_Click(1);
        if (action == "Deselect") w.mnuSelectOPS_Click(5);
        if (action == "Deselect button") w.optSelect_MouseUp(4);
        if (action == "new picture") open(w, seam);
        QCOMPARE(w.state.LassoLineCount, 1);
        QCOMPARE(w.SL->count(), 1);
        QVERIFY(!w.SL->isVisibleTo(&w) && !w.SL->lineVisible(0));
        for (QWidget* shape : {static_cast<QWidget*>(w.SR), static_cast<QWidget*>(w.SRR), static_cast<QWidget*>(w.SO)})
            QVERIFY(!shape->isVisibleTo(&w));
        if (action != "another tool") {
            QVERIFY(!w.state.SelectionOn);
            QVERIFY(w.mnuSelectOPS[5]->isChecked() || action == "new picture");
            // The right pane shows the whole picture at one quality again.
            QCOMPARE(w.selection.ComposedQuality, 0);
            QCOMPARE(w.PIC[1]->image(), rendering(w, w.state.Quality));
        }
    }

    // A resize or a change of the window's state ends the armed tool and
    // hides every outline, but the lasso lines stay loaded until the next
    // preview.
    void aResizeEndsTheToolButKeepsTheLassoLines_data() {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("resize") << false;
        QTest::newRow("minimise") << true;
    }
    void aResizeEndsTheToolButKeepsTheLassoLines() {
        QFETCH(bool, minimise);
        test::ScriptedSeam seam;
        frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        open(w, seam);
        w.mnuSelectOPS_Click(3);
        drag(w, {{40, 30}, {160, 30}, {160, 120}});
        QCOMPARE(w.state.LassoLineCount, 4);
        if (minimise)
            w.setWindowState(Qt::WindowMinimized);
        else
            w.resize(1300, 900);
        QTRY_VERIFY(!w.state.SelectionOn);
        QCOMPARE(w.state.LassoLineCount, 4);
        QCOMPARE(w.SL->count(), 4);
        QCOMPARE(w.SL->visibleCount(), 0);
        QVERIFY(!w.SL->isVisibleTo(&w));
        w.ShowPreview();
        QCOMPARE(w.state.LassoLineCount, 1);
    }

    // Whatever happened since, the save writes the bytes of the last preview.
    void theSavedFileIsAlwaysThePreview() {
        test::ScriptedSeam seam;
        frm_Main w;
        open(w, seam);
        const auto check = [&](const char* step) {
            QVERIFY2(save(w, seam, QStringLiteral("%1.jpg").arg(step)) == lastPreview(w), step);
        };
        w.mnuSelectOPS_Click(2);  // armed, nothing dragged, no new preview
        check("armed");
        drag(w, {{40, 30}, {150, 120}});
        check("dragged");
        w.HSQuality[1]->setValue(40);  // no preview follows this bar
        check("region quality changed");
        w.mnuSelectOPS_Click(3);
        drag(w, {{40, 30}, {160, 30}, {160, 120}});
        w.Form_Resize();  // disarmed, lines still loaded
        QVERIFY(!w.state.SelectionOn && w.state.LassoLineCount > 1);
        check("disarmed with lines loaded");
        w.ShowPreview();
        QCOMPARE(w.state.LassoLineCount, 1);
        check("previewed after");
        w.mnuSelectOPS_Click(5);
        check("deselected");
    }

    // The panes offer the tools and the region's quality while a picture is
    // open and no tool waits for its first drag; a right button that opens
    // the menu starts no selection.
    void thePanesContextMenu() {
        test::ScriptedSeam seam;
        frm_Main w;
        QVERIFY(!w.selectionMenuAllowed());
        open(w, seam);
        QVERIFY(w.selectionMenuAllowed());
        const QList<QAction*> items = w.paneMenu->actions();
        for (QAction* a : w.mnuSelectOPS) QVERIFY(items.contains(a));
        QCOMPARE(w.mnuSelectQuality->text(), QStringLiteral("选区质量..."));

        w.mnuSelectOPS[2]->trigger();
        QVERIFY(w.state.SelectionOn && w.selection.SelectionKind == 2);
        QVERIFY(!w.selectionMenuAllowed());
        drag(w, {{40, 30}, {150, 120}});
        QVERIFY(w.selectionMenuAllowed());
        w.PIC_MouseDown(kRightButton, 0, 5, 5);
        w.PIC_MouseUp(kRightButton, 0, 5, 5);
        QCOMPARE(w.SO->geometry(), QRect(40, 30, 110, 90));

        int asked = -1;
        w.askSelectionQuality = [&](int current) -> std::optional<int> {
            asked = current;
            return 95;
        };
        w.HSQuality[0]->setValue(20);
        w.mnuSelectQuality->trigger();
        QCOMPARE(asked, 100);
        QCOMPARE(w.state.SelectionQuality, 95);
        QCOMPARE(w.LabQuality[1]->text(), QStringLiteral("95%"));
        QCOMPARE(w.selection.ComposedQuality, 95);
        w.askSelectionQuality = [](int) -> std::optional<int> { return std::nullopt; };
        w.mnuSelectQuality->trigger();
        QCOMPARE(w.state.SelectionQuality, 95);
    }
};

QTEST_MAIN(SelectionTest)
#include "selection_qtest.moc"
