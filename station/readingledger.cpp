/*
 * Filters readings before they replace the last good one, and counts changes of reading and error
 * in one shared revision.
 */
#include "station/readingledger.h"

bool ReadingLedger::offer(const StationReading& reading, const QDateTime& at) {
    if (!IsPlausibleOutdoorTemperature(reading.celsius)) {
        fail(QStringLiteral("refused %1 °C: not a plausible outdoor temperature (-90..+60)")
                 .arg(reading.celsius),
             at);
        return false;
    }
    if (!reading.observed.isValid()) {
        fail(QStringLiteral("refused a reading without an observation time"), at);
        return false;
    }
    // Compared before m_last is overwritten. QDateTime compares instants, so 12:00 at +02:00
    // equals a stored 10:00 UTC and the revision stays.
    if (!m_last || m_last->celsius != reading.celsius || m_last->observed != reading.observed)
        ++m_revision;
    m_last = reading;
    m_last->observed = reading.observed.toUTC();
    return true;
}

void ReadingLedger::fail(const QString& reason, const QDateTime& at) {
    // The same reason again only moves the time of the error; the revision stays, so a repeated
    // failure does not look like news.
    if (reason != m_lastError)
        ++m_revision;
    m_lastError = reason;
    m_lastErrorAt = at.toUTC();
}
