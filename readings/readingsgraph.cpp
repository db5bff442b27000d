/*
 * Turns stored readings into what the graph draws, in two stages. LoadGraphData queries the store
 * for a range ending at `now`: single readings for the day, hourly buckets for longer ranges, plus
 * the extremes and the newest reading. LayOutGraph then picks a value scale, builds a Mapping from
 * it and sends grid, ticks, curves, bands and extreme marks through that one Mapping, so they line
 * up. Times are epoch seconds; local days and hours come from a single UTC offset passed along
 * with the data.
 */
#include "readings/readingsgraph.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// A server whose clock runs a little ahead still has its newest reading on the graph.
constexpr qint64 kAheadAllowance = 600;
constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// The offset is fixed, so a local day is always 86400 seconds here, even where the range spans a
// clock change.
QDateTime localAt(qint64 time, int utcOffset) {
    return QDateTime::fromSecsSinceEpoch(time, QTimeZone(utcOffset));
}

// Floor division, so that times before 1970 fall into the right hour and day too.
qint64 floorTo(qint64 value, qint64 unit) {
    // C++ division truncates toward zero: -1 / 3600 gives 0 with remainder -1, and the correction
    // makes it -1. An exact -3600 has no remainder and stays -1.
    const qint64 q = value / unit;
    return (value % unit != 0 && value < 0) ? q - 1 : q;
}

} // namespace

qint64 RangeSeconds(GraphRange range) {
    switch (range) {
    case GraphRange::Day: return kDay;
    case GraphRange::Week: return 7 * kDay;
    case GraphRange::Month: return 30 * kDay;
    }
    return kDay;
}

qint64 LocalDayStart(qint64 time, int utcOffset) {
    // Shifts into local time, floors to a whole day, then shifts back. With offset 10800, time
    // 1000000 becomes 1010800, floors to 950400 and returns 939600.
    return floorTo(time + utcOffset, kDay) * kDay - utcOffset;
}

GraphData LoadGraphData(ReadingsStore& store, GraphRange range, qint64 now, int utcOffset) {
    GraphData d;
    d.range = range;
    d.now = now;
    d.utcOffset = utcOffset;
    const qint64 to = now + kAheadAllowance;
    // Fills either `points` or `hours`, and the later steps rely on the other one staying empty.
    if (range == GraphRange::Day)
        d.points = store.points(d.from(), to);
    else
        d.hours = store.hours(d.from(), to, utcOffset);
    if (range == GraphRange::Day) {
        if (!d.empty()) {
            d.minimum = store.minimum(d.from(), to);
            d.maximum = store.maximum(d.from(), to);
        }
    } else if (!d.empty()) {
        // The hours already know the extremes; only their exact times are looked up, within one
        // hour each, instead of searching a month of readings twice more.
        auto lowest = std::min_element(d.hours.begin(), d.hours.end(),
                                       [](const auto& a, const auto& b) { return a.min < b.min; });
        // Both iterators can be dereferenced because `hours` has at least one entry in this
        // branch. Among equal extremes the earliest bucket wins.
        auto highest = std::max_element(d.hours.begin(), d.hours.end(),
                                        [](const auto& a, const auto& b) { return a.max < b.max; });
        // Clips the bucket to the queried range, so that a reading outside it cannot become the
        // extreme.
        const auto within = [&](const HourBucket& h) {
            return std::pair(std::max(h.start, d.from()), std::min(h.start + kHour, to));
        };
        const auto [lowFrom, lowTo] = within(*lowest);
        d.minimum = store.minimum(lowFrom, lowTo);
        const auto [highFrom, highTo] = within(*highest);
        d.maximum = store.maximum(highFrom, highTo);
    }
    // Not bound to the range: `current` can be set while the graph itself is empty.
    if (const auto latest = store.latest())
        d.current = ReadingPoint{latest->time, latest->shown};
    return d;
}

