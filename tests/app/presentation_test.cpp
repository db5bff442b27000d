/*
 * Drives a Presentation with a manual clock and counting hooks, so that each redraw, tray update
 * and timer tick can be checked to the millisecond. The fixture starts at 9:04:58.100, and the
 * redraw hook records the label text at that moment, which makes the list of drawn texts the
 * history of the clock. Tests set the state first, then call SetProgMode or ApplyIndicatorSetting
 * to start the timers, and move time forward to let them fire. The parts covered are readings,
 * clock formats, the stale indicator and changes of the wall clock.
 */
#include "app/presentation.h"

#include "core/settings.h"
#include "platform/timesource.h"
#include "render/labelstyle.h"
#include "tests/support/manualtime.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace {

// A presentation wired to counters instead of a window and a tray.
class PresentationTest : public ::testing::Test {
protected:
    PresentationTest() : time(QDateTime(QDate(2024, 1, 15), QTime(9, 4, 58, 100))) {
        // Choices made in the tests are written to this file, so it has to be set to the temporary
        // folder before the presentation can write.
        SetSettingsFile(dir.file("Quillon.ini"));
        Presentation::Hooks hooks;
        hooks.redrawLabel = [this] {
            ++redraws;
            drawn.push_back(style.labelText);
            // What the renderer does at the end of every redraw.
            state.clockDrawn = state.progMode == 1;
        };
        hooks.updateTrayIcon = [this] { ++trayUpdates; };
        hooks.setTrayTip = [this](const QString& tip) { lastTip = tip; };
        // The hooks read the fixture's fields at each call, so a test can change valTemper or
        // valTime later and the presentation sees the new value.
        hooks.valTemper = [this] { return valTemper; };
        hooks.valTime = [this] { return valTime; };
        hooks.changeZapros = [this] { ++zapros; };
        p = std::make_unique<Presentation>(state, style, time, hooks);
    }

    TempFolder dir;
    ManualTimeSource time;
    ProgramState state;
    LabelStyle style;
    // Declared after the time source, state and style it is built on, so it is destroyed before
    // them.
    std::unique_ptr<Presentation> p;
    double valTemper = 6.5;
    QDateTime valTime = QDateTime(QDate(2013, 3, 7), QTime(14, 5));
    int redraws = 0;
    int trayUpdates = 0;
    int zapros = 0;
    QString lastTip;
    std::vector<QString> drawn;
};

} // namespace

TEST_F(PresentationTest, ReadingInTemperatureModeSetsLabelTrayAndTooltip) {
    state.temperFormat = 4;
    p->TemperReceive(6.5, QDateTime(QDate(2013, 3, 7), QTime(14, 5)));
    EXPECT_EQ(style.labelText, QStringLiteral("+6.5 °C"));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(trayUpdates, 1);
    // The tooltip puts the reading's own time under the temperature, with no leading zero on the
    // day.
    EXPECT_EQ(lastTip, QStringLiteral("+6.5 °C\r\n7.03.2013 в 14:05"));
}

TEST_F(PresentationTest, ReadingInClockModeLeavesTheLabelAlone) {
    state.progMode = 1;
    style.labelText = QStringLiteral("9:05");
    p->TemperReceive(-3, valTime);
    EXPECT_EQ(style.labelText, QStringLiteral("9:05"));
    // The tray icon and the tooltip still follow the reading; only the label belongs to the clock.
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(trayUpdates, 1);
    EXPECT_EQ(lastTip, QStringLiteral("-3°\r\n7.03.2013 в 14:05"));
}

TEST_F(PresentationTest, BlinkingFormatRedrawsEverySecondAndAlternatesTheSeparator) {
    state.progMode = 1;
    state.clockFormat = 0;
    p->SetProgMode();
    EXPECT_TRUE(p->clockTimer().isEnabled());
    ASSERT_EQ(drawn.size(), 1u);
    // The first drawing shows the dot, and each later one swaps it: second 59 has the colon,
    // 9:05:00 the dot, 9:05:01 the colon.
    EXPECT_EQ(drawn[0], QStringLiteral("9.04"));
    time.advance(3000); // 9:05:01.1: three more seconds, each seen by its own tick
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1], QStringLiteral("9:04"));
    EXPECT_EQ(drawn[2], QStringLiteral("9.05"));
    EXPECT_EQ(drawn[3], QStringLiteral("9:05"));
}

