#pragma once

#include "station/readingsource.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the station knows of its source: the last good reading, which is served while later
// reads fail (with its own old time, so the client can tell that it is stale), and the last
// failure, for the log and the status.
class ReadingLedger {
public:
    /// Takes `reading` as the last good one when it is plausible; otherwise records why not and
    /// keeps the one before. Answers whether it was taken.
    bool offer(const StationReading& reading, const QDateTime& at);
    /// Records a failed read at `at`; the last good reading stays.
    void fail(const QString& reason, const QDateTime& at);

    const std::optional<StationReading>& last() const { return m_last; }
    const QString& lastError() const { return m_lastError; }
    const QDateTime& lastErrorAt() const { return m_lastErrorAt; }
    /// Grows with every change of the reading or the error, so that a writer of the state can
    /// tell whether there is anything new.
    quint64 revision() const { return m_revision; }

private:
    std::optional<StationReading> m_last;
    QString m_lastError;
    QDateTime m_lastErrorAt;
    quint64 m_revision = 0;
};
