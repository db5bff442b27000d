#include "platform/clockjump.h"

#include "tests/support/manualtime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

TEST(ClockJumpDetector, TellsJumpsFromTheRunningClock) {
    struct Case {
        const char* what;
        std::function<void(ManualTimeSource&)> between;
        qint64 local;
        qint64 utc;
    };
    const Case cases[] = {
        {"half a second running", [](ManualTimeSource& t) { t.advance(500); }, 0, 0},
        {"a second of drift", [](ManualTimeSource& t) { t.jumpWallClock(-1000); }, 0, 0},
        {"clock set back an hour", [](ManualTimeSource& t) { t.jumpWallClock(-3600000); }, -3600000,
         -3600000},
        {"clock set forward", [](ManualTimeSource& t) { t.jumpWallClock(5000); }, 5000, 5000},
        {"slept ten minutes", [](ManualTimeSource& t) { t.sleep(600000); }, -3000000, 600000},
        // 03:00 summer time becomes 02:00: what the clock shows jumps, UTC does not (the
        // sleep above crosses the change as well).
        {"end of daylight saving", [](ManualTimeSource& t) { t.advance(20000); }, -3600000, 0},
    };
    // 02:59:50 summer time in Berlin, ten seconds before the clocks go back.
    const QDateTime start = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 50), QTimeZone::utc())
                                .toTimeZone(QTimeZone("Europe/Berlin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualTimeSource time(start);
        ClockJumpDetector local(time);
        ClockJumpDetector utc(time, ClockJumpDetector::Watch::Utc);
        EXPECT_EQ(local.check(), 0); // the first call only takes the readings
        EXPECT_EQ(utc.check(), 0);
        c.between(time);
        EXPECT_EQ(local.check(), c.local);
        EXPECT_EQ(utc.check(), c.utc);
        time.advance(1000);
        EXPECT_EQ(local.check(), 0); // reported once
    }
}

TEST(ClockJumpDetector, ResetForgetsAJumpAlreadyHandled) {
    ManualTimeSource time;
    ClockJumpDetector detector(time);
    detector.check();
    time.sleep(3600000);
    detector.reset();
    time.advance(1000);
    EXPECT_EQ(detector.check(), 0);
}

TEST(ClockJumpDetector, ItsHandlerHearsWhatTheSystemReportsBeyondTheTolerance) {
    // 02:00 summer time in Berlin: the clocks go back an hour later.
    const QDateTime start = QDateTime(QDate(2026, 10, 25), QTime(0, 0), QTimeZone::utc())
                                .toTimeZone(QTimeZone("Europe/Berlin"));
    ManualTimeSource time(start);
    ClockJumpDetector local(time);
    std::vector<qint64> heard;
    local.setHandler([&](qint64 jump) { heard.push_back(jump); });

    time.jumpWallClock(5000);
    EXPECT_TRUE(heard.empty()); // the report comes through the event loop
    time.deliverWallClockChange();
    EXPECT_EQ(heard, std::vector<qint64>({5000}));
    time.jumpWallClock(-1500); // time synchronisation nudging the clock
    time.advance(1000);
    time.sleep(600000);
    time.advance(1000);
    EXPECT_EQ(heard, std::vector<qint64>({5000, 600000}));
    // The end of daylight saving moves what the clock shows, but the system reports nothing:
    // the wall clock itself ran on.
    time.advance(3600 * 1000);
    EXPECT_EQ(heard.size(), 2u);
}
