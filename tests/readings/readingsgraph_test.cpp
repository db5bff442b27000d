/*
 * Pins the graph of the readings and their CSV export down to exact numbers and texts. The layout
 * tests build a GraphData by hand and pass it through LayOutGraph with one fixed plot rectangle,
 * clock and UTC offset, so that the expected pixels can be worked out on paper. One test fills a
 * real store in a temporary folder and checks what LoadGraphData takes from it for a day, a week
 * and a month. The scale, the daily bands, the texts and the CSV are tested by direct calls with
 * no store behind them.
 */
#include "readings/readingscsv.h"
#include "readings/readingsgraph.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>

namespace {

QCoreApplication& app() {
    // QCoreApplication keeps references to argc and argv, so both are static and outlive this
    // call. The object is made on the first call and not deleted; later calls return the same one.
    static int argc = 1;
    static char name[] = "readingsgraph_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;
// 2 January 2027, 12:00 at three hours east of UTC (09:00 UTC).
constexpr qint64 kNow = 1798880400;
constexpr int kOffset = 3 * 3600;
// x runs from 40 to 520 and y from 20 at the top to 220 at the bottom, so a day takes 20 pixels an
// hour. y grows downwards: the top of the scale has the smallest y.
const QRectF kPlot(40, 20, 480, 200);

// The extremes stay unset here; a test that wants their marks sets them on the result.
GraphData dayOf(std::vector<ReadingPoint> points) {
    GraphData d;
    d.range = GraphRange::Day;
    d.now = kNow;
    d.utcOffset = kOffset;
    d.points = std::move(points);
    return d;
}

struct GapCase {
    const char* name;
    std::vector<qint64> agesSeconds; // how long before now each reading came, oldest first
    // Points in each expected curve, oldest curve first. Ages {1201, 600, 0} lie 601 and 600
    // seconds apart, so the first reading stands alone and the other two share a line: {1, 2}.
    std::vector<size_t> curveSizes;
};

// GoogleTest finds this function through the type's namespace and prints the name in a failure,
// not the bytes of the struct.
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class DayCurveGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(DayCurveGaps, NoLineAcrossAnOutage) {
    std::vector<ReadingPoint> points;
    for (qint64 age : GetParam().agesSeconds)
        points.push_back({kNow - age, 1});
    const GraphLayout g = LayOutGraph(dayOf(points), kPlot);
    std::vector<size_t> sizes;
    for (const auto& c : g.curves)
        sizes.push_back(c.size());
    EXPECT_EQ(sizes, GetParam().curveSizes);
}

// A step of 600 seconds is still joined and 601 is not. No readings must give no curve at all,
// rather than one empty curve. The names become part of the test names, so they keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Graph, DayCurveGaps,
    ::testing::Values(GapCase{"no_readings", {}, {}}, GapCase{"one_reading", {60}, {1}},
                      GapCase{"steady_minutes", {300, 240, 180, 120, 60}, {5}},
                      GapCase{"ten_minutes_apart_is_still_a_line", {1200, 600, 0}, {3}},
                      GapCase{"a_second_more_is_a_gap", {1201, 600, 0}, {1, 2}},
                      GapCase{"two_outages", {7200, 7140, 3600, 3540, 60}, {2, 2, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScaleCase {
    double min;
    double max;
    GraphScale scale;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.min << ".." << c.max;
}

class Scale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, WholeStepsAroundTheValues) {
    EXPECT_EQ(ScaleFor(GetParam().min, GetParam().max), GetParam().scale);
}

// Both ends go out to a whole step: -12.4 and -3.1 in steps of 5 give -15 and 0. A range of 0 to 8
// still takes steps of 1, while 8.5 moves to steps of 5 and so ends at 10. Equal values would
// leave a scale without height, so 3 and 3 become 2 to 4.
INSTANTIATE_TEST_SUITE_P(
    Graph, Scale,
    ::testing::Values(ScaleCase{-12.4, -3.1, {-15, 0, 5}}, ScaleCase{-20, 15, {-20, 15, 5}},
                      ScaleCase{1.2, 4.8, {1, 5, 1}}, ScaleCase{2, 8, {2, 8, 1}},
                      ScaleCase{0, 8, {0, 8, 1}}, ScaleCase{0, 8.5, {0, 10, 5}},
                      ScaleCase{-0.5, 0.5, {-1, 1, 1}}, ScaleCase{3, 3, {2, 4, 1}}));

TEST(Graph, DayCurveLiesWhereItsTimesAndValuesAre) {
    // The lowest at 06:20 local today, the highest at 14:40 yesterday.
    const qint64 min = LocalDayStart(kNow, kOffset) + 6 * kHour + 20 * 60;
    const qint64 max = LocalDayStart(kNow, kOffset) - kDay + 14 * kHour + 40 * 60;
    GraphData d = dayOf({{kNow - kDay, -5}, {max, -3.1}, {min, -12.4}, {kNow, -7.5}});
    // LoadGraphData fills these two from the store; here they are set by hand to two points that
    // are also on the curve.
    d.minimum = ReadingPoint{min, -12.4};
    d.maximum = ReadingPoint{max, -3.1};
    const GraphLayout g = LayOutGraph(d, kPlot);
    EXPECT_EQ(g.scale, (GraphScale{-15, 0, 5}));
    ASSERT_EQ(g.curves.size(), 4u); // hours apart: each reading stands alone
    // The scale spans 15 degrees over 200 pixels with 0 at the top, so -5 lies 200 * 5 / 15 = 66.7
    // pixels down, at y = 86.7. QPointF compares with a tolerance, so such fractions may be
    // compared with EXPECT_EQ.
    EXPECT_EQ(g.curves[0][0], QPointF(kPlot.left(), kPlot.top() + 200.0 * 5 / 15));
    EXPECT_EQ(g.curves[3][0], QPointF(kPlot.right(), kPlot.top() + 200.0 * 7.5 / 15));
    ASSERT_TRUE(g.minimumAt && g.maximumAt);
    // 06:20 today is 18 h 20 min after the range begins at 12:00 yesterday, so x is 40 + 18.33 *
    // 20, about 406.7.
    EXPECT_DOUBLE_EQ(g.minimumAt->x(), kPlot.left() + 480.0 * (min - (kNow - kDay)) / kDay);
    EXPECT_DOUBLE_EQ(g.minimumAt->y(), kPlot.top() + 200.0 * 12.4 / 15);
    EXPECT_DOUBLE_EQ(g.maximumAt->y(), kPlot.top() + 200.0 * 3.1 / 15);
    // Grid every 5 degrees, the top one the 0 °C line.
    ASSERT_EQ(g.grid.size(), 4u);
    EXPECT_EQ(g.grid[0].label, QStringLiteral("−15°"));
    EXPECT_DOUBLE_EQ(g.grid[0].y, kPlot.bottom());
    EXPECT_TRUE(g.grid[3].zero);
    EXPECT_EQ(g.grid[3].label, QStringLiteral("0°"));
    EXPECT_DOUBLE_EQ(g.grid[3].y, kPlot.top());
    EXPECT_EQ(std::count_if(g.grid.begin(), g.grid.end(), [](auto& l) { return l.zero; }), 1);
}

TEST(Graph, ZeroLineOnlyWhenZeroIsInRange) {
    // Values of 12 and 17 must not stretch the scale down to 0 just to show the line.
    const GraphLayout warm = LayOutGraph(dayOf({{kNow - 60, 12}, {kNow, 17}}), kPlot);
    EXPECT_TRUE(std::none_of(warm.grid.begin(), warm.grid.end(), [](auto& l) { return l.zero; }));
    const GraphLayout thaw = LayOutGraph(dayOf({{kNow - 60, -1.5}, {kNow, 2.5}}), kPlot);
    ASSERT_EQ(thaw.scale, (GraphScale{-2, 3, 1}));
    const auto zero =
        std::find_if(thaw.grid.begin(), thaw.grid.end(), [](auto& l) { return l.zero; });
    ASSERT_NE(zero, thaw.grid.end());
    // Zero is 3 of the 5 degrees below the top of the scale: y = 20 + 120 = 140.
    EXPECT_DOUBLE_EQ(zero->y, kPlot.top() + 200.0 * 3 / 5);
}

TEST(Graph, DayTicksAtWholeLocalHoursEveryThirdLabelled) {
    const GraphLayout g = LayOutGraph(dayOf({{kNow, 1}}), kPlot);
    // Now is 12:00 local: the ticks run from 13:00 yesterday to 12:00 today.
    ASSERT_EQ(g.ticks.size(), 24u);
    EXPECT_EQ(g.ticks.front().time, kNow - kDay + kHour);
    // The range begins exactly on a whole hour, 12:00 yesterday, but that hour gets no tick at the
    // left edge. The one at now, on the right edge, does, which makes 24 ticks and not 25.
    EXPECT_DOUBLE_EQ(g.ticks.front().x, kPlot.left() + 20);
    EXPECT_EQ(g.ticks.front().label, QString());
    EXPECT_EQ(g.ticks[2].label, QStringLiteral("15:00"));
    EXPECT_EQ(g.ticks.back().label, QStringLiteral("12:00"));
    EXPECT_DOUBLE_EQ(g.ticks.back().x, kPlot.right());
    const auto labelled =
        std::count_if(g.ticks.begin(), g.ticks.end(), [](auto& t) { return !t.label.isEmpty(); });
    // The labels are 15:00, 18:00, 21:00, 00:00, 03:00, 06:00, 09:00 and 12:00: they follow the
    // local clock, not the position in the list.
    EXPECT_EQ(labelled, 8);
}

TEST(Graph, WeekShowsHourlyMeansInTheDailyBands) {
    GraphData d;
    d.range = GraphRange::Week;
    d.now = kNow;
    d.utcOffset = kOffset;
    // This is 12 hours before kNow. The buckets below give start, mean, lowest, highest and number
    // of readings, in that order.
    const qint64 today = LocalDayStart(kNow, kOffset); // 00:00 local today
    // Yesterday 22:00 and 23:00, then today 00:00 and, after a missing hour, 02:00.
    d.hours = {{today - 2 * kHour, -2, -4, -1, 180},
               {today - kHour, -3, -6, -2, 180},
               {today, -5, -9, -4, 180},
               {today + 2 * kHour, -1, -2, 3, 180}};
    const GraphLayout g = LayOutGraph(d, kPlot);
    // The scale has to hold the bands as well as the curve: the means only span -5 to -1, but the
    // lowest is -9 and the highest 3, hence -10 to 5.
    EXPECT_EQ(g.scale, (GraphScale{-10, 5, 5}));
    // The hours 22:00, 23:00 and 00:00 join across midnight; the missing 01:00 leaves 02:00 in a
    // curve of its own.
    ASSERT_EQ(g.curves.size(), 2u);
    EXPECT_EQ(g.curves[0].size(), 3u);
    const double perSecond = 480.0 / (7 * kDay);
    // A mean stands at the middle of its hour, hence the 1800. 22:30 yesterday is 13.5 hours
    // before now, about 38.6 pixels left of the right edge.
    EXPECT_DOUBLE_EQ(g.curves[0][0].x(),
                     kPlot.left() + perSecond * (today - 2 * kHour + 1800 - d.from()));
    EXPECT_DOUBLE_EQ(g.curves[0][0].y(), kPlot.top() + 200.0 * 7 / 15);
    ASSERT_EQ(g.bands.size(), 2u);
    // Yesterday's band: -6..-1, up to midnight; today's: -9..3, up to now.
    EXPECT_DOUBLE_EQ(g.bands[0].top(), kPlot.top() + 200.0 * 6 / 15);
    EXPECT_DOUBLE_EQ(g.bands[0].bottom(), kPlot.top() + 200.0 * 11 / 15);
    EXPECT_DOUBLE_EQ(g.bands[0].right(), kPlot.left() + perSecond * (today - d.from()));
    EXPECT_DOUBLE_EQ(g.bands[1].top(), kPlot.top() + 200.0 * 2 / 15);
    EXPECT_DOUBLE_EQ(g.bands[1].right(), kPlot.right());
    // Ticks at the local midnights, each labelled with its date.
    ASSERT_EQ(g.ticks.size(), 7u);
    // The range begins at 12:00 on 26 December, so it holds the midnights of 27 December to 2
    // January.
    EXPECT_EQ(g.ticks.back().time, today);
    EXPECT_EQ(g.ticks.back().label, QStringLiteral("02.01"));
}

TEST(Graph, DailyBandsFollowLocalDays) {
    const qint64 midnightUtc = 1798848000; // 2 January 2027, 00:00 UTC
    const std::vector<HourBucket> hours = {{midnightUtc - kHour, 0, -1, 1, 1},
                                           {midnightUtc, 0, -7, 2, 1},
                                           {midnightUtc + kHour, 0, -3, 5, 1}};
    // The last two hours fall on one UTC day and merge: the lowest, -7, comes from the first of
    // them and the highest, 5, from the second. A band starts at its day's midnight even when its
    // first reading came later, as the 23:00 bucket shows.
    EXPECT_EQ(DailyBands(hours, 0),
              (std::vector<DayBand>{{midnightUtc - kDay, -1, 1}, {midnightUtc, -7, 5}}));
    // Two hours east of UTC, 23:00 UTC is already 01:00 of the next day.
    EXPECT_EQ(DailyBands(hours, 2 * 3600), (std::vector<DayBand>{{midnightUtc - 2 * 3600, -7, 5}}));
}

TEST(Graph, TemperatureTexts) {
    // One decimal with a comma and a true minus sign. The sign is settled after rounding: -0.04
    // becomes 0,0 without a minus, while the half in -0.05 rounds away from zero to −0,1. A value
    // that is no number still gets a text.
    const std::vector<std::pair<double, const char16_t*>> cases = {
        {-12.4, u"−12,4°"}, {-3.1, u"−3,1°"},  {3, u"3,0°"},      {0.04, u"0,0°"},
        {-0.04, u"0,0°"},   {-0.05, u"−0,1°"}, {25.25, u"25,3°"}, {std::nan(""), u"?°"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GraphTemperatureText(value), QString::fromUtf16(text)) << value;
    const qint64 day = LocalDayStart(kNow, kOffset);
    EXPECT_EQ(DayExtremesText({day + 6 * kHour + 20 * 60, -12.4},
                              {day + 14 * kHour + 40 * 60, -3.1}, kOffset),
              QStringLiteral("мин −12,4° в 06:20, макс −3,1° в 14:40"));
    // The last argument adds the date: with it, a minute past midnight yesterday reads 01.01, and
    // without it only the time is given.
    EXPECT_EQ(ExtremeText(Extreme::Maximum, {day - kDay + 60, 4}, kOffset, true),
              QStringLiteral("макс 4,0° 01.01 в 00:01"));
    EXPECT_EQ(ExtremeText(Extreme::Minimum, {day + 60, -4}, kOffset, false),
              QStringLiteral("мин −4,0° в 00:01"));
}

TEST(Graph, LoadAsksTheStoreForTheRangeOnly) {
    app();
    TempFolder folder;
    // The store's clock is fixed at kNow too, so that its purge of old readings is measured from
    // the same moment as the test data.
    ReadingsStore store(folder.file("readings.sqlite"), [] { return kNow; });
    // A reading every ten minutes for the last nine days, colder at night.
    for (qint64 t = kNow - 9 * kDay; t <= kNow; t += 600)
        store.record({t, double((t / 600) % 50) / 2 - 10, double((t / 600) % 50) / 2 - 10,
                      QStringLiteral("Локальный")});
    const GraphData day = LoadGraphData(store, GraphRange::Day, kNow, kOffset);
    // Both ends of the range count: 24 hours at six readings an hour make 144, and one more stands
    // at the far end.
    EXPECT_EQ(day.points.size(), 144u + 1);
    EXPECT_TRUE(day.hours.empty());
    EXPECT_EQ(day.points.front().time, kNow - kDay);
    ASSERT_TRUE(day.current);
    EXPECT_EQ(day.current->time, kNow);
    ASSERT_TRUE(day.minimum && day.maximum);
    // (t / 600) % 50 runs from 0 to 49, so the values go from -10 to 14.5 and repeat every 500
    // minutes. A day therefore holds both extremes, more than once.
    EXPECT_EQ(day.minimum->value, -10);
    EXPECT_EQ(day.maximum->value, 14.5);
    EXPECT_GE(day.minimum->time, kNow - kDay);

    const GraphData week = LoadGraphData(store, GraphRange::Week, kNow, kOffset);
    EXPECT_TRUE(week.points.empty());
    // The range starts and ends on a whole hour: 168 full hours of six readings, then one hour
    // begun by the reading at kNow.
    EXPECT_EQ(week.hours.size(), 7u * 24 + 1);
    for (const HourBucket& h : week.hours)
        EXPECT_EQ((h.start + kOffset) % kHour, 0);
    EXPECT_EQ(week.hours[1].count, 6);
    // The extremes found through the hours are those of the whole range, at their earliest time.
    ASSERT_TRUE(week.minimum && week.maximum);
    // The whole ReadingPoint is compared, so the time has to agree as well as the value. The end
    // lies one step past kNow to take in the reading at kNow itself.
    EXPECT_EQ(week.minimum, store.minimum(week.from(), kNow + 600));
    EXPECT_EQ(week.maximum, store.maximum(week.from(), kNow + 600));
    EXPECT_EQ(week.minimum->value, -10);

    const GraphData month = LoadGraphData(store, GraphRange::Month, kNow, kOffset);
    // Hours before the first reading get no empty buckets, so the list begins with the data, not
    // with the month.
    EXPECT_EQ(month.hours.front().start, kNow - 9 * kDay);
}

TEST(Csv, ExactText) {
    // The third field is the shown value and the second the received one, but the CSV writes the
    // shown one first: the row with -3 and -2.5 becomes "-2.5,-3".
    const std::vector<StoredReading> rows = {
        {1798869600, -12.4, -12.4, QStringLiteral("Интернет")},
        {1798869660, -3, -2.5, QStringLiteral("Локальный")},
        {1798869720, 0.1, 0.30000000000000004, QStringLiteral("Дача, \"север\"")},
    };
    // Numbers are written with as many digits as it takes to read the same double back, hence
    // 0.30000000000000004 beside 0.1. A server name with a comma or quotes is quoted and its inner
    // quotes doubled. Lines end in CRLF, the last one too.
    const QByteArray expected = QStringLiteral("time,temperature,received,server\r\n"
                                               "2027-01-02T09:00:00+03:00,-12.4,-12.4,Интернет\r\n"
                                               "2027-01-02T09:01:00+03:00,-2.5,-3,Локальный\r\n"
                                               "2027-01-02T09:02:00+03:00,0.30000000000000004,0.1,"
                                               "\"Дача, \"\"север\"\"\"\r\n")
                                    .toUtf8();
    EXPECT_EQ(ReadingsCsv(rows, QTimeZone(3 * 3600)), expected);
    EXPECT_EQ(ReadingsCsv({}, QTimeZone(0)), QByteArray("time,temperature,received,server\r\n"));
    // A zone on UTC writes its offset out rather than "Z", as the other rows of the year do.
    EXPECT_TRUE(ReadingsCsv({rows[0]}, QTimeZone(0)).contains("2027-01-02T06:00:00+00:00"));
    EXPECT_EQ(ReadingsCsvFileName(QDate(2027, 1, 2)),
              QStringLiteral("quillon-readings-2027-01-02.csv"));
}

} // namespace
