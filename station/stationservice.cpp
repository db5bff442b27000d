/*
 * Runs a Station from the Qt event loop and keeps its log and status file up to date. The socket
 * notifier triggers the answering of datagrams, while a source that reports by itself feeds the
 * station's ledger through signals. Both paths end by comparing the ledger's revision with the one
 * last written, which decides whether the status file needs writing. Single-shot timers handle
 * what must wait: queued messages, postponed status writes and the count of unlogged requests.
 */
#include "station/stationservice.h"

#include <QCoreApplication>

StationService::StationService(Station& station, Log log, QObject* parent)
    : QObject(parent), m_station(station), m_log(std::move(log)) {
    // The descriptor is read once, here, and is -1 in a station that has not been opened, so
    // open() has to succeed before the service is built.
    m_notifier =
        std::make_unique<QSocketNotifier>(station.socketDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &StationService::readDatagrams);
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, &StationService::sendDueMessages);
    // A burst of polls with a polled source changes the reading on every poll; the file is
    // written at most once a second all the same.
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, &StationService::flushStatus);
    m_unloggedTimer.setSingleShot(true);
    connect(&m_unloggedTimer, &QTimer::timeout, this, &StationService::reportUnlogged);
}

namespace {
constexpr int kLoggedRequestsPerSecond = 50;
} // namespace

// Sixty requests within one window give fifty lines and a count of ten. The window begins with the
// first line after the previous one has run out, not on a fixed beat.
void StationService::logRequest(const QString& line) {
    if (!m_logWindow.isValid() || m_logWindow.elapsed() >= 1000) {
        m_logWindow.start();
        m_loggedInWindow = 0;
    }
    if (m_loggedInWindow < kLoggedRequestsPerSecond) {
        ++m_loggedInWindow;
        m_log(line);
        return;
    }
    // Only the first suppressed line starts the timer. Restarting it on each one would push the
    // report back for as long as the flood lasts.
    if (m_unlogged++ == 0)
        m_unloggedTimer.start(1000);
}

void StationService::note(const QString& line) {
    // The station's own lines carry the time, as the request lines do.
    m_log(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + line);
}

void StationService::reportUnlogged() {
    if (m_unlogged == 0)
        return;
    note(QStringLiteral("... %1 more requests in the last second, not logged").arg(m_unlogged));
    // Back to zero, so that the next suppressed line starts the timer again.
    m_unlogged = 0;
}

StationService::~StationService() = default;

void StationService::setSource(StationSource source, const QString& problem) {
    // The old source goes first, so that it cannot report into the ledger once its readings have
    // been forgotten.
    m_source.reset();
    m_station.setSource(source.polled);
    m_description = source.reporting || source.polled.isPolled() ? source.description : QString();
    m_problem = problem;
    if (!problem.isEmpty()) {
        note(QStringLiteral("source: %1; nothing is served").arg(problem));
        m_station.ledger().fail(problem, QDateTime::currentDateTimeUtc());
    } else if (m_description.isEmpty()) {
        note(NoSourceAdvice());
    } else {
        note(QStringLiteral("source: %1").arg(m_description));
    }
    m_source = std::move(source.reporting);
    if (m_source) {
        // Connected before start(), so that a result signalled during the start is not lost.
        connect(m_source.get(), &ReadingSource::readingArrived, this, &StationService::onReading);
        connect(m_source.get(), &ReadingSource::readFailed, this, &StationService::onFailure);
        m_source->start();
    }
    // Written directly, because the description or problem can change without the ledger's
    // revision moving.
    flushStatus();
}

// Until this is called the path is empty and no status is written. The process id, start time and
// bind address are set once here; flushStatus fills in the rest.
void StationService::keepStatus(const QString& path, const QString& bind) {
    m_statusPath = path;
    m_status.pid = QCoreApplication::applicationPid();
    m_status.started = QDateTime::currentDateTimeUtc();
    m_status.bind = bind;
    flushStatus();
}

void StationService::readDatagrams() {
    // Drained in a bounded batch, so that a flood cannot keep the loop from the source's replies
    // and timers; the notifier fires again for what is left.
    for (int i = 0; i < 256; ++i) {
        const auto line = m_station.serveOnce(0);
        if (!line)
            break;
        logRequest(*line);
        // The station's own messages are logged but not counted. With 3 left the third request
        // emits the signal; a count that starts at 0 never does, so it means no limit.
        if (m_station.lastWasRequest() && m_requestsLeft > 0 && --m_requestsLeft == 0) {
            emit requestLimitReached();
            break;
        }
    }
    // Reached after the limit too: a poll just answered may have queued a message.
    armMessageTimer();
    statusMayHaveChanged();
}

void StationService::sendDueMessages() {
    // When nothing waits, value_or(1) makes the test fail and ends the loop.
    while (m_station.msUntilNextMessage().value_or(1) == 0) {
        // An empty answer has to end the loop, or a message still due would keep it spinning.
        if (const auto line = m_station.serveOnce(0))
            logRequest(*line);
        else
            break;
    }
    armMessageTimer();
}

// Starting a running timer replaces its deadline, so it follows the next message due.
void StationService::armMessageTimer() {
    if (const auto due = m_station.msUntilNextMessage())
        m_messageTimer.start(static_cast<int>(*due));
}

void StationService::onReading(const StationReading& reading) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_station.ledger().offer(reading, now))
        note(QStringLiteral("reading %1 °C observed %2")
                 .arg(reading.celsius, 0, 'f', 1)
                 .arg(reading.observed.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
    else
        onFailure(m_station.ledger().lastError());
    statusMayHaveChanged();
}

void StationService::onFailure(const QString& reason) {
    m_station.ledger().fail(reason, QDateTime::currentDateTimeUtc());
    // A failure does not stop the service: the line says which older reading is still served, if
    // there is one.
    const auto& last = m_station.ledger().last();
    note(QStringLiteral("read failed: %1; %2")
             .arg(reason, last ? QStringLiteral("still serving %1 °C of %2")
                                     .arg(last->celsius, 0, 'f', 1)
                                     .arg(last->observed.toLocalTime().toString(
                                         QStringLiteral("yyyy-MM-dd hh:mm")))
                               : QStringLiteral("no reading yet, polls are not answered")));
    statusMayHaveChanged();
}

void StationService::statusMayHaveChanged() {
    // A running timer is reason enough to return, since flushStatus will pick up the newest state
    // when it fires.
    if (m_statusPath.isEmpty() || m_station.ledger().revision() == m_writtenRevision ||
        m_statusTimer.isActive())
        return;
    // If the last write was 300 ms ago, the timer gets the remaining 700 ms.
    if (!m_sinceWrite.isValid() || m_sinceWrite.elapsed() >= 1000)
        flushStatus();
    else
        m_statusTimer.start(static_cast<int>(1000 - m_sinceWrite.elapsed()));
}

void StationService::flushStatus() {
    if (m_statusPath.isEmpty())
        return;
    const ReadingLedger& ledger = m_station.ledger();
    m_status.source = m_description;
    m_status.last = ledger.last();
    m_status.lastError = ledger.lastError();
    m_status.lastErrorAt = ledger.lastErrorAt();
    m_status.advice = m_description.isEmpty() && m_problem.isEmpty() ? NoSourceAdvice() : QString();
    // Noted before the write is tried, so a failed write is not repeated until the ledger changes
    // again or a caller flushes directly.
    m_writtenRevision = ledger.revision();
    m_sinceWrite.start();
    if (!WriteStationStatus(m_statusPath, m_status))
        note(QStringLiteral("cannot write the status file %1").arg(m_statusPath));
}