TEST_F(PresentationTest, MinuteFormatRedrawsOnlyOnTheMinuteButAtOnceWhenChosen) {
    state.progMode = 1;
    state.clockFormat = 0;
    p->SetProgMode();
    // SetProgMode has already drawn once, so the counts below are relative to that.
    const size_t before = drawn.size();
    p->ChooseClockFormat(1); // from the blinking format: at once
    ASSERT_EQ(drawn.size(), before + 1);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:04"));
    time.advance(1500); // 9:04:59.6: no new minute yet
    EXPECT_EQ(drawn.size(), before + 1);
    time.advance(600); // 9:05:00.2
    ASSERT_EQ(drawn.size(), before + 2);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:05"));
    time.advance(59000); // 9:05:59.2
    EXPECT_EQ(drawn.size(), before + 2);
    time.advance(1000);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:06"));
    // Choosing a format also stores it, without a separate save.
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("ClckFrmt"), QString()), QStringLiteral("1"));
}

TEST_F(PresentationTest, SecondsFormatAndARedrawThatWasNotAClockForceTheNextTick) {
    state.progMode = 1;
    state.clockFormat = 2;
    p->SetProgMode();
    EXPECT_EQ(drawn.back(), QStringLiteral("9:04:58"));
    // A tick compares the second with the one last drawn, so calling it twice within 9:04:58 draws
    // once.
    p->ClockTick(); // same second: nothing
    EXPECT_EQ(drawn.size(), 1u);
    // A cleared flag means the label shows something other than the clock, so the next tick must
    // draw even though the second is the same.
    state.clockDrawn = false; // the editor closed, say
    p->ClockTick();
    EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(PresentationTest, ModeToggleSwitchesTheTimerPresentsAndWritesMode) {
    p->SetProgMode();
    EXPECT_FALSE(p->clockTimer().isEnabled());
    // The default format shows whole degrees, and 6.5 appears as 7.
    EXPECT_EQ(style.labelText, QStringLiteral("+7°"));
    p->ToggleMode();
    EXPECT_EQ(state.progMode, 1);
    EXPECT_TRUE(p->clockTimer().isEnabled());
    // Entering clock mode begins with the dot again.
    EXPECT_EQ(style.labelText, QStringLiteral("9.04"));
    EXPECT_EQ(zapros, 1);
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("Mode"), QString()), QStringLiteral("1"));
    p->ToggleMode();
    EXPECT_EQ(style.labelText, QStringLiteral("+7°"));
    EXPECT_FALSE(p->clockTimer().isEnabled());
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("Mode"), QString()), QStringLiteral("0"));
    // The tick of a timer that was stopped does nothing in temperature mode.
    const int r = redraws;
    p->ClockTick();
    EXPECT_EQ(redraws, r);
}

TEST_F(PresentationTest, FormatChoicePresentsAgainAndIsWritten) {
    p->ChooseTemperFormat(3);
    EXPECT_EQ(style.labelText, QStringLiteral("+6.5°C"));
    EXPECT_EQ(ReadGeneralValue(QStringLiteral("TmprFrmt"), QString()), QStringLiteral("3"));
}

TEST(IsReadingStale, MoreThan1020WholeSeconds) {
    const QDateTime t(QDate(2024, 1, 1), QTime(12, 0));
    // The limit itself is still fresh: 1020 seconds is not stale, 1021 is. A reading dated after
    // the current time is never stale by this check.
    EXPECT_FALSE(IsReadingStale(t, t.addSecs(1020)));
    EXPECT_TRUE(IsReadingStale(t, t.addSecs(1021)));
    EXPECT_FALSE(IsReadingStale(t, t.addSecs(-5000)));
}

TEST_F(PresentationTest, StaleIndicatorFollowsTheReadingAndTheSwitch) {
    // The reading is already 1000 seconds old, so 20 more seconds reach the limit and the 21st
    // crosses it.
    valTime = time.now().addSecs(-1000);
    state.indicator.enabled = true;
    p->ApplyIndicatorSetting();
    EXPECT_TRUE(p->staleTimer().isEnabled());
    time.advance(20000); // 1020 s at 20.0, 1021 at 21.0
    EXPECT_FALSE(state.readingStale);
    time.advance(1000);
    EXPECT_TRUE(state.readingStale);
    // Switching the check on drew nothing, because the reading was still fresh then; this one
    // redraw is the indicator appearing.
    EXPECT_EQ(redraws, 1);
    p->ToggleIndicator(); // off while stale: removed at once
    EXPECT_FALSE(state.readingStale);
    EXPECT_FALSE(p->staleTimer().isEnabled());
    EXPECT_EQ(redraws, 2);
    p->ToggleIndicator(); // on again: checked at once
    EXPECT_TRUE(state.readingStale);
    EXPECT_EQ(redraws, 3);
    valTime = time.now(); // a fresh reading arrives: drawn, and the indicator goes within a second
    p->TemperReceive(valTemper, valTime);
    // The new reading causes its own redraw, and the indicator's removal a second one.
    EXPECT_EQ(redraws, 4);
    time.advance(1000);
    EXPECT_FALSE(state.readingStale);
    EXPECT_EQ(redraws, 5);
}

