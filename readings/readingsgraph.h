#pragma once

#include "readings/readingsstore.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// What the graph of readings shows, worked out without a widget: the data of a range from the
// store, then every line, band, tick and grid line in the pixels of a plot rectangle. The popup
// only paints what this hands it; the tests check it here.

enum class GraphRange {
    Day,   ///< "Сутки": every reading of the last 24 hours
    Week,  ///< "Неделя": 7 days of hourly means in the band of each day's minimum and maximum
    Month, ///< "Месяц": the same over 30 days
};

/// How far back a range reaches, in seconds.
qint64 RangeSeconds(GraphRange range);

/// Readings further apart than this have no line between them in the day's curve: the server
/// was silent (a reading comes every 20 seconds and its time moves at least every few minutes).
inline constexpr qint64 kDayGapSeconds = 600;

/// One day of local time in the week's and month's band.
struct DayBand {
    qint64 start = 0; ///< first second of the local day
    double min = 0;
    double max = 0;
    bool operator==(const DayBand&) const = default;
};

/// What the store holds for a range ending now.
struct GraphData {
    GraphRange range = GraphRange::Day;
    qint64 now = 0;                   ///< the range's end, seconds since the epoch
    int utcOffset = 0;                ///< the local zone's offset east of UTC, seconds
    std::vector<ReadingPoint> points; ///< the day's readings (the day view only)
    std::vector<HourBucket> hours;    ///< hourly aggregates (the week and month views)
    std::optional<ReadingPoint> minimum;
    std::optional<ReadingPoint> maximum;
    std::optional<ReadingPoint> current; ///< the newest reading kept, whenever it came
    qint64 from() const { return now - RangeSeconds(range); }
    bool empty() const { return points.empty() && hours.empty(); }
};

/// Asks the store for what `range` shows up to `now`: a few aggregated queries, so that a year of
/// readings costs no more than the month it shows.
GraphData LoadGraphData(ReadingsStore& store, GraphRange range, qint64 now, int utcOffset);

/// The days of local time that the hours fall in, each with its lowest and highest value.
std::vector<DayBand> DailyBands(const std::vector<HourBucket>& hours, int utcOffset);

/// The values the vertical axis spans and its grid step: 5 °C, or 1 °C when the values lie
/// within 8 degrees; the ends are whole steps around the values.
struct GraphScale {
    double low = 0;
    double high = 0;
    double step = 5;
    bool operator==(const GraphScale&) const = default;
};
GraphScale ScaleFor(double min, double max);

struct GridLine {
    double value = 0;
    double y = 0;
    QString label; ///< as "−5°"
    bool zero = false;
};

struct TimeTick {
    qint64 time = 0;
    double x = 0;
    QString label; ///< empty for the ticks between labelled ones
};

/// Every mark of the graph in the pixels of `plot`.
struct GraphLayout {
    QRectF plot;
    GraphScale scale;
    /// The curve, one polyline per stretch without a gap.
    std::vector<std::vector<QPointF>> curves;
    /// The daily bands of the week and month views.
    std::vector<QRectF> bands;
    std::vector<GridLine> grid;
    std::vector<TimeTick> ticks;
    std::optional<QPointF> minimumAt;
    std::optional<QPointF> maximumAt;
};

GraphLayout LayOutGraph(const GraphData& data, const QRectF& plot);

/// A temperature as the graph writes it: one decimal with a comma, a real minus, a degree sign
/// ("−12,4°"); a value that rounds to nothing has no sign.
QString GraphTemperatureText(double value);
enum class Extreme { Minimum, Maximum };
/// "мин −12,4° в 06:20" or "макс …" (with the date before "в" when the range is longer than a
/// day).
QString ExtremeText(Extreme which, const ReadingPoint& point, int utcOffset, bool withDate);
/// The tray tooltip's line of the day's extremes: "мин −12,4° в 06:20, макс −3,1° в 14:40".
QString DayExtremesText(const ReadingPoint& minimum, const ReadingPoint& maximum, int utcOffset);
/// The first second of the local day that `time` lies in.
qint64 LocalDayStart(qint64 time, int utcOffset);
