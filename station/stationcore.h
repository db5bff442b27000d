#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include "station/readingledger.h"

#include <functional>
#include <optional>

// The temperature station: a small server speaking the client's protocol, for trying the
// program out and for end-to-end tests. Wire texts are Windows-1251 bytes.

/// What one read of a source that is asked on every poll gave: a reading, or why there is none.
struct SourceRead {
    std::optional<StationReading> reading;
    QString error;
};

/// Where the station's temperature comes from when it is read on every poll. A source that
/// reports by itself (a weather service, a broker) leaves this empty and feeds the station's
/// ledger instead.
class TemperatureSource {
public:
    /// Always `value`.
    static TemperatureSource fixed(double value);
    /// The number in a file (re-read on every request): a plain number, or the "t=" value of a
    /// 1-wire sensor's w1_slave file; multiplied by `scale` (0.001 for millidegrees).
    static TemperatureSource file(const QString& path, double scale);
    /// A smooth daily curve: cold before dawn, warmest in the afternoon, colder in winter.
    static TemperatureSource simulated();

    /// The temperature at `now`, or nothing when it cannot be read.
    std::optional<double> read(const QDateTime& now) const;
    /// The reading at `now` with the time it was observed: `now` for a fixed value and the
    /// simulation, the file's modification time for a file that something writes, the time of
    /// the read for a kernel sensor file (whose time says nothing of its contents).
    SourceRead readAt(const QDateTime& now) const;
    /// Whether the station asks this source on every poll.
    bool isPolled() const { return static_cast<bool>(m_read); }

private:
    std::function<SourceRead(const QDateTime&)> m_read;
};

/// The number of a sensor file's contents, as TemperatureSource::file reads it.
std::optional<double> ParseSensorText(const QByteArray& content);

/// The simulated temperature at `now`.
double SimulatedTemperature(const QDateTime& now);

/// The reading datagram "dd.mm.yyyy hh:nn t" (t with one decimal, kept within 18 to 30 bytes).
QByteArray FormatReading(const QDateTime& now, double temperature);

/// What a client sent.
struct StationRequest {
    enum class Kind { Poll, VersionQuery, Message, Unknown };
    Kind kind = Kind::Unknown;
    QByteArray code;      ///< the client-state code of a poll, the id of a version query
    bool checkOk = false; ///< a poll's check byte matched
    QByteArray text;      ///< a message without "dmc@"
};

/// Recognises a datagram from a client.
StationRequest ClassifyRequest(const QByteArray& datagram);

/// A readable account of a client-state code ("size>130 shown temp; text colour, ...").
QString DescribeStateCode(const QByteArray& code);

/// A datagram made printable: control and non-ASCII bytes as \xNN, cut to `limit` bytes.
QString Printable(const QByteArray& bytes, int limit = 4096);

/// A UDP station on a POSIX socket. It answers a poll with the last good reading and the time
/// that reading was observed, and leaves polls unanswered until it has one.
class Station {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1");
        int port = 25002;           ///< 0: a free port of the system's choice
        QByteArray version = "2.4"; ///< the answer to a version query
        TemperatureSource source = TemperatureSource::simulated();
        QByteArray message;       ///< sent as "dmc@" + message after a client's first poll
        int messageDelayMs = 300; ///< the message follows the reading by this much
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    explicit Station(Options options);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    /// Binds the socket; false with `error` set when it cannot.
    bool open(QString* error = nullptr);
    /// The bound port.
    int port() const { return m_port; }
    /// Waits up to `timeoutMs` for one datagram and answers it. Answers the log line, or
    /// nothing when no datagram came.
    std::optional<QString> serveOnce(int timeoutMs);
    /// Whether the last line of serveOnce was a client's request (not a message of ours).
    bool lastWasRequest() const { return m_lastWasRequest; }
    /// The socket, for an event loop that waits for it to be readable and then calls
    /// serveOnce(0) until it answers nothing.
    int socketDescriptor() const { return m_fd; }
    /// Milliseconds until the next queued message is due, or nothing when none waits.
    std::optional<qint64> msUntilNextMessage() const;

    /// Reads `source` from now on; the readings of the one before are forgotten, since they are
    /// not this source's.
    void setSource(TemperatureSource source);

    /// The last good reading and the last failure. A source that reports by itself writes here;
    /// a polled source is written here on every poll.
    ReadingLedger& ledger() { return m_ledger; }
    const ReadingLedger& ledger() const { return m_ledger; }

private:
    bool sendTo(const QByteArray& bytes, const void* address, unsigned length);

    Options m_options;
    int m_fd = -1;
    int m_port = 0;
    QList<QByteArray> m_greeted; // clients that already got the message
    // A message waits a little after the reading: a client reads one datagram per
    // notification and may drop a second one that is already queued behind it.
    struct PendingMessage {
        QByteArray client;
        QByteArray address; // sockaddr_in bytes
        qint64 due = 0;
    };
    QList<PendingMessage> m_pending;
    QElapsedTimer m_clock;
    bool m_lastWasRequest = false;
    ReadingLedger m_ledger;
    QByteArray m_receive;
};