TEST_F(PresentationTest, TheStaleCheckWakesOnceWhenTheReadingTurnsSeventeenMinutesOld) {
    state.indicator.enabled = true;
    p->ApplyIndicatorSetting();
    // A reading taken at 9:04:30.500 arrives at 9:04:58.100: stale from 9:21:31.000 on.
    valTime = QDateTime(QDate(2024, 1, 15), QTime(9, 4, 30, 500));
    p->TemperReceive(valTemper, valTime);
    const QDateTime moment(QDate(2024, 1, 15), QTime(9, 21, 31));
    // The reading's milliseconds are dropped: 9:04:30 plus 1021 seconds, which is 17 minutes and 1
    // second, gives 9:21:31.000 and not 9:21:31.500.
    EXPECT_EQ(Presentation::StaleMoment(valTime), moment);
    // Taken once the check is armed, so the difference counts only the ticks that follow.
    const qint64 ticks = time.ticksFired();
    // Stops one millisecond short, to show that the check comes neither early nor by polling.
    time.advance(time.now().msecsTo(moment) - 1);
    EXPECT_FALSE(state.readingStale);
    EXPECT_EQ(time.ticksFired(), ticks); // nothing looked before the moment
    time.advance(1);
    EXPECT_TRUE(state.readingStale);
    EXPECT_EQ(time.ticksFired(), ticks + 1);
    EXPECT_EQ(redraws, 2);     // the reading, then the indicator
    time.advance(3600 * 1000); // stale it stays, and nothing looks again
    EXPECT_EQ(time.ticksFired(), ticks + 1);
    EXPECT_EQ(redraws, 2);
}

TEST_F(PresentationTest, AClockSetAcrossTheMomentMovesTheIndicatorAtOnce) {
    state.indicator.enabled = true;
    valTime = time.now().addSecs(-600); // ten minutes old
    p->ApplyIndicatorSetting();
    // The jump makes the reading 30 minutes old by the wall clock, and the jump back makes it 10
    // again. Each takes effect when the change is delivered, without waiting for a timer.
    time.jumpWallClock(20 * 60 * 1000);
    time.deliverWallClockChange();
    EXPECT_TRUE(state.readingStale);
    time.jumpWallClock(-20 * 60 * 1000);
    time.deliverWallClockChange();
    EXPECT_FALSE(state.readingStale);
    // One redraw for the indicator appearing and one for it going.
    EXPECT_EQ(redraws, 2);
    // Armed anew from the clock as it is now: stale once the seventeen minutes are full.
    time.advance(time.now().msecsTo(Presentation::StaleMoment(valTime)) - 1);
    EXPECT_FALSE(state.readingStale);
    time.advance(1);
    EXPECT_TRUE(state.readingStale);
}

TEST_F(PresentationTest, IndicatorPositionAndSizeRedraw) {
    p->ChooseIndicatorPos(4);
    EXPECT_EQ(state.indicator.position, 4);
    p->ChooseIndicatorSize(6);
    EXPECT_EQ(state.indicator.sizeIndex, 6);
    // The size index is translated to a size in the state: index 6 gives 50.
    EXPECT_EQ(state.indicatorSize, 50.0f);
    EXPECT_EQ(redraws, 2);
}