// Needs `hours` in time order, since each is compared with the last band alone; unordered input
// would give one day several bands. A day without hours gets no band, and an hour belongs wholly
// to the day its start lies in.
std::vector<DayBand> DailyBands(const std::vector<HourBucket>& hours, int utcOffset) {
    std::vector<DayBand> out;
    for (const HourBucket& h : hours) {
        const qint64 day = LocalDayStart(h.start, utcOffset);
        if (out.empty() || out.back().start != day) {
            out.push_back({day, h.min, h.max});
        } else {
            out.back().min = std::min(out.back().min, h.min);
            out.back().max = std::max(out.back().max, h.max);
        }
    }
    return out;
}

// Values from -3.2 to 4.1 spread over 7.3, so the step is 1 and the axis runs from -4 to 5. From
// -12.4 to 3.1 the step is 5 and the axis runs from -15 to 5.
GraphScale ScaleFor(double min, double max) {
    GraphScale s;
    s.step = max - min <= 8 ? 1 : 5;
    s.low = std::floor(min / s.step) * s.step;
    s.high = std::ceil(max / s.step) * s.step;
    // A flat curve sits in the middle of one step above and one below.
    if (s.high - s.low < s.step / 2) {
        // Reached when both values sit on the same whole step: 5 and 5 give an axis from 4 to 6.
        // Without this, Mapping::y would divide by zero.
        s.low -= s.step;
        s.high += s.step;
    }
    return s;
}

QString GraphTemperatureText(double value) {
    if (!std::isfinite(value) || std::abs(value) > 1e6)
        return QStringLiteral("?°");
    // Rounding comes before the sign is taken, so -0.04 becomes 0 tenths and gets no minus, while
    // -12.44 becomes -124 and reads "−12,4°".
    const qint64 tenths = std::llround(value * 10);
    const qint64 a = tenths < 0 ? -tenths : tenths;
    QString text = QString::number(a / 10) + u',' + QString::number(a % 10) + u'°';
    if (tenths < 0)
        text.prepend(QChar(0x2212));
    return text;
}

QString ExtremeText(Extreme which, const ReadingPoint& point, int utcOffset, bool withDate) {
    const QDateTime local = localAt(point.time, utcOffset);
    const QString at = withDate ? local.toString(QStringLiteral("dd.MM")) + u' ' +
                                      QCoreApplication::translate("ReadingsGraph", "в %1")
                                          .arg(local.toString(QStringLiteral("HH:mm")))
                                : QCoreApplication::translate("ReadingsGraph", "в %1")
                                      .arg(local.toString(QStringLiteral("HH:mm")));
    // The macro only marks the literals for the translation tools; the lookup happens in the
    // translate call below.
    const char* text = which == Extreme::Minimum ? QT_TRANSLATE_NOOP("ReadingsGraph", "мин %1 %2")
                                                 : QT_TRANSLATE_NOOP("ReadingsGraph", "макс %1 %2");
    return QCoreApplication::translate("ReadingsGraph", text)
        .arg(GraphTemperatureText(point.value), at);
}

QString DayExtremesText(const ReadingPoint& minimum, const ReadingPoint& maximum, int utcOffset) {
    auto time = [utcOffset](const ReadingPoint& p) {
        return localAt(p.time, utcOffset).toString(QStringLiteral("HH:mm"));
    };
    return QCoreApplication::translate("ReadingsGraph", "мин %1 в %2, макс %3 в %4")
        .arg(GraphTemperatureText(minimum.value), time(minimum),
             GraphTemperatureText(maximum.value), time(maximum));
}

