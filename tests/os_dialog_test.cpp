// The open and save dialogs through the seam: filters, title, folder and
// name reach the dialog; the chosen name comes back whole; cancel empties it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/os_dialog.h"
#include "tests/support/scripted_seam.h"

using namespace velmoran;

namespace {

TEST(OSDialog, FilterTextsBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        int index;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"Pics jpg|*.jpg", 1, {"Pics jpg (*.jpg)"}},
        {"Pics bmp,jpg,gif,ico,cur,wmf,emf|*.bmp;*.jpg;*.gif;*.ico;*.cur;*.wmf;*.emf",
         1,
         {"Pics bmp,jpg,gif,ico,cur,wmf,emf (*.bmp *.jpg *.gif *.ico *.cur *.wmf *.emf)"}},
        {"Pictures:*.bmp;*.gif|All|*.*", 1, {"Pictures (*.bmp *.gif)", "All (*.*)"}},
        {"A|*.a|B|*.b", 2, {"B (*.b)", "A (*.a)"}},
        {"", 1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OSDialog::NameFilters(QString::fromUtf8(c.filter), c.index), c.expected) << c.filter;
}

TEST(OSDialog, TrimAtNul) {
    EXPECT_EQ(OSDialog::TrimAtNul(QStringLiteral("a.jpg")), QStringLiteral("a.jpg"));
    EXPECT_EQ(OSDialog::TrimAtNul(QString::fromUtf16(u"图片.jpg\0\0\0", 9)), QStringLiteral("图片.jpg"));
    EXPECT_EQ(OSDialog::TrimAtNul(QString(QChar(u'\0'))), QString());
}

TEST(OSDialog, BothDialogsPassTheirSettingsAndReturnTheChosenName) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        test::ScriptedSeam seam;
        seam.paths.push_back(QStringLiteral("/照片/新图片.jpg"));
        QString name = QStringLiteral("/pics/old.jpg");
        OSDialog dialog;
        const QString chosen =
            save ? dialog.ShowSave(name, "Save JPEG", "Pics jpg|*.jpg", "/pics/")
                 : dialog.ShowOpen(name, QStringLiteral("打开图像文件"), "Pics jpg|*.jpg", "/pics/");
        EXPECT_EQ(chosen, QStringLiteral("/照片/新图片.jpg"));
        EXPECT_EQ(name, chosen);
        ASSERT_EQ(seam.dialogs.size(), 1u);
        const FileDialogRequest& r = seam.dialogs.front();
        EXPECT_EQ(r.save, save);
        EXPECT_EQ(r.title, save ? QStringLiteral("Save JPEG") : QStringLiteral("打开图像文件"));
        EXPECT_EQ(r.initialFolder, QStringLiteral("/pics/"));
        EXPECT_EQ(r.initialName, QStringLiteral("/pics/old.jpg"));
        EXPECT_EQ(r.nameFilters, QStringList{"Pics jpg (*.jpg)"});
        if (save) EXPECT_TRUE(r.confirmOverwrite);
    }
}

TEST(OSDialog, CancelInEitherDialogGivesAnEmptyName) {
    test::ScriptedSeam seam;  // no paths queued: every dialog is cancelled
    OSDialog dialog;
    QString name = QStringLiteral("/pics/a.jpg");
    EXPECT_TRUE(dialog.ShowOpen(name, "t", "P|*.jpg", "/").isEmpty());
    EXPECT_TRUE(name.isEmpty());
    name = QStringLiteral("/pics/a.jpg");
    EXPECT_TRUE(dialog.ShowSave(name, "t", "P|*.jpg", "/").isEmpty());
    EXPECT_TRUE(name.isEmpty());
}

}  // namespace
