#pragma once

#include "station/sourcefactory.h"
#include "station/stationcore.h"
#include "station/stationstatus.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

// The station in the event loop: it answers datagrams as they come, takes the readings its
// source reports, and keeps the status file up to date.
class StationService : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString& line)>;

    /// `station` is open and outlives the service; `log` takes whole lines.
    StationService(Station& station, Log log, QObject* parent = nullptr);
    ~StationService() override;

    /// Reads from `source` from now on (the one before is stopped); `problem` is why there is
    /// none when the configuration names one that could not be made.
    void setSource(StationSource source, const QString& problem = {});
    /// Keeps the status in `path`; `bind` is the address as bound.
    void keepStatus(const QString& path, const QString& bind);
    /// Ends the loop after this many requests (negative: never).
    void setRequestLimit(long count) { m_requestsLeft = count; }
    /// Writes the status now (at the end, so that it shows the station stopped with its state).
    void flushStatus();

signals:
    /// The request limit was reached.
    void requestLimitReached();

private:
    void readDatagrams();
    void sendDueMessages();
    void armMessageTimer();
    void onReading(const StationReading& reading);
    void onFailure(const QString& reason);
    void statusMayHaveChanged();
    void logRequest(const QString& line);
    void note(const QString& line);
    void reportUnlogged();

    Station& m_station;
    Log m_log;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_messageTimer;
    std::unique_ptr<ReadingSource> m_source;
    QString m_description;
    QString m_problem;
    long m_requestsLeft = -1;

    QString m_statusPath;
    StationStatus m_status;
    QTimer m_statusTimer;
    quint64 m_writtenRevision = ~0ULL;
    QElapsedTimer m_sinceWrite;

    // A flood of polls is answered in full but logged in part: a log (the journal) that
    // takes every line of ten thousand a second costs more than the answers.
    QElapsedTimer m_logWindow;
    int m_loggedInWindow = 0;
    long m_unlogged = 0;
    QTimer m_unloggedTimer;
};
