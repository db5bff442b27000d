#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

// Timers and the current time behind one small interface, so that everything driven by time
// (polling, time-outs, clock ticks, countdowns) runs in tests on a manual clock in microseconds.
// There are two clocks: the local wall clock, which the user, time synchronisation and the time
// zone's daylight-saving rules move, and a monotonic clock that only ever runs forward at a steady
// pace and stands still while the computer sleeps. Intervals are counted on the monotonic one.

/// A timer as the forms runtime offers it: an interval in whole milliseconds and an enabled
/// flag. Enabling a timer, or setting the interval of an enabled one, starts its count anew.
/// Ticks arrive on the thread that owns the timer, one at a time.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;

    /// What runs on each tick.
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    void fire() {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};

/// Where "now" and timers come from.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    /// The current local date and time.
    virtual QDateTime now() const = 0;
    /// Milliseconds on the monotonic clock from an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;
    /// A new timer, disabled, with interval 0.
    virtual std::unique_ptr<Timer> createTimer() = 0;
};

/// The real clock and Qt timers on the calling thread's event loop.
TimeSource& systemTimeSource();
