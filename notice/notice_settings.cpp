/*
 * Supplies the announcements window's default settings, the announcement's address on a server and
 * the folder for the stored file. The default addresses come from macros that the build may
 * override.
 */
#include "notice/notice_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Packagers may override these with -DVELMORAN_NOTICE_SITE=... and friends.
#ifndef VELMORAN_NOTICE_SITE
#define VELMORAN_NOTICE_SITE "https://www.tarnelo.example"
#endif
#ifndef VELMORAN_NOTICE_SERVER
#define VELMORAN_NOTICE_SERVER "https://www.tarnelo.example"
#endif
#ifndef VELMORAN_NOTICE_CONTACT
#define VELMORAN_NOTICE_CONTACT "电子邮件 support@tarnelo.example"
#endif

namespace velmoran {

NoticeSettings defaultNoticeSettings() {
    NoticeSettings s;
    s.webSite = QStringLiteral(VELMORAN_NOTICE_SITE);
    s.announcementUrl = announcementUrlOn(QStringLiteral(VELMORAN_NOTICE_SERVER));
    s.contact = QString::fromUtf8(VELMORAN_NOTICE_CONTACT);
    return s;
}

QUrl announcementUrlOn(const QString& server) {
    QString base = server.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    // The slashes at the end are gone by now, so a server ending in /base// gives
    // /base/NewVer.txt.
    return QUrl(base + QStringLiteral("/NewVer.txt"));
}

QString noticeStoreFolder(const QString& programFolder) {
    const QFileInfo program(programFolder);
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable())
        return program.absoluteFilePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Creates missing parents too and accepts an existing folder; the path is returned whatever
    // the outcome.
    QDir().mkpath(data);
    return data;
}

}  // namespace velmoran
