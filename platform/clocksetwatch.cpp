/*
 * Turns the cancelling of a real-time timer into a changed() signal. The source arms a timerfd,
 * the socket notifier calls onReadable() when it turns readable, and take() classifies the read,
 * which decides between arming again, emitting and giving up. Giving up is one-way: from then on a
 * one-second timer emits changed() whether or not the clock moved.
 */
#include "platform/clocksetwatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>

#include <unistd.h>

#if defined(__linux__)
#include <sys/timerfd.h>
#endif

TimerFdClockSetSource::TimerFdClockSetSource(std::time_t horizonSeconds)
    : m_horizon(horizonSeconds) {
#if defined(__linux__)
    // Non-blocking, so that a spurious wake-up makes take() return Nothing instead of stalling the
    // event loop.
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
}

TimerFdClockSetSource::~TimerFdClockSetSource() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TimerFdClockSetSource::arm() {
#if defined(__linux__)
    if (m_fd < 0)
        return false;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    // Cancel-on-set needs an absolute time on the real-time clock, hence the current time plus the
    // horizon.
    itimerspec spec{};
    spec.it_value.tv_sec = now.tv_sec + m_horizon;
    spec.it_value.tv_nsec = now.tv_nsec;
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
#else
    return false;
#endif
}

ClockSetSource::Event TimerFdClockSetSource::take() {
    if (m_fd < 0)
        return Event::Failed;
    std::uint64_t expirations = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
        if (n == static_cast<ssize_t>(sizeof expirations))
            return Event::Expired;
        if (n >= 0)
            return Event::Failed;
        switch (errno) {
        // A signal interrupted the read before anything was taken, so the event is still there to
        // be read.
        case EINTR: continue;
        case ECANCELED: return Event::ClockSet;
        case EAGAIN: return Event::Nothing;
        default: return Event::Failed;
        }
    }
}

ClockSetNotifier::ClockSetNotifier(QObject* parent)
    : ClockSetNotifier(std::make_unique<TimerFdClockSetSource>(), parent) {}

ClockSetNotifier::ClockSetNotifier(std::unique_ptr<ClockSetSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {
    // The order matters: a null source is caught before it is asked for a descriptor, and arming
    // comes last.
    if (!m_source || m_source->fd() < 0 || !m_source->arm()) {
        fallBackToPolling();
        return;
    }
    m_notifier = new QSocketNotifier(m_source->fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockSetNotifier::onReadable);
}

ClockSetNotifier::~ClockSetNotifier() = default;

void ClockSetNotifier::onReadable() {
    switch (m_source->take()) {
    case ClockSetSource::Event::Nothing: return;
    case ClockSetSource::Event::Expired:
        // Ten years of running: the far moment is simply moved on.
        if (!m_source->arm())
            fallBackToPolling();
        return;
    case ClockSetSource::Event::ClockSet:
        // Armed again before anyone looks at the clocks: a change made while the receivers run
        // is reported once more instead of being lost.
        if (!m_source->arm())
            fallBackToPolling();
        // Emitted even when arming failed, since this change did happen and the fallback's first
        // report is a second away.
        emit changed();
        return;
    case ClockSetSource::Event::Failed: fallBackToPolling(); return;
    }
}

void ClockSetNotifier::fallBackToPolling() {
    if (m_notifier) {
        // This may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fallback)
        return;
    m_fallback = new QTimer(this);
    m_fallback->setInterval(1000);
    connect(m_fallback, &QTimer::timeout, this, &ClockSetNotifier::changed);
    m_fallback->start();
}
