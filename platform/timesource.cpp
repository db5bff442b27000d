#include "platform/timesource.h"

#include <QTimer>

#include <chrono>

namespace {

class QtTimer final : public Timer {
public:
    QtTimer() {
        // Coarse timers (within 5 % of their interval) let the event loop wake once for the
        // one-second timers of the window and the client instead of once for each; a 300 ms
        // clock tick still sees every second change in time.
        m_timer.setTimerType(Qt::CoarseTimer);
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

class SystemTimeSource final : public TimeSource {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // CLOCK_MONOTONIC, the clock Qt's timers run on: it skips the time asleep, so a resume
    // shows as the wall clock running ahead of it.
    qint64 monotonicMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
};

} // namespace

TimeSource& systemTimeSource() {
    static SystemTimeSource source;
    return source;
}
