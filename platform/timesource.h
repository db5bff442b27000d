#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

// Timers and the current time behind one small interface, so that everything driven by time
// (polling, time-outs, clock ticks, countdowns) runs in tests on a manual clock in microseconds.
// There are two clocks: the local wall clock, which the user, time synchronisation and the time
// zone's daylight-saving rules move, and a monotonic clock that only ever runs forward at a steady
// pace and stands still while the computer sleeps. Intervals are counted on the monotonic one.
// Nothing here ticks on its own: a timer is armed for the moment its owner has something to do,
// and a change of the wall clock is reported when it happens instead of being looked for.

/// The one handler a timer or a watch calls when its event comes; the implementations decide
/// when that is.
class TimeEventHandler {
public:
    virtual ~TimeEventHandler() = default;

    /// What runs on each tick of a timer, or after each change a watch reports.
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    void fire() {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};

/// A timer as the forms runtime offers it: an interval in whole milliseconds and an enabled
/// flag. Enabling a timer, or setting the interval of an enabled one, starts its count anew.
/// Ticks arrive on the thread that owns the timer, one at a time, never before the interval has
/// passed.
class Timer : public TimeEventHandler {
public:
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

/// Reports that the wall clock was set, either way, or that the computer resumed from sleep:
/// whatever moves the wall clock against the monotonic clock except the steady run of time and the
/// time zone's own rules. The handler runs on the owner's thread, soon after the change, from the
/// event loop; between changes nothing wakes the program.
class WallClockWatch : public TimeEventHandler {};

/// Where "now" and timers come from.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    /// The current local date and time.
    virtual QDateTime now() const = 0;
    /// The current moment and the local wall-clock time it shows, for what asks every second
    /// (a clock): the same as now(), but the real clock looks for a change of the time zone
    /// only once a minute rather than at every call.
    struct WallTime {
        qint64 epochMs = 0;
        QTime local;
        /// The second since the epoch that the moment lies in.
        qint64 epochSecond() const {
            return epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000;
        }
    };
    virtual WallTime wallTime() const {
        const QDateTime t = now();
        return {t.toMSecsSinceEpoch(), t.time()};
    }
    /// Milliseconds on the monotonic clock from an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;
    /// A new timer, disabled, with interval 0.
    virtual std::unique_ptr<Timer> createTimer() = 0;
    /// A new watch of the wall clock, reporting from now on.
    virtual std::unique_ptr<WallClockWatch> watchWallClock() = 0;
};

/// The real clock and Qt timers on the calling thread's event loop.
TimeSource& systemTimeSource();
