#pragma once

#include "core/programstate.h"
#include "platform/clockjump.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Timer;
class TimeSource;
struct LabelStyle;

// What the label shows and when it is redrawn: a reading in one of the temperature formats, or
// the time in one of the clock formats, plus the stale-reading indicator. It owns the two timers
// of this job, `tmr(0)` (stale check) and `tmr(2)` (clock tick), created from the injected time
// source, so tests run minutes of clock in microseconds.
//
// The stale check is armed for the moment the reading on show turns seventeen minutes old, and
// again by each reading and each change of the wall clock, instead of looking every second: the
// indicator appears at the same second, and an idle label in temperature mode is not woken.
//
// The clock tick is armed for just after the next change of what the clock shows (the next
// second, or the next minute for the format without seconds) instead of every 300 ms: the label
// changes at the same moments, and an idle desktop clock wakes the computer once a second at
// most instead of three or four times.
class Presentation {
public:
    /// How the presentation reaches the rest of the program.
    struct Hooks {
        std::function<void()> redrawLabel;              ///< `RedrawLabel` without snapshot
        std::function<void()> updateTrayIcon;           ///< `UpdateTrayIcon`
        std::function<void(const QString&)> setTrayTip; ///< `TrayIconSetTip`
        std::function<double()> valTemper;              ///< the client's current temperature
        std::function<QDateTime()> valTime;             ///< the client's time of that reading
        std::function<bool()> hasReading;   ///< whether any reading was ever received (none: yes)
        std::function<void()> changeZapros; ///< `ChangeZapros`
    };

    /// Clock formats: "9.00" (blinking separator), "9:00", "9:00:00".
    static constexpr int kClockFormatCount = 3;
    /// A reading older than this many whole seconds is stale.
    static constexpr qint64 kStaleSeconds = 1020;
    /// When the indicator shown no longer matches the reading (a new reading, the start), the
    /// check comes this much later, as the one-second check came.
    static constexpr int kStaleRecheckMs = 1000;
    /// The first moment at which a reading taken at `valTime` is stale.
    static QDateTime StaleMoment(const QDateTime& valTime);

    Presentation(ProgramState& state, LabelStyle& style, TimeSource& time, Hooks hooks);
    ~Presentation();

    /// Presents a reading: tray icon, tooltip and, in temperature mode, the label.
    void TemperReceive(double t, const QDateTime& d);
    /// Presents the client's current reading again.
    void PresentCurrentReading();

    /// Applies `progMode`: the clock timer runs exactly in clock mode; the label is drawn at once.
    void SetProgMode();
    /// The "Режим "Часы"" command: flips the mode, applies it and writes "Mode".
    void ToggleMode();
    /// The clock tick: redraws when the shown time (or the separator) changes. The clock is also
    /// redrawn at once when the system reports that the wall clock was set or the computer
    /// resumed (see TimeChanged).
    void ClockTick();
    /// The computer resumed or the clock was set: the clock is redrawn and the age of the
    /// reading checked at once.
    void TimeChanged();

    /// Format item `i` of the temperature submenu: presents the reading again, writes "TmprFrmt".
    void ChooseTemperFormat(int i);
    /// Item `i` of the clock submenu: ticks at once, writes "ClckFrmt".
    void ChooseClockFormat(int i);

    /// Applies the indicator setting read at start-up (the stale timer follows the flag).
    void ApplyIndicatorSetting();
    /// The stale check of `tmr(0)`: redraws when the reading turns stale or fresh, and arms
    /// itself for the next moment that can change it.
    void StaleCheck();
    /// "Задействовать": switches the indicator on or off.
    void ToggleIndicator();
    /// Position item `i` (0..5).
    void ChooseIndicatorPos(int i);
    /// Size item `i` (0..6); the diameter is the number its caption shows.
    void ChooseIndicatorSize(int i);

    /// The clock text of the local time `now` in `clockFormat`; flips the blinking separator
    /// first.
    QString GetClockFormat(const QTime& now);
    /// How long after a change of the shown time the tick comes: late enough that a coarse
    /// timer firing a little early still sees the new second, early enough that the label
    /// follows the real clock closely.
    static constexpr int kClockTickLagMs = 60;

    /// Milliseconds from the local time `now` to the tick after the next change of the time
    /// shown in `clockFormat`.
    static int ClockTickDelayMs(const QTime& now, int clockFormat);

    /// Whether a clock tick in `second` (since the epoch) at the local time `now` must redraw.
    bool ClockRedrawDue(qint64 second, const QTime& now) const;

    const Timer& staleTimer() const { return *m_tmr0; }
    const Timer& clockTimer() const { return *m_tmr2; }

private:
    void TickClock(bool force);
    void ArmStaleCheck();

    ProgramState& m_state;
    LabelStyle& m_style;
    TimeSource& m_time;
    Hooks m_hooks;
    std::unique_ptr<Timer> m_tmr0;
    std::unique_ptr<Timer> m_tmr2;
    bool m_blinkState = false;
    std::optional<qint64> m_lastClockSecond; // since the epoch, of the clock last drawn
    int m_lastClockFormat = -1;
    ClockJumpDetector m_clockJump; // hears of clock changes and resumes from the system
};

/// True when the reading taken at `valTime` is more than 1020 whole seconds old at `now`.
bool IsReadingStale(const QDateTime& valTime, const QDateTime& now);
