#include "app/presentation.h"

#include "core/generalsettings.h"
#include "core/temperformat.h"
#include "platform/timesource.h"
#include "render/labelstyle.h"

#include <algorithm>

namespace {

// The longest the stale check is armed for at once (a reading dated far ahead by a server whose
// clock is wrong); a moment further away is reached in steps.
constexpr qint64 kLongestStaleWaitMs = 24LL * 3600 * 1000;

QDateTime wholeSeconds(QDateTime t) {
    const QTime time = t.time();
    t.setTime(QTime(time.hour(), time.minute(), time.second()));
    return t;
}

// Hours without a leading zero, minutes and seconds with one: the "H", "mm" and "ss" of a
// date-time format, put together by hand since a format string is parsed anew every time.
void appendTwoDigits(QString& text, int value) {
    text += QChar(u'0' + value / 10);
    text += QChar(u'0' + value % 10);
}

QString clockText(const QTime& t, QChar separator, bool withSeconds) {
    if (!t.isValid())
        return {};
    QString text = QString::number(t.hour());
    text += separator;
    appendTwoDigits(text, t.minute());
    if (withSeconds) {
        text += separator;
        appendTwoDigits(text, t.second());
    }
    return text;
}

} // namespace

bool IsReadingStale(const QDateTime& valTime, const QDateTime& now) {
    if (!valTime.isValid() || !now.isValid())
        return false;
    return wholeSeconds(valTime).secsTo(wholeSeconds(now)) > Presentation::kStaleSeconds;
}

Presentation::Presentation(ProgramState& state, LabelStyle& style, TimeSource& time, Hooks hooks)
    : m_state(state), m_style(style), m_time(time), m_hooks(std::move(hooks)),
      m_tmr0(time.createTimer()), m_tmr2(time.createTimer()), m_clockJump(time) {
    m_tmr0->setHandler([this] { StaleCheck(); });
    m_tmr2->setHandler([this] { ClockTick(); });
    // The clock tick is scheduled from the wall clock, which has just moved under it: draw and
    // schedule anew, or the minute format shows the old time until a minute has run out. The
    // moment the reading turns stale moved as well.
    m_clockJump.setHandler([this](qint64) { TimeChanged(); });
}

Presentation::~Presentation() = default;

void Presentation::TemperReceive(double t, const QDateTime& d) {
    // Before the first reading the client holds placeholders (0 degrees, a date long past):
    // shown as a reading they would tell a user whose server never answered a temperature
    // nobody measured.
    const bool known = !m_hooks.hasReading || m_hooks.hasReading();
    const QString text =
        known ? GetTemperFormat(t, m_state.temperFormat) : NoReadingText(m_state.temperFormat);
    if (m_hooks.updateTrayIcon)
        m_hooks.updateTrayIcon();
    if (m_hooks.setTrayTip)
        m_hooks.setTrayTip(known ? TrayTipText(text, m_state.temperFormat, d) : NoReadingTrayTip());
    if (m_state.progMode == 0) {
        m_style.labelText = text;
        m_hooks.redrawLabel();
    }
    ArmStaleCheck(); // the reading moves the moment it turns stale
}

void Presentation::PresentCurrentReading() {
    TemperReceive(m_hooks.valTemper(), m_hooks.valTime());
}

void Presentation::SetProgMode() {
    m_tmr2->setEnabled(false);
    m_clockJump.reset();
    if (m_state.progMode == 1)
        ClockTick();
    else
        PresentCurrentReading();
}

void Presentation::ToggleMode() {
    m_state.progMode = m_state.progMode != 0 ? 0 : 1;
    SetProgMode();
    if (m_hooks.changeZapros)
        m_hooks.changeZapros();
    WriteModeSetting(m_state.progMode);
}

bool Presentation::ClockRedrawDue(qint64 second, const QTime& now) const {
    if (!m_state.clockDrawn)
        return true;
    const int f = m_state.clockFormat;
    const bool changed = !m_lastClockSecond || second != *m_lastClockSecond;
    if ((f == 0 || f == 2) && changed)
        return true;
    if (f == 1 && m_lastClockFormat != 1)
        return true;
    return f == 1 && changed && now.second() == 0;
}

QString Presentation::GetClockFormat(const QTime& now) {
    m_blinkState = !m_blinkState;
    switch (m_state.clockFormat) {
    case 1: return clockText(now, u':', false);
    case 2: return clockText(now, u':', true);
    default: return clockText(now, m_blinkState ? u'.' : u':', false);
    }
}

