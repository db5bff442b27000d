#pragma once

#include "platform/timesource.h"

#include <functional>
#include <memory>
#include <optional>

/// Notices that the wall clock stopped agreeing with the monotonic clock: the clock was set
/// either way, the computer slept (the monotonic clock stands still while it sleeps) and, when
/// local time is compared, the time zone's offset changed. Whatever counts intervals on the
/// monotonic clock but shows or compares wall-clock times gives it a handler, which runs when the
/// system reports a change of the wall clock (see WallClockWatch) that is larger than the
/// tolerance, and catches up at once instead of showing stale state. Nothing is compared between
/// reports, so an idle program is not woken to look; a daylight-saving change is no report (the
/// wall clock itself does not move), and what shows local time finds it at its next change of
/// minute, which is when daylight saving begins and ends.
class ClockJumpDetector {
public:
    /// Which wall clock is compared: local time (what a clock shows) or UTC (what ages a
    /// reading; a daylight-saving change does not make anything older).
    enum class Watch { LocalTime, Utc };
    /// Differences up to this size are the jitter of a busy event loop, or time synchronisation
    /// stepping the clock by a little, not a jump.
    static constexpr qint64 kDefaultToleranceMs = 2000;

    explicit ClockJumpDetector(TimeSource& time, Watch watch = Watch::LocalTime,
                               qint64 toleranceMs = kDefaultToleranceMs);

    /// Runs after each reported change of the wall clock that `check` finds larger than the
    /// tolerance, with the size of the jump.
    void setHandler(std::function<void(qint64 jumpMs)> handler);

    /// How far the wall clock moved beyond the monotonic clock since the previous call, in ms:
    /// positive when it ran ahead (clock set forward, a sleep), negative when it went back, 0
    /// within the tolerance. The first call only takes the readings.
    qint64 check();
    /// Takes fresh readings, forgetting any jump since the previous check (after a catch-up
    /// that was triggered from elsewhere).
    void reset();

private:
    qint64 wallMinusMonotonic() const;
    void onWallClockChanged();

    TimeSource& m_time;
    Watch m_watch;
    qint64 m_toleranceMs;
    std::optional<qint64> m_lastOffset;
    std::function<void(qint64)> m_handler;
    std::unique_ptr<WallClockWatch> m_wallClock; // made with the first handler
};
