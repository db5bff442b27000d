#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// One GET of a weather service's answer, with the limits a program that runs all day needs:
// a time-out, a cap on the body, redirects only within the same host, certificates checked.

struct HttpLimits {
    qint64 bodyCap = 1024 * 1024;
    int timeoutMs = 30000; ///< from the request to the end of the body
};

struct HttpAnswer {
    int status = 0;  ///< the HTTP status; 0 when no answer came
    QByteArray body; ///< empty after an error of the transfer
    QString error;   ///< one line when the transfer failed (no answer, too large, refused)
    QHash<QByteArray, QByteArray> headers; ///< names in lower case
    QUrl url;                              ///< the address asked (after redirects)

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

/// Asks for documents on one network access manager.
class HttpFetch : public QObject {
    Q_OBJECT
public:
    HttpFetch(QNetworkAccessManager* manager, HttpLimits limits, QObject* parent = nullptr);

    /// Trusts the certificates of the PEM file `path` beside the system's. False with `error`
    /// set when the file holds none.
    bool addCaFile(const QString& path, QString* error);

    /// Asks for `url` with `headers`; `done` gets the answer in the event loop, once.
    void get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
             std::function<void(const HttpAnswer&)> done);

private:
    QNetworkAccessManager* m_manager;
    HttpLimits m_limits;
    QSslConfiguration m_ssl;
};

/// The seconds of a Retry-After header (a number of seconds or an HTTP date) from `now`, or -1
/// when it says neither.
qint64 RetryAfterSeconds(const QByteArray& value, const QDateTime& now);

/// An HTTP date ("Tue, 15 Nov 1994 08:12:31 GMT"), invalid when it is none.
QDateTime ParseHttpDate(const QByteArray& value);
/// `time` as an HTTP date.
QByteArray FormatHttpDate(const QDateTime& time);
