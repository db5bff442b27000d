#include "platform/clockjump.h"

#include <cstdlib>

ClockJumpDetector::ClockJumpDetector(const TimeSource& time, Watch watch, qint64 toleranceMs)
    : m_time(time), m_watch(watch), m_toleranceMs(toleranceMs) {}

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
    m_lastOffset = offset;
    return std::llabs(jump) > m_toleranceMs ? jump : 0;
}

void ClockJumpDetector::reset() {
    m_lastOffset = wallMinusMonotonic();
}
