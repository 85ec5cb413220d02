// Decoding and splitting the downloaded announcement, the announcement's
// address, and where the announcement is stored.

#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "notice/announcement_text.h"
#include "notice/notice_settings.h"

using namespace velmoran;

namespace {

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString expected;
};

TEST(NoticeText, DecodesUtf8WhenValidElseGb18030) {
    const DecodeCase cases[] = {
        {"ascii", QByteArray("Ver 3.0\r\n"), QStringLiteral("Ver 3.0\r\n")},
        {"utf-8", QByteArray("\xE6\x96\xB0\xE7\x89\x88\xE6\x9C\xAC 3.0"), QStringLiteral("新版本 3.0")},
        {"utf-8 with byte-order mark", QByteArray("\xEF\xBB\xBF\xE6\x96\xB0"), QStringLiteral("新")},
        {"gb18030 two-byte", QByteArray("\xD0\xC2\xB0\xE6\xB1\xBE 3.0 \xD2\xD1\xB7\xA2\xB2\xBC"),
         QStringLiteral("新版本 3.0 已发布")},
        {"gb18030 euro sign", QByteArray("\xA2\xE3"), QStringLiteral("€")},
        {"gb18030 four-byte", QByteArray("\x95\x32\x82\x36"), QStringLiteral("𠀀")},
        // E4 B8 would begin a UTF-8 sequence; cut off at the end it is not UTF-8.
        {"gb18030 ending like a cut-off utf-8 sequence", QByteArray("Ver 3.0 \xE4\xB8"), QStringLiteral("Ver 3.0 涓")},
        {"empty", QByteArray(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAnnouncement(c.bytes), c.expected) << c.name;
}

struct LinesCase {
    const char* text;
    QStringList lines;
};

TEST(NoticeText, SplitsLinesOnCrLfCrAndLf) {
    const LinesCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\n\r\ntwo", {"one", "", "two"}},
        {"\r\n", {""}},
        {"one\n\n", {"one", ""}},
        {"\n\rone", {"", "", "one"}},  // LF then CR: two endings, not one
    };
    for (const auto& c : cases)
        EXPECT_EQ(announcementLines(QString::fromUtf8(c.text)), c.lines) << '"' << c.text << '"';
}

TEST(NoticeSettings, AnnouncementLivesAtNewVerTxtOnTheServer) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.org", "http://example.org/NewVer.txt"},
        {"http://example.org/", "http://example.org/NewVer.txt"},
        {"https://example.org:8443/notes/", "https://example.org:8443/notes/NewVer.txt"},
        {" http://127.0.0.1:81 ", "http://127.0.0.1:81/NewVer.txt"},
    };
    for (const auto& [server, url] : cases)
        EXPECT_EQ(announcementUrlOn(QString::fromUtf8(server)).toString(), QString::fromUtf8(url)) << server;
    const NoticeSettings defaults = defaultNoticeSettings();
    EXPECT_TRUE(defaults.announcementUrl.path().endsWith(QStringLiteral("/NewVer.txt")));
    EXPECT_FALSE(defaults.webSite.isEmpty());
    EXPECT_FALSE(defaults.contact.isEmpty());
}

TEST(NoticeSettings, StoresInProgramFolderWhenWritableElseUserData) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    EXPECT_EQ(noticeStoreFolder(program.path()), QDir(program.path()).absolutePath());

    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    for (const QString& unusable : {program.filePath(QStringLiteral("missing")), QString()}) {
        const QString folder = noticeStoreFolder(unusable);
        EXPECT_EQ(folder, userData) << unusable.toStdString();
        EXPECT_TRUE(QDir(folder).exists());
    }
}

}  // namespace