TEST_F(PresentationTest, MinuteFormatShowsAClockChangeOrAResumeAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> event;
        const char* shown;
    };
    // The clock stands at 9:05:10 in the minute format when the event happens.
    const Case cases[] = {
        {"clock set back an hour", [&] { time.jumpWallClock(-3600 * 1000); }, "8:05"},
        {"clock set forward 2 hours", [&] { time.jumpWallClock(2 * 3600 * 1000); }, "11:05"},
        {"slept 20 minutes", [&] { time.sleep(20 * 60 * 1000); }, "9:25"},
        {"resume reported by the system",
         [&] {
             time.sleep(3 * 60 * 1000);
             p->TimeChanged();
         },
         "9:08"},
    };
    // The cases share one presentation, so each begins by setting the clock, the mode and the
    // format anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        time.setNow(QDateTime(QDate(2024, 1, 15), QTime(9, 5, 10)));
        state.progMode = 1;
        state.clockFormat = 1;
        // Without this the minute already drawn by an earlier case could pass for the current one
        // and suppress the first drawing.
        state.clockDrawn = false; // as after temperature mode
        p->SetProgMode();
        time.advance(1000);
        ASSERT_EQ(drawn.back(), QStringLiteral("9:05"));
        c.event();
        // The time is now 12 seconds into the new minute. Setting the clock back an hour gives
        // 8:05:12, for example, and the label must already show it instead of waiting for the next
        // minute.
        time.advance(1000); // the one-second check
        EXPECT_EQ(drawn.back(), QString::fromLatin1(c.shown));
        const size_t count = drawn.size();
        // This ends at 42 seconds, still within the same minute, so a further drawing would mean
        // that the one-second check redraws needlessly.
        time.advance(30 * 1000); // and back to once a minute
        EXPECT_EQ(drawn.size(), count);
    }
}

TEST(ClockTickDelay, ComesJustAfterTheNextChangeOfTheShownTime) {
    struct Case {
        QTime now;
        int format;
        int delayMs;
    };
    // Added to each expected delay, so that the tick lands after the change of the shown time and
    // never just before it.
    const int lag = Presentation::kClockTickLagMs;
    const Case cases[] = {
        {QTime(9, 4, 58, 100), 2, 900 + lag},   // the next second
        {QTime(9, 4, 58, 999), 0, 1 + lag},     // the blinking separator changes every second too
        {QTime(9, 4, 58, 100), 1, 1900 + lag},  // without seconds: the next minute
        {QTime(9, 4, 0, 0), 1, 60000 + lag},    // on the minute itself: a whole minute on
        {QTime(23, 59, 59, 500), 2, 500 + lag}, // across midnight like any other second
    };
    // For 9:04:58.100 the next second is 900 ms away and the next minute 60000 - 58100 = 1900 ms.
    for (const Case& c : cases)
        EXPECT_EQ(Presentation::ClockTickDelayMs(c.now, c.format), c.delayMs)
            << c.now.toString("HH:mm:ss.zzz").toStdString() << " format " << c.format;
}

TEST_F(PresentationTest, SecondsClockFollowsTheRealSecondWithinTheTickLag) {
    state.progMode = 1;
    state.clockFormat = 2;
    p->SetProgMode(); // 9:04:58.100
    // One millisecond before the tick is due, the old second must still be shown.
    time.advance(900 + Presentation::kClockTickLagMs - 1);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:04:58"));
    time.advance(1);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:04:59"));
    // One redraw a second over a minute, none in between.
    const size_t before = drawn.size();
    time.advance(60000);
    // Sixty ticks and no drift: the last one is again just after a full second.
    EXPECT_EQ(drawn.size(), before + 60);
    EXPECT_EQ(drawn.back(), QStringLiteral("9:05:59"));
}

TEST_F(PresentationTest, ClockTextsAreTheHourMinutesAndSecondsOfTheirFormats) {
    // The blinking format shows "H.mm" and "H:mm" in turn, starting with the dot.
    const struct {
        // Format 0 appears twice on purpose. GetClockFormat swaps the separator at each call, so
        // the two calls for one time leave it at the dot for the next time; changing the order or
        // dropping one entry breaks the comparison.
        int format;
        const char* pattern;
    } formats[] = {{1, "H:mm"}, {2, "H:mm:ss"}, {0, "H.mm"}, {0, "H:mm"}};
    // Covers hours without a leading zero, midnight as 0, and milliseconds that must not round up:
    // 0:07:09.999 stays 0:07:09.
    const QTime times[] = {QTime(0, 0, 0),  QTime(0, 7, 9, 999), QTime(9, 59, 59),
                           QTime(10, 0, 5), QTime(12, 30, 45),   QTime(23, 59, 59, 1)};
    for (const QTime& t : times) {
        const QDateTime at(QDate(2024, 3, 31), t);
        for (const auto& f : formats) {
            state.clockFormat = f.format;
            EXPECT_EQ(p->GetClockFormat(t), at.toString(QLatin1String(f.pattern)))
                << t.toString("HH:mm:ss.zzz").toStdString() << " as " << f.pattern;
        }
    }
}
