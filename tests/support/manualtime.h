#pragma once

#include "platform/timesource.h"

#include <vector>

// A clock that only moves when a test says so. Timers created from it tick in due order
// while the test advances the time, so a timeline of minutes runs in microseconds. Its
// monotonic side counts the milliseconds advanced; the wall clock can also be set or jump on its
// own (a clock change) and the computer can sleep (wall time passes, the monotonic clock and the
// timers stand still). Such a change is reported to the wall-clock watches as the system reports
// it, through the event loop: when the test next advances the clock, before any timer, or when it
// asks for the reports at once.
class ManualTimeSource final : public TimeSource {
public:
    explicit ManualTimeSource(QDateTime start = QDateTime(QDate(2012, 10, 24), QTime(18, 33)));
    ~ManualTimeSource() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_elapsed; }
    std::unique_ptr<Timer> createTimer() override;
    std::unique_ptr<WallClockWatch> watchWallClock() override;

    /// Moves the clock forward by `ms`, firing every tick that falls due on the way, each with
    /// the clock standing at its due time.
    void advance(qint64 ms);
    /// Sets the wall clock without firing timers (a clock change of the user, say); the watches
    /// hear of it with the next `advance`.
    void setNow(const QDateTime& now);
    /// Moves only the wall clock by `ms` (either way), as a clock change does.
    void jumpWallClock(qint64 ms) { setNow(now().addMSecs(ms)); }
    /// The computer sleeps for `ms`: the wall clock moves on, the monotonic clock and the
    /// timers do not (they carry on from where they stood after the resume).
    void sleep(qint64 ms) { jumpWallClock(ms); }
    /// Reports a pending change of the wall clock to the watches now.
    void deliverWallClockChange();
    /// Milliseconds since the source was made.
    qint64 elapsedMs() const { return m_elapsed; }
    /// Ticks fired so far by all timers: each would have been one wake-up of the program.
    qint64 ticksFired() const { return m_ticksFired; }

    class ManualTimer;
    class ManualWatch;

private:
    friend class ManualTimer;
    friend class ManualWatch;
    void forget(ManualTimer* timer);
    void forget(ManualWatch* watch);

    QDateTime m_base;
    qint64 m_elapsed = 0;
    std::vector<ManualTimer*> m_timers;
    std::vector<ManualWatch*> m_watches;
    bool m_wallClockChanged = false;
    qint64 m_ticksFired = 0;
};
