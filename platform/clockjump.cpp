/*
 * Keeps the last difference between wall and monotonic time and reports how far each new reading
 * departs from it.
 */
#include "platform/clockjump.h"

#include <cstdlib>

ClockJumpDetector::ClockJumpDetector(TimeSource& time, Watch watch, qint64 toleranceMs)
    : m_time(time), m_watch(watch), m_toleranceMs(toleranceMs) {}

void ClockJumpDetector::setHandler(std::function<void(qint64)> handler) {
    m_handler = std::move(handler);
    if (!m_wallClock) {
        m_wallClock = m_time.watchWallClock();
        m_wallClock->setHandler([this] { onWallClockChanged(); });
    }
    // Without a baseline the first report would only take readings and yield 0, losing that jump.
    if (!m_lastOffset)
        reset();
}

void ClockJumpDetector::onWallClockChanged() {
    if (const qint64 jump = check(); jump != 0 && m_handler)
        m_handler(jump);
}

qint64 ClockJumpDetector::wallMinusMonotonic() const {
    const QDateTime now = m_time.now();
    qint64 wallMs = now.toMSecsSinceEpoch();
    if (m_watch == Watch::LocalTime)
        wallMs += qint64(now.offsetFromUtc()) * 1000;
    return wallMs - m_time.monotonicMs();
}

qint64 ClockJumpDetector::check() {
    const qint64 offset = wallMinusMonotonic();
    const qint64 jump = m_lastOffset ? offset - *m_lastOffset : 0;
    // The baseline moves even within the tolerance: with 2000 ms, two drifts of 1500 ms give 0
    // twice, not 3000.
    m_lastOffset = offset;
    return std::llabs(jump) > m_toleranceMs ? jump : 0;
}

void ClockJumpDetector::reset() {
    m_lastOffset = wallMinusMonotonic();
}
