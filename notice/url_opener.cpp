#include "notice/url_opener.h"

#include <QDesktopServices>

namespace velmoran {

bool openInDesktopBrowser(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace velmoran
