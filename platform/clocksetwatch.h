#pragma once

#include <QObject>

#include <ctime>
#include <memory>

class QSocketNotifier;
class QTimer;

// The kernel tells a program that the wall clock was set through a timer file descriptor: a timer
// on the real-time clock, armed for an absolute moment far in the future with "cancel on set",
// turns readable and fails its read with ECANCELED as soon as the clock is set either way, and
// when the computer resumes from sleep. Until then nothing is read and nothing wakes the program,
// so a desktop label notices a clock change at once without comparing the clocks every second.

/// The descriptor side of the watch, replaceable so that tests can report a clock change without
/// setting the computer's clock.
class ClockSetSource {
public:
    enum class Event {
        Nothing,  ///< nothing happened (a spurious wake-up)
        ClockSet, ///< the wall clock was set or the computer resumed
        Expired,  ///< the far moment itself was reached
        Failed,   ///< the descriptor cannot be used any more
    };
    virtual ~ClockSetSource() = default;
    /// The descriptor that turns readable when there is an event; -1 when there is none.
    virtual int fd() const = 0;
    /// Arms the watch anew; false when the system refuses.
    virtual bool arm() = 0;
    /// Takes the pending event without blocking.
    virtual Event take() = 0;
};

/// A timerfd on CLOCK_REALTIME armed `horizonSeconds` ahead (Linux 3.0 and later).
class TimerFdClockSetSource final : public ClockSetSource {
public:
    /// About ten years: the timer never expires in a run, and stays far below the kernel's limit.
    static constexpr std::time_t kDefaultHorizonSeconds = 10 * 366 * 24 * 3600;

    explicit TimerFdClockSetSource(std::time_t horizonSeconds = kDefaultHorizonSeconds);
    ~TimerFdClockSetSource() override;
    TimerFdClockSetSource(const TimerFdClockSetSource&) = delete;
    TimerFdClockSetSource& operator=(const TimerFdClockSetSource&) = delete;

    int fd() const override { return m_fd; }
    bool arm() override;
    Event take() override;

private:
    int m_fd = -1;
    std::time_t m_horizon;
};

/// Watches a source on the calling thread's event loop and emits `changed` after each clock
/// change, having armed the source again first (so that a change made meanwhile is reported too).
/// Where no source can be armed (another system, a descriptor that failed) it emits `changed`
/// once a second instead, and the receivers find out by comparing the clocks whether anything
/// happened; ClockJumpDetector does that either way.
class ClockSetNotifier : public QObject {
    Q_OBJECT
public:
    /// Watches the real-time clock through a timerfd.
    explicit ClockSetNotifier(QObject* parent = nullptr);
    /// Watches the given source (tests); null falls back to the once-a-second report.
    explicit ClockSetNotifier(std::unique_ptr<ClockSetSource> source, QObject* parent = nullptr);
    ~ClockSetNotifier() override;

    /// True while the kernel reports the changes; false in the once-a-second fallback.
    bool isWatchingDescriptor() const { return m_notifier != nullptr; }

signals:
    /// The wall clock may have been set, or the computer resumed.
    void changed();

private:
    void onReadable();
    void fallBackToPolling();

    std::unique_ptr<ClockSetSource> m_source;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
};
