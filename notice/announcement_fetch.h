#pragma once
// Downloads a small text over HTTP(S) into memory, waiting in a local event
// loop so that windows keep painting while the transfer runs.

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace velmoran {

enum class FetchError {
    None,
    BadAddress,       // not an http or https address
    Network,          // refused, unreachable, reset ...
    HttpStatus,       // the server answered with an error status
    TimedOut,
    TooLarge,         // the answer is longer than the cap
    RedirectRefused,  // a redirect to another scheme than http/https
};

struct FetchLimits {
    int timeoutMs = 30000;
    qint64 maxBytes = 1 << 20;
};

struct FetchResult {
    FetchError error = FetchError::None;
    QByteArray body;
    QString detail;  // the reason, in English
    bool ok() const { return error == FetchError::None; }
};

bool isWebAddress(const QUrl& url);

FetchResult fetchBlocking(QNetworkAccessManager& network, const QUrl& url, const FetchLimits& limits);

}  // namespace velmoran
