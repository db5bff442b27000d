#pragma once

#include "platform/timesource.h"

#include <optional>

/// Notices that the wall clock stopped agreeing with the monotonic clock: the clock was set
/// either way, the computer slept (the monotonic clock stands still while it sleeps) and, when
/// local time is watched, the time zone or its daylight-saving offset changed. Whatever counts
/// intervals on the monotonic clock but shows or compares wall-clock times calls `check` from a
/// periodic tick and catches up at once, instead of showing stale state for up to a period.
class ClockJumpDetector {
public:
    /// Which wall clock is compared: local time (what a clock shows) or UTC (what ages a
    /// reading; a daylight-saving change does not make anything older).
    enum class Watch { LocalTime, Utc };
    /// Differences up to this size are the jitter of a busy event loop, not a jump.
    static constexpr qint64 kDefaultToleranceMs = 2000;

    explicit ClockJumpDetector(const TimeSource& time, Watch watch = Watch::LocalTime,
                               qint64 toleranceMs = kDefaultToleranceMs);

    /// How far the wall clock moved beyond the monotonic clock since the previous call, in ms:
    /// positive when it ran ahead (clock set forward, a sleep), negative when it went back, 0
    /// within the tolerance. The first call only takes the readings.
    qint64 check();
    /// Takes fresh readings, forgetting any jump since the previous check (after a catch-up
    /// that was triggered from elsewhere).
    void reset();

private:
    qint64 wallMinusMonotonic() const;

    const TimeSource& m_time;
    Watch m_watch;
    qint64 m_toleranceMs;
    std::optional<qint64> m_lastOffset;
};
