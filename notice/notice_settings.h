#pragma once
// The announcements window's settings in one place: where the announcement is
// fetched from, the web site, the contact details, and the download's limits.
// Packagers set the addresses at configure time (see notice/CMakeLists.txt);
// tests pass their own values to the window.

#include <QString>
#include <QUrl>

namespace velmoran {

struct NoticeSettings {
    QString webSite;           // opened by the web-site button and shown in its caption
    QUrl announcementUrl;      // the maker's server followed by "/NewVer.txt"
    QString contact;           // shown after the invitation to get in touch
    int timeoutMs = 30000;     // the whole transfer, redirects included
    qint64 maxBytes = 1 << 20; // a longer answer is refused
    QString storeFolder;       // where "NowVer.txt" goes; empty: noticeStoreFolder()
};

NoticeSettings defaultNoticeSettings();

// The announcement's address on a server ("http://host[:port][/base]").
QUrl announcementUrlOn(const QString& server);

// The program's folder when it is writable, otherwise the user's data folder
// (created when missing).
QString noticeStoreFolder(const QString& programFolder);

}  // namespace velmoran