int Presentation::ClockTickDelayMs(const QTime& now, int clockFormat) {
    int toChange = 1000 - now.msec();
    if (clockFormat == 1)
        toChange += (59 - now.second()) * 1000;
    return toChange + kClockTickLagMs;
}

void Presentation::ClockTick() {
    if (m_state.progMode != 1)
        return;
    TickClock(false);
}

void Presentation::TimeChanged() {
    m_clockJump.reset();
    TickClock(true);
    if (m_state.indicator.enabled)
        StaleCheck();
}

void Presentation::TickClock(bool force) {
    if (m_state.progMode != 1)
        return;
    const TimeSource::WallTime now = m_time.wallTime();
    // Setting the interval of an enabled timer starts its count anew: the next tick comes
    // just after the next change, whatever made this one run.
    m_tmr2->setInterval(ClockTickDelayMs(now.local, m_state.clockFormat));
    m_tmr2->setEnabled(true);
    const qint64 second = now.epochSecond();
    if (!force && !ClockRedrawDue(second, now.local))
        return;
    m_style.labelText = GetClockFormat(now.local);
    m_lastClockSecond = second;
    m_lastClockFormat = m_state.clockFormat;
    m_hooks.redrawLabel();
}

void Presentation::ChooseTemperFormat(int i) {
    if (i < 0 || i >= kTemperFormatCount)
        return;
    m_state.temperFormat = i;
    PresentCurrentReading();
    WriteTemperFormatSetting(i);
}

void Presentation::ChooseClockFormat(int i) {
    if (i < 0 || i >= kClockFormatCount)
        return;
    m_state.clockFormat = i;
    ClockTick();
    WriteClockFormatSetting(i);
}

void Presentation::ApplyIndicatorSetting() {
    IndicatorSetting& ind = m_state.indicator;
    ind.position = std::clamp(ind.position, 0, 5);
    ind.sizeIndex = std::clamp(ind.sizeIndex, 0, static_cast<int>(kIndicatorSizes.size()) - 1);
    m_state.indicatorSize = static_cast<float>(kIndicatorSizes[ind.sizeIndex]);
    // The first check comes a second after start-up, as it always did, so the first frame is
    // drawn as before and the indicator follows.
    ArmStaleCheck();
}

void Presentation::StaleCheck() {
    const bool stale = IsReadingStale(m_hooks.valTime(), m_time.now());
    if (stale != m_state.readingStale) {
        m_state.readingStale = stale;
        m_hooks.redrawLabel();
    }
    ArmStaleCheck();
}

QDateTime Presentation::StaleMoment(const QDateTime& valTime) {
    return wholeSeconds(valTime).addSecs(kStaleSeconds + 1);
}

void Presentation::ArmStaleCheck() {
    const QDateTime valTime = m_hooks.valTime();
    const QDateTime now = m_time.now();
    if (!m_state.indicator.enabled || !valTime.isValid() || !now.isValid()) {
        m_tmr0->setEnabled(false);
        return;
    }
    const bool stale = IsReadingStale(valTime, now);
    qint64 delay = 0;
    if (stale != m_state.readingStale) {
        delay = kStaleRecheckMs; // what is shown is behind: looked at within the second
    } else if (stale) {
        // Only a new reading or a clock set back make it fresh again, and both arm the check.
        m_tmr0->setEnabled(false);
        return;
    } else {
        delay = now.msecsTo(StaleMoment(valTime));
    }
    m_tmr0->setInterval(static_cast<int>(std::clamp<qint64>(delay, 1, kLongestStaleWaitMs)));
    m_tmr0->setEnabled(true);
}

void Presentation::ToggleIndicator() {
    m_state.indicator.enabled = !m_state.indicator.enabled;
    if (!m_state.indicator.enabled)
        m_tmr0->setEnabled(false);
    if (m_state.readingStale && !m_state.indicator.enabled) {
        m_state.readingStale = false;
        m_hooks.redrawLabel();
    } else if (!m_state.readingStale && m_state.indicator.enabled) {
        StaleCheck();
    }
}

void Presentation::ChooseIndicatorPos(int i) {
    if (i < 0 || i > 5)
        return;
    m_state.indicator.position = i;
    m_hooks.redrawLabel();
}

void Presentation::ChooseIndicatorSize(int i) {
    if (i < 0 || i >= static_cast<int>(kIndicatorSizes.size()))
        return;
    m_state.indicator.sizeIndex = i;
    m_state.indicatorSize = static_cast<float>(kIndicatorSizes[i]);
    m_hooks.redrawLabel();
}
