/*
 * Simulates time for code that takes a TimeSource, keeping one elapsed counter that the wall
 * clock, the timers and the monotonic reading all derive from. The source holds plain pointers to
 * the timers and watches it hands out, while the callers own them. Each object removes itself from
 * the source's list when destroyed, and the source detaches the survivors when it goes first, so
 * either side may die before the other.
 */
#include "tests/support/manualtime.h"

#include <algorithm>
#include <limits>

class ManualTimeSource::ManualTimer final : public Timer {
public:
    explicit ManualTimer(ManualTimeSource& source) : m_source(&source) {}
    ~ManualTimer() override {
        if (m_source)
            m_source->forget(this);
    }
    // Setting the interval, even to the same value, starts a full new period from the current
    // elapsed time.
    void setInterval(int ms) override {
        m_interval = ms;
        restart();
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool enabled) override {
        m_enabled = enabled;
        restart();
    }
    bool isEnabled() const override { return m_enabled; }

    bool armed() const { return m_enabled && m_interval > 0; }
    qint64 due() const { return m_due; }
    // The due time moves on before the handler runs, so a restart made by the handler has the last
    // word. Counting from the old due time keeps the period free of drift.
    void tick() {
        m_due += m_interval;
        fire();
    }
    void detach() { m_source = nullptr; }

private:
    void restart() {
        if (m_source)
            m_due = m_source->m_elapsed + m_interval;
    }

    ManualTimeSource* m_source;
    int m_interval = 0;
    bool m_enabled = false;
    qint64 m_due = 0;
};

class ManualTimeSource::ManualWatch final : public WallClockWatch {
public:
    explicit ManualWatch(ManualTimeSource& source) : m_source(&source) {}
    ~ManualWatch() override {
        if (m_source)
            m_source->forget(this);
    }
    void report() { fire(); }
    void detach() { m_source = nullptr; }

private:
    ManualTimeSource* m_source;
};

ManualTimeSource::ManualTimeSource(QDateTime start) : m_base(std::move(start)) {}

ManualTimeSource::~ManualTimeSource() {
    for (ManualTimer* t : m_timers)
        t->detach();
    for (ManualWatch* w : m_watches)
        w->detach();
}

QDateTime ManualTimeSource::now() const {
    return m_base.addMSecs(m_elapsed);
}

std::unique_ptr<Timer> ManualTimeSource::createTimer() {
    auto timer = std::make_unique<ManualTimer>(*this);
    m_timers.push_back(timer.get());
    return timer;
}

std::unique_ptr<WallClockWatch> ManualTimeSource::watchWallClock() {
    auto watch = std::make_unique<ManualWatch>(*this);
    m_watches.push_back(watch.get());
    return watch;
}

void ManualTimeSource::deliverWallClockChange() {
    if (!m_wallClockChanged)
        return;
    // Cleared before the reports, so a `setNow` made by a handler stays pending for the next
    // delivery.
    m_wallClockChanged = false;
    // A handler may make or drop watches.
    const std::vector<ManualWatch*> watches = m_watches;
    // The copy may hold watches destroyed by an earlier handler, so each pointer is looked up in
    // the live list before it is used.
    for (ManualWatch* w : watches)
        if (std::find(m_watches.begin(), m_watches.end(), w) != m_watches.end())
            w->report();
}

void ManualTimeSource::advance(qint64 ms) {
    deliverWallClockChange();
    const qint64 target = m_elapsed + ms;
    // The search starts afresh after every tick because a handler may change the list. With a 400
    // ms timer started at 0, `advance(1000)` ticks at 400 and 800, then leaves the clock at 1000
    // and the timer due at 1200. On equal due times the strict comparison picks the timer created
    // first.
    for (;;) {
        ManualTimer* next = nullptr;
        qint64 nextDue = std::numeric_limits<qint64>::max();
        for (ManualTimer* t : m_timers) {
            if (t->armed() && t->due() <= target && t->due() < nextDue) {
                next = t;
                nextDue = t->due();
            }
        }
        if (!next)
            break;
        m_elapsed = nextDue;
        ++m_ticksFired;
        next->tick(); // may create, destroy or re-arm timers
    }
    m_elapsed = target;
}

void ManualTimeSource::setNow(const QDateTime& now) {
    // `now()` adds the elapsed time to the base, so it is taken off here: with 5000 ms elapsed,
    // the base lies 5 s before the time set.
    m_base = now.addMSecs(-m_elapsed);
    m_wallClockChanged = true;
}

void ManualTimeSource::forget(ManualTimer* timer) {
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}

void ManualTimeSource::forget(ManualWatch* watch) {
    m_watches.erase(std::remove(m_watches.begin(), m_watches.end(), watch), m_watches.end());
}
