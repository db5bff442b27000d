/*
 * Checks two clocks: a manual one, whose timers tick only as a test advances it, and the system
 * one, whose wall time must agree with its own now(). The manual tests create timers, give them
 * handlers and intervals, then advance the time and look at what ticked.
 */
#include "tests/support/manualtime.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ManualTimeSource, TimersTickInDueOrderWithTheClockAtTheirDueTime) {
    ManualTimeSource time;
    const QDateTime start = time.now();
    auto fast = time.createTimer();
    auto slow = time.createTimer();
    std::vector<std::pair<char, qint64>> ticks;
    fast->setHandler([&] { ticks.emplace_back('f', start.msecsTo(time.now())); });
    slow->setHandler([&] { ticks.emplace_back('s', start.msecsTo(time.now())); });
    fast->setInterval(300);
    fast->setEnabled(true);
    slow->setInterval(1000);
    slow->setEnabled(true);
    // One advance covers several due times, and each handler must read its own due time from
    // now(), not the end of the step. The fast timer's fourth tick would be due at 1200, beyond
    // it.
    time.advance(1000);
    const std::vector<std::pair<char, qint64>> expected = {
        {'f', 300}, {'f', 600}, {'f', 900}, {'s', 1000}};
    EXPECT_EQ(ticks, expected);
}

TEST(ManualTimeSource, ReenablingRestartsTheCountAndZeroIntervalNeverTicks) {
    ManualTimeSource time;
    auto t = time.createTimer();
    int count = 0;
    t->setHandler([&] { ++count; });
    // Enabled before any interval is set, the timer stays silent for the whole 5000 ms.
    t->setEnabled(true);
    time.advance(5000);
    EXPECT_EQ(count, 0);
    t->setInterval(2000);
    time.advance(1500);
    t->setEnabled(true); // restart: next tick 2000 ms from here
    // Without the restart the tick would have come 500 ms into this step, since 1500 of the 2000
    // had passed.
    time.advance(1900);
    EXPECT_EQ(count, 0);
    time.advance(100);
    EXPECT_EQ(count, 1);
}

TEST(ManualTimeSource, AHandlerMayDestroyItsOwnTimer) {
    ManualTimeSource time;
    auto t = time.createTimer();
    int count = 0;
    t->setHandler([&] {
        ++count;
        // The handler is destroyed along with its timer while it is still running, so this has to
        // be its last statement. Of the ten ticks that fit into 1000 ms only the first happens.
        t.reset();
    });
    t->setInterval(100);
    t->setEnabled(true);
    time.advance(1000);
    EXPECT_EQ(count, 1);
}

TEST(SystemTimeSource, TheWallTimeIsTheLocalTimeOfNow) {
    TimeSource& clock = systemTimeSource();
    // Read between two readings of now(): the local time lies between theirs, unless a day or
    // an hour of the zone's changes begins in between (then the next try is clear of it).
    bool compared = false;
    for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
        const QDateTime before = clock.now();
        const TimeSource::WallTime wall = clock.wallTime();
        const QDateTime after = clock.now();
        // Past midnight, or when the zone's offset changes, the later reading can have the smaller
        // time of day.
        if (before.date() != after.date() || before.offsetFromUtc() != after.offsetFromUtc())
            continue;
        EXPECT_GE(wall.epochMs, before.toMSecsSinceEpoch());
        EXPECT_LE(wall.epochMs, after.toMSecsSinceEpoch());
        EXPECT_GE(wall.local, before.time());
        EXPECT_LE(wall.local, after.time());
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(wall.epochMs).time(), wall.local);
        compared = true;
    }
    // Fails if all three attempts were skipped, as then nothing was compared.
    EXPECT_TRUE(compared);
}
