#pragma once
// How the announcements window opens a web address. The program uses the
// desktop's browser; tests pass their own function to see the call.

#include <QUrl>
#include <functional>

namespace velmoran {

// Returns false when no browser could be started.
using UrlOpener = std::function<bool(const QUrl&)>;

bool openInDesktopBrowser(const QUrl& url);

}  // namespace velmoran