namespace {

// Needs a non-zero `span` and `scale.high` above `scale.low`, as both are divisors.
struct Mapping {
    QRectF plot;
    qint64 from = 0;
    qint64 span = 1;
    GraphScale scale;
    double x(qint64 t) const {
        const double at = plot.left() + double(t - from) / double(span) * plot.width();
        // Readings up to kAheadAllowance past `now` land on the right edge instead of outside the
        // plot.
        return std::clamp(at, plot.left(), plot.right());
    }
    // Pixels grow downwards, so the low end sits at the bottom: on a scale of -5 to 5 over 100
    // pixels, 0 lies 50 above it.
    double y(double v) const {
        return plot.bottom() - (v - scale.low) / (scale.high - scale.low) * plot.height();
    }
};

// Hour ticks for the day, every three labelled; day ticks for the week, each labelled; day
// ticks for the month, every third labelled. Labels stay clear of each other at the popup's
// width.
std::vector<TimeTick> TicksFor(const GraphData& d, const Mapping& m) {
    std::vector<TimeTick> ticks;
    const bool day = d.range == GraphRange::Day;
    const qint64 unit = day ? kHour : kDay;
    const int labelEvery = d.range == GraphRange::Month ? 3 : (day ? 3 : 1);
    // The first tick is the next local boundary strictly after the range's start: from 01:20 it is
    // 02:00. Flooring in local time keeps ticks on whole local hours under half-hour offsets.
    qint64 t = day ? (floorTo(d.from() + d.utcOffset, kHour) + 1) * kHour - d.utcOffset
                   : LocalDayStart(d.from(), d.utcOffset) + kDay;
    for (; t <= d.now; t += unit) {
        TimeTick tick;
        tick.time = t;
        tick.x = m.x(t);
        const QDateTime local = localAt(t, d.utcOffset);
        // Labels follow the clock or calendar, not the tick's index, so they stay on the same
        // hours and dates as the range moves. Across a month's end the labelled days are still at
        // least three apart.
        const int count = day ? local.time().hour() : local.date().day();
        if (count % labelEvery == 0)
            tick.label = local.toString(day ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM"));
        ticks.push_back(tick);
    }
    return ticks;
}

} // namespace

GraphLayout LayOutGraph(const GraphData& d, const QRectF& plot) {
    GraphLayout out;
    out.plot = plot;
    double lo = 0;
    double hi = 0;
    bool any = false;
    // The first value replaces both bounds, so their initial zeros never stretch the scale.
    auto take = [&](double v) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    for (const ReadingPoint& p : d.points)
        take(p.value);
    for (const HourBucket& h : d.hours) {
        take(h.min);
        take(h.max);
    }
    out.scale = any ? ScaleFor(lo, hi) : GraphScale{-5, 5, 5};

    Mapping m{plot, d.from(), RangeSeconds(d.range), out.scale};
    // The extra half step keeps the top line in despite rounding in the sum.
    for (double v = out.scale.low; v <= out.scale.high + out.scale.step / 2; v += out.scale.step) {
        const double value = std::abs(v) < 1e-9 ? 0.0 : v;
        out.grid.push_back({value, m.y(value),
                            QString(value < 0 ? QString(QChar(0x2212)) : QString()) +
                                QString::number(std::abs(value)) + u'°',
                            value == 0.0});
    }
    out.ticks = TicksFor(d, m);

    // Items must come in time order. A difference equal to `gap` still joins: hours starting 3600
    // seconds apart connect, 7200 apart do not. An isolated item becomes a curve of one point.
    auto curveWith = [&out](qint64 gap, auto&& items, auto&& timeOf, auto&& pointOf) {
        std::optional<qint64> last;
        for (const auto& item : items) {
            const qint64 t = timeOf(item);
            if (!last || t - *last > gap)
                out.curves.emplace_back();
            out.curves.back().push_back(pointOf(item));
            last = t;
        }
    };
    if (d.range == GraphRange::Day) {
        curveWith(
            kDayGapSeconds, d.points, [](const ReadingPoint& p) { return p.time; },
            [&m](const ReadingPoint& p) { return QPointF(m.x(p.time), m.y(p.value)); });
    } else {
        // A mean stands at the middle of its hour; a missing hour breaks the line.
        curveWith(
            kHour, d.hours, [](const HourBucket& h) { return h.start; },
            [&m](const HourBucket& h) { return QPointF(m.x(h.start + kHour / 2), m.y(h.mean)); });
        for (const DayBand& b : DailyBands(d.hours, d.utcOffset)) {
            // The first day usually begins before the range and the last ends after `now`, so both
            // are cut to the visible part.
            const double left = m.x(std::max(b.start, d.from()));
            const double right = m.x(std::min(b.start + kDay, d.now));
            out.bands.push_back(QRectF(QPointF(left, m.y(b.max)), QPointF(right, m.y(b.min))));
        }
    }
    if (d.minimum)
        out.minimumAt = QPointF(m.x(d.minimum->time), m.y(d.minimum->value));
    if (d.maximum)
        out.maximumAt = QPointF(m.x(d.maximum->time), m.y(d.maximum->value));
    return out;
}
