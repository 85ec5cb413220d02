/*
 * Fetches one web address into memory and reports it as a FetchResult. fetchBlocking starts the
 * request and wires the reply's signals to a Transfer on its own stack, which gathers the body and
 * aborts when a limit is broken. The end of the reply also ends the nested event loop, and outcome
 * then turns Transfer and reply into the result. Since events are handled meanwhile, a caller must
 * expect to be re-entered or destroyed during the call.
 */
#include "notice/announcement_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace velmoran {
namespace {

constexpr int kMaxRedirects = 10;

FetchResult failure(FetchError error, QString detail) {
    return FetchResult{error, {}, std::move(detail)};
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // With this policy each redirect waits until redirectAllowed is emitted, so
    // Transfer::redirected can refuse a target before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velmoran"));
    return request;
}

// Watches one reply: collects its body under the cap, follows only web
// redirects, and aborts at the deadline.
struct Transfer {
    QNetworkReply* reply;
    FetchLimits limits;
    QByteArray body;
    FetchError stopped = FetchError::None;
    QString why;

    void stop(FetchError error, QString reason) {
        // The first reason wins. It is recorded before abort(), whose cancellation error would
        // otherwise hide the real cause.
        if (stopped != FetchError::None) return;
        stopped = error;
        why = std::move(reason);
        reply->abort();
    }
    void checkDeclaredLength() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An answer of exactly maxBytes passes: under the default cap 1048576 is accepted and
        // 1048577 refused. The header may be absent, so take() counts the real bytes too.
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            stop(FetchError::TooLarge, QStringLiteral("declared length over the cap"));
    }
    void take() {
        if (stopped != FetchError::None) return;
        body += reply->readAll();
        if (body.size() > limits.maxBytes) stop(FetchError::TooLarge, QStringLiteral("answer over the cap"));
    }
    void redirected(const QUrl& to) {
        const QUrl target = reply->url().resolved(to);
        if (isWebAddress(target))
            emit reply->redirectAllowed();
        else
            stop(FetchError::RedirectRefused, QStringLiteral("redirect to ") + target.scheme());
    }
};

FetchResult outcome(const Transfer& t) {
    // Checked first, because after an abort the reply's own error says only that it was cancelled.
    if (t.stopped != FetchError::None) return failure(t.stopped, t.why);
    QNetworkReply* reply = t.reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 404 has a status and becomes HttpStatus; a refused connection has status 0 and becomes
    // Network.
    if (reply->error() != QNetworkReply::NoError) {
        const bool answered = status != 0;
        return failure(answered ? FetchError::HttpStatus : FetchError::Network, reply->errorString());
    }
    if (status < 200 || status > 299)
        return failure(FetchError::HttpStatus, QStringLiteral("status %1").arg(status));
    return FetchResult{FetchError::None, t.body, {}};
}

}  // namespace

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

FetchResult fetchBlocking(QNetworkAccessManager& network, const QUrl& url, const FetchLimits& limits) {
    if (!isWebAddress(url)) return failure(FetchError::BadAddress, QStringLiteral("not a web address"));

    // The manager owns the reply; should the manager go first, the wait ends.
    QPointer<QNetworkReply> reply(network.get(requestFor(url)));
    Transfer t{reply, limits, {}, FetchError::None, {}};
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply,
                     [&t] { t.stop(FetchError::TimedOut, QStringLiteral("timed out")); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&t] { t.checkDeclaredLength(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&t] { t.take(); });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&t](const QUrl& to) { t.redirected(to); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);

    deadline.start(limits.timeoutMs);
    // A reply that finished before the connections were made will not emit finished again, and the
    // loop would never quit.
    if (!reply->isFinished()) loop.exec();
    deadline.stop();
    // Transfer holds a plain pointer, so a reply destroyed with its manager must be caught before
    // take() and outcome() use it.
    if (!reply) return failure(FetchError::Network, QStringLiteral("transfer cancelled"));
    t.take();
    FetchResult result = outcome(t);
    delete reply;
    return result;
}

}  // namespace velmoran
