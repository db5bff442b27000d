/*
 * Drives ClockSetNotifier through a source the tests feed by hand, then checks the timerfd source
 * on its own, so that no test has to touch the system clock. happen() queues an event and makes an
 * eventfd readable; the event loop then wakes the notifier, whose calls to arm() are counted and
 * whose changed signals are recorded. The application object has to exist before a notifier is
 * built, so the notifier tests begin with coreApp().
 */
#include "platform/clocksetwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

QCoreApplication& coreApp() {
    // QCoreApplication keeps references to argc and argv, so both need static storage. The object
    // is never deleted, which keeps it out of the destruction of statics at exit.
    static int argc = 1;
    static char name[] = "clocksetwatch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `ms` have passed.
bool processUntil(const std::function<bool()>& done, int ms = 2000) {
    coreApp();
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Asked once more after the loop, so a condition met by the very last pass still counts.
    return done();
}

// A source whose events the test hands in through an eventfd: the clock can be "set" without
// setting the computer's clock.
class FakeClockSetSource final : public ClockSetSource {
public:
    // Non-blocking, so that a take() with nothing written returns at once instead of stalling the
    // event loop.
    explicit FakeClockSetSource(int* arms, bool armWorks = true)
        : m_arms(arms), m_armWorks(armWorks), m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~FakeClockSetSource() override { ::close(m_fd); }
    int fd() const override { return m_fd; }
    bool arm() override {
        // Refused attempts are counted too, since the increment comes before the result.
        ++*m_arms;
        return m_armWorks;
    }
    Event take() override {
        eventfd_t value = 0;
        // One read resets the eventfd's counter however many writes it holds, while take() hands
        // out a single event. A test that queues two events must therefore wait for the first to
        // be handled before the second happen().
        eventfd_read(m_fd, &value);
        if (m_events.empty())
            return Event::Nothing;
        const Event e = m_events.front();
        m_events.pop_front();
        return e;
    }
    // Nothing is not queued: the descriptor still becomes readable, and take() finds the queue
    // empty.
    void happen(Event e) {
        if (e != Event::Nothing)
            m_events.push_back(e);
        eventfd_write(m_fd, 1);
    }

private:
    // Points to a counter in the test, which must outlive the source; the tests declare it before
    // the notifier.
    int* m_arms;
    bool m_armWorks;
    int m_fd;
    std::deque<Event> m_events;
};

} // namespace

TEST(ClockSetNotifier, ReportsEachClockSetHavingArmedTheSourceAgain) {
    coreApp();
    int arms = 0;
    auto owned = std::make_unique<FakeClockSetSource>(&arms);
    // Taken before the move, because owned cannot be used afterwards.
    FakeClockSetSource* source = owned.get();
    ClockSetNotifier notifier(std::move(owned));
    ASSERT_TRUE(notifier.isWatchingDescriptor());
    EXPECT_EQ(arms, 1);
    std::vector<int> armsWhenReported;
    // The lambda runs inside the emission itself, so each entry holds the number of arm() calls
    // made before that report.
    QObject::connect(&notifier, &ClockSetNotifier::changed,
                     [&] { armsWhenReported.push_back(arms); });

    source->happen(ClockSetSource::Event::ClockSet);
    ASSERT_TRUE(processUntil([&] { return armsWhenReported.size() == 1; }));
    EXPECT_EQ(armsWhenReported[0], 2); // armed again before anyone looked at the clocks

    // A wake-up with nothing behind it, and the far moment reached: nothing to report, and
    // the expired timer is moved on.
    source->happen(ClockSetSource::Event::Nothing);
    source->happen(ClockSetSource::Event::Expired);
    ASSERT_TRUE(processUntil([&] { return arms == 3; }));
    source->happen(ClockSetSource::Event::ClockSet);
    ASSERT_TRUE(processUntil([&] { return armsWhenReported.size() == 2; }));
    // The expired timer raised the count to 3 without a report, so the second entry is 4. A report
    // for the expiry would have put a 3 between them.
    EXPECT_EQ(armsWhenReported, std::vector<int>({2, 4}));
    EXPECT_TRUE(notifier.isWatchingDescriptor());
}

TEST(ClockSetNotifier, WithoutAUsableDescriptorItAsksForAComparisonEverySecond) {
    coreApp();
    struct Case {
        const char* what;
        bool armWorks;
        ClockSetSource::Event later;
    };
    const Case cases[] = {
        {"the system refuses to arm", false, ClockSetSource::Event::Nothing},
        {"the descriptor fails later", true, ClockSetSource::Event::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int arms = 0;
        auto owned = std::make_unique<FakeClockSetSource>(&arms, c.armWorks);
        FakeClockSetSource* source = owned.get();
        ClockSetNotifier notifier(std::move(owned));
        int reports = 0;
        QObject::connect(&notifier, &ClockSetNotifier::changed, [&] { ++reports; });
        if (c.later != ClockSetSource::Event::Nothing) {
            // Only the second case gets here: it has to start out watching, so that the later
            // change of state is due to the failure.
            ASSERT_TRUE(notifier.isWatchingDescriptor());
            source->happen(c.later);
            ASSERT_TRUE(processUntil([&] { return !notifier.isWatchingDescriptor(); }));
        }
        EXPECT_FALSE(notifier.isWatchingDescriptor());
        EXPECT_TRUE(processUntil([&] { return reports >= 1; }, 3000));
    }
}

TEST(TimerFdClockSetSource, ArmsFarAheadAndStaysQuietUntilTheClockIsSet) {
    TimerFdClockSetSource source;
    ASSERT_GE(source.fd(), 0);
    ASSERT_TRUE(source.arm());
    // timerfd_gettime gives the time left until expiry, not the moment set, so it compares
    // directly with nine years of seconds. A zero interval means the timer fires once and needs
    // arming again.
    itimerspec left{};
    ASSERT_EQ(timerfd_gettime(source.fd(), &left), 0);
    EXPECT_GT(left.it_value.tv_sec, 9LL * 365 * 24 * 3600);
    EXPECT_EQ(left.it_interval.tv_sec, 0);
    pollfd p{source.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 50), 0);
    // Called with nothing to read, so this also shows that take() does not block on a quiet
    // descriptor.
    EXPECT_EQ(source.take(), ClockSetSource::Event::Nothing);
    // Arming again (as after each clock change) keeps it far ahead and quiet.
    ASSERT_TRUE(source.arm());
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST(TimerFdClockSetSource, TellsTheFarMomentReachedFromAClockSet) {
    // A horizon of nothing: the moment is reached at once, which must not count as a change.
    TimerFdClockSetSource source(0);
    ASSERT_TRUE(source.arm());
    pollfd p{source.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_EQ(source.take(), ClockSetSource::Event::Expired);
    // The first take() used up the expiry, so the same one is not told twice.
    EXPECT_EQ(source.take(), ClockSetSource::Event::Nothing);
}
