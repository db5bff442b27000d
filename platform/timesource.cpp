#include "platform/timesource.h"

#include "platform/clocksetwatch.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>

namespace {

class QtTimer final : public Timer {
public:
    QtTimer() {
        // Each timer is armed for the moment its owner has something to do (the next poll, the
        // next second of the clock, the moment a reading turns stale), so it must not come early:
        // a coarse timer may fire up to 5 % before its interval (half a second for intervals of
        // 20 s and more), and its owner would find nothing to do and need another wake-up. With
        // no timer ticking every second there is nothing left for coarse timers to share a
        // wake-up with.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
    }
    void setInterval(int ms) override {
        m_interval = ms;
        m_timer.setInterval(ms);
        restartIfEnabled();
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool enabled) override {
        m_enabled = enabled;
        restartIfEnabled();
    }
    bool isEnabled() const override { return m_enabled; }

private:
    // A timer with interval 0 never ticks, as in the forms runtime.
    void restartIfEnabled() {
        if (m_enabled && m_interval > 0)
            m_timer.start();
        else
            m_timer.stop();
    }

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = false;
};

// One timer descriptor serves every watch of the program; it lives while a watch does, so that it
// goes with the objects that use it, before the application object.
class QtWallClockWatch final : public WallClockWatch {
public:
    explicit QtWallClockWatch(std::shared_ptr<ClockSetNotifier> notifier)
        : m_notifier(std::move(notifier)) {
        m_connection =
            QObject::connect(m_notifier.get(), &ClockSetNotifier::changed, [this] { fire(); });
    }
    ~QtWallClockWatch() override { QObject::disconnect(m_connection); }

private:
    std::shared_ptr<ClockSetNotifier> m_notifier;
    QMetaObject::Connection m_connection;
};

class SystemTimeSource final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    WallTime wallTime() const override {
        // A local date and time from Qt reads the zone again each time (the C library then
        // looks at /etc/localtime on disk): every second, for a clock. The C library's own
        // conversion keeps the zone it read, with all its daylight-saving changes; it is told
        // to read it again when a new minute begins, so a new zone shows within one.
        WallTime now{QDateTime::currentMSecsSinceEpoch(), {}};
        const qint64 seconds = now.epochSecond();
        const qint64 minute = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
        if (minute != m_zoneMinute.exchange(minute))
            tzset();
        const time_t t = time_t(seconds);
        tm local{};
        if (!localtime_r(&t, &local))
            return TimeSource::wallTime();
        now.local = QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                          int(now.epochMs - seconds * 1000));
        return now;
    }
    // CLOCK_MONOTONIC, the clock Qt's timers run on: it skips the time asleep, so a resume
    // shows as the wall clock running ahead of it.
    qint64 monotonicMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
    std::unique_ptr<WallClockWatch> watchWallClock() override {
        std::shared_ptr<ClockSetNotifier> notifier = m_notifier.lock();
        if (!notifier) {
            notifier = std::make_shared<ClockSetNotifier>();
            m_notifier = notifier;
        }
        return std::make_unique<QtWallClockWatch>(std::move(notifier));
    }

private:
    std::weak_ptr<ClockSetNotifier> m_notifier;
    mutable std::atomic<qint64> m_zoneMinute{std::numeric_limits<qint64>::min()};
};

} // namespace

TimeSource& systemTimeSource() {
    static SystemTimeSource source;
    return source;
}
