// The help window: caption, size and the page placed so its text starts at the top edge.

#include <QLabel>
#include <QtTest>

#include "notice/frm_help.h"
#include "notice/help_page.h"

using namespace velmoran;

class NoticeHelpTest : public QObject {
    Q_OBJECT
private slots:
    void showsThePageOfInstructions() {
        Frm_help w;
        QCOMPARE(w.windowTitle(), QStringLiteral("帮助说明"));
        QVERIFY(w.isModal());
        QCOMPARE(w.size(), QSize(875, 448));  // 13125 x 6720 twips
        auto* picture1 = w.controls().get<QLabel>("Picture1");
        QVERIFY(picture1);
        QCOMPARE(picture1->pos(), QPoint(-8, -56));
        QCOMPARE(picture1->pixmap().size(), QSize(905, 518));
        // The page covers the whole client area: no strip of the window beside it.
        QVERIFY(picture1->geometry().contains(w.rect()));
        QVERIFY(QRect(picture1->pos(), picture1->pixmap().size()).contains(w.rect()));
    }

    void pageDoesNotPromiseOriginalsStayUntouched() {
        const QString caution = helpPageCaution();
        QVERIFY(!caution.contains(QStringLiteral("不会改动")));
        QVERIFY(caution.contains(QStringLiteral("原图片会被新文件替换")));
    }

    void pageHasTextFromTheVisibleTopEdge() {
        // Ink in the first rows under the window's top edge, none needed above it.
        const QImage page = drawHelpPage();
        QCOMPARE(page.size(), QSize(kHelpPageWidth, kHelpPageHeight));
        const QRgb paper = page.pixel(page.width() / 2, page.height() - 2);
        int inked = 0;
        for (int y = kHelpPageHiddenTop; y < kHelpPageHiddenTop + 40; ++y)
            for (int x = kHelpPageHiddenLeft; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < qGray(paper) - 100) ++inked;
        QVERIFY(inked > 100);
    }
};

QTEST_MAIN(NoticeHelpTest)
#include "notice_help_qtest.moc"
