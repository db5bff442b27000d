/*
 * Performs size- and time-limited GET requests, and reads and writes the HTTP dates used in
 * headers. A request starts one reply whose handlers share a Transfer through a shared pointer. A
 * handler that gives up records its reason there and aborts the reply. Either way the finished
 * handler comes last: it gathers status, headers and the remaining body, decides between an answer
 * and an error, and calls the caller's function. Extra certificates must be added before a request
 * starts, because each request takes its own copy of the TLS configuration.
 */
#include "station/httpfetch.h"

#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QTimeZone>
#include <QTimer>

#include <memory>

HttpFetch::HttpFetch(QNetworkAccessManager* manager, HttpLimits limits, QObject* parent)
    : QObject(parent), m_manager(manager), m_limits(limits),
      m_ssl(QSslConfiguration::defaultConfiguration()) {}

bool HttpFetch::addCaFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    if (certificates.isEmpty()) {
        *error = QStringLiteral("%1: no PEM certificate in it").arg(path);
        return false;
    }
    // These join the configuration copied in the constructor, so the authorities already in it
    // stay trusted and the process-wide default is left alone.
    m_ssl.addCaCertificates(certificates);
    return true;
}

namespace {

// What one request has gathered, shared by the handlers of its reply.
struct Transfer {
    HttpAnswer answer;
    QString refused; // why we ended it ourselves
    QStringList sslErrors;
    bool finished = false;
};

// The order matters: after our own abort the reply reports OperationCanceledError, which would
// read as a time-out if the recorded refusal were not looked at first. Certificate errors come
// next because they say more than the reply's general handshake error.
QString TransferError(QNetworkReply* reply, const Transfer& t) {
    if (!t.refused.isEmpty())
        return t.refused;
    if (!t.sslErrors.isEmpty())
        return QStringLiteral("TLS: ") + t.sslErrors.join(QStringLiteral("; "));
    switch (reply->error()) {
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host %1 not found").arg(reply->url().host());
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection to %1 refused").arg(reply->url().authority());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("no answer within the time-out");
    default: return reply->errorString();
    }
}

} // namespace

void HttpFetch::get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                    std::function<void(const HttpAnswer&)> done) {
    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // A redirect is followed only to the same host and scheme (or up to https): a service that
    // sends us elsewhere is not the one the user chose.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_limits.timeoutMs);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = m_manager->get(request);
    // A request still under way when its source is replaced ends with it.
    reply->setParent(this);
    auto transfer = std::make_shared<Transfer>();
    transfer->answer.url = url;
    const qint64 cap = m_limits.bodyCap;

    // The reason is stored before abort(), since abort() can emit finished straight away and that
    // handler reads it. The first reason wins over later ones.
    auto abortWith = [reply, transfer](const QString& why) {
        if (transfer->refused.isEmpty())
            transfer->refused = why;
        reply->abort();
    };
    connect(reply, &QNetworkReply::redirected, reply, [reply, url, abortWith](const QUrl& to) {
        // A Location may be relative, so it is resolved first. Each hop is compared with the
        // address originally asked, not with the hop before it. Under the user-verified policy the
        // reply goes on only once redirectAllowed is emitted.
        const QUrl target = url.resolved(to);
        const bool sameHost = target.host().compare(url.host(), Qt::CaseInsensitive) == 0;
        const bool scheme = target.scheme() == url.scheme() || target.scheme() == u"https";
        if (sameHost && scheme)
            emit reply->redirectAllowed();
        else
            abortWith(QStringLiteral("redirect to %1 refused: another host than %2")
                          .arg(target.toDisplayString(QUrl::RemoveQuery), url.host()));
    });
    // The errors are only noted for the message; nothing here tells the reply to ignore them, so
    // the connection still fails.
    connect(reply, &QNetworkReply::sslErrors, reply, [transfer](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            transfer->sslErrors << e.errorString();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, abortWith] {
        // An announced length over the cap ends the request before its body is read. An answer
        // without Content-Length passes here and is held to the cap by the counting in readyRead.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            abortWith(QStringLiteral("answer of %1 bytes refused: more than %2 bytes")
                          .arg(length.toLongLong())
                          .arg(cap));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, cap, abortWith] {
        // One byte beyond the cap is allowed in, to tell a body of exactly the cap from a larger
        // one. With a cap of 100 and 60 bytes held, at most 41 more are read, and a total of 101
        // is refused.
        transfer->answer.body += reply->read(cap + 1 - transfer->answer.body.size());
        if (transfer->answer.body.size() > cap) {
            transfer->answer.body.clear();
            abortWith(QStringLiteral("answer refused: more than %1 bytes").arg(cap));
        }
    });
    // The transfer time-out fires only when nothing moves; a server that trickles a byte at a
    // time is ended by the whole request's deadline.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [abortWith, seconds = m_limits.timeoutMs / 1000.0] {
        abortWith(QStringLiteral("no whole answer within %1 s").arg(seconds));
    });
    deadline->start(m_limits.timeoutMs);

    connect(reply, &QNetworkReply::finished, this, [reply, transfer, cap, done = std::move(done)] {
        reply->deleteLater();
        if (transfer->finished)
            return;
        transfer->finished = true;
        HttpAnswer& a = transfer->answer;
        a.url = reply->url();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            a.headers.insert(name.toLower(), value);
        // Takes up bytes that are still buffered when the reply ends; after a refusal they are not
        // wanted.
        if (transfer->refused.isEmpty() && reply->bytesAvailable() > 0)
            a.body += reply->read(cap + 1 - a.body.size());
        if (a.body.size() > cap)
            transfer->refused = QStringLiteral("answer refused: more than %1 bytes").arg(cap);
        // An HTTP error status is an answer (its body says why); anything else that went wrong
        // is a failed transfer.
        const bool httpError = reply->error() >= QNetworkReply::ContentAccessDenied &&
                               reply->error() <= QNetworkReply::UnknownServerError && a.status > 0;
        // A 404 therefore reaches the caller with its status and body and an empty error, while a
        // refused connection arrives with an error and no body.
        if ((reply->error() != QNetworkReply::NoError && !httpError) ||
            !transfer->refused.isEmpty()) {
            a.error = TransferError(reply, *transfer);
            a.body.clear();
            // A refusal can come after a 200 has already been received; clearing the status keeps
            // the caller from taking it for an answer.
            if (!transfer->refused.isEmpty())
                a.status = 0;
        }
        done(a);
    });
}

// The plain number is tried first: "120" gives 120 and "-5" gives -1. A date already past gives 0,
// meaning no wait is left, which differs from -1 for an unreadable value.
qint64 RetryAfterSeconds(const QByteArray& value, const QDateTime& now) {
    bool ok = false;
    const qint64 seconds = value.trimmed().toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? seconds : -1;
    const QDateTime at = ParseHttpDate(value);
    if (!at.isValid())
        return -1;
    return std::max<qint64>(0, now.secsTo(at));
}

QDateTime ParseHttpDate(const QByteArray& value) {
    // The C locale keeps day and month names English whatever the user's language. GMT is matched
    // as literal text and sets no zone, so the next step marks the same clock digits as UTC
    // instead of converting them.
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()),
                                          QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    t.setTimeSpec(Qt::UTC);
    return t;
}

QByteArray FormatHttpDate(const QDateTime& time) {
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}
