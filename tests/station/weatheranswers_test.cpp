/*
 * Feeds canned JSON bodies to the functions that read weather and geocoding answers, and fixed
 * times to those that plan the next fetch, so no service and no clock is involved. An answer
 * becomes either a reading with its temperature and time or an error text for the log. Bad input
 * is kept in tables whose rows name the case and a fragment of the expected error, and a loop
 * checks that nothing was read and that the fragment appears. The remaining checks cover request
 * addresses and the delay after each kind of fetch outcome. The tests share no state.
 */
#include "station/fetchschedule.h"
#include "station/httpfetch.h"
#include "station/weatheranswers.h"
#include "weatherserver.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace {

// One row of a table of bad input. `what` is printed when the row fails, since the loop's line
// number alone would not tell which row it was.
struct BadAnswer {
    const char* what;
    QByteArray body;
    const char* errorHas; // a part of the log line
};

TEST(WeatherAnswers, OpenMeteoGivesTheCurrentTemperatureAtItsTime) {
    const AnswerReading r = ReadOpenMeteoAnswer(OpenMeteoBody(-5.3, 1767225600));
    ASSERT_TRUE(r.reading) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.reading->celsius, -5.3);
    // 1767225600 seconds after 1970 is midnight UTC on 1 January 2026.
    EXPECT_EQ(r.reading->observed, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(OpenMeteoInterval(OpenMeteoBody(1, 2)), 900);
}

TEST(WeatherAnswers, BadOpenMeteoAnswersSayWhatIsWrong) {
    const QByteArray good = OpenMeteoBody(4.5, 1767225600);
    // The truncated row drops the last 7 bytes of a valid body. The plausibility rows lie past
    // both ends, 61 and -90.5. The Fahrenheit row must be refused for its unit, not converted: 40
    // °F read as 40 °C would be a wrong reading.
    const BadAnswer cases[] = {
        {"empty", "", "empty answer"},
        {"malformed", "{\"current\":{\"time\":1,", "malformed JSON"},
        {"truncated", good.left(good.size() - 7), "malformed JSON"},
        {"not an object", "[1,2,3]", "not a JSON object"},
        {"no current", R"({"latitude":1})", "no \"current\""},
        {"no temperature", R"({"current":{"time":1767225600}})", "current.temperature_2m"},
        {"string temperature", R"({"current":{"time":1767225600,"temperature_2m":"4.5"}})",
         "is a string, not a number"},
        {"null temperature", R"({"current":{"time":1767225600,"temperature_2m":null}})", "is null"},
        {"no time", R"({"current":{"temperature_2m":4.5}})", "current.time"},
        {"string time", R"({"current":{"time":"2026-01-01T00:00","temperature_2m":4.5}})",
         "current.time\" is a string"},
        {"too hot", OpenMeteoBody(61, 1767225600), "not a plausible"},
        {"too cold", OpenMeteoBody(-90.5, 1767225600), "not a plausible"},
        {"fahrenheit",
         R"({"current_units":{"temperature_2m":"°F"},"current":{"time":1,"temperature_2m":40}})",
         "not °C"},
    };
    for (const BadAnswer& c : cases) {
        const AnswerReading r = ReadOpenMeteoAnswer(c.body);
        EXPECT_FALSE(r.reading) << c.what;
        // errorHas can hold a degree sign, so the bytes are decoded as UTF-8 before the
        // comparison.
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorHas)))
            << c.what << ": " << r.error.toStdString();
    }
}

TEST(WeatherAnswers, MetNorwayGivesTheFirstEntrysTemperatureAtItsTime) {
    const AnswerReading r = ReadMetNorwayAnswer(MetNorwayBody(12.25, "2026-07-01T12:00:00Z"));
    ASSERT_TRUE(r.reading) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.reading->celsius, 12.25);
    // The trailing Z makes the text a UTC time, whatever zone the machine is in.
    EXPECT_EQ(r.reading->observed, QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC));

    // The temperature sits deep, at data.instant.details.air_temperature of the first entry, and
    // the rows break the path at successive levels. The error has to name the level or the type
    // found there: an entry of 7 is reported as "a number".
    const BadAnswer cases[] = {
        {"malformed", "{\"properties\":", "malformed JSON"},
        {"no properties", R"({"type":"Feature"})", "no \"properties\""},
        {"no timeseries", R"({"properties":{"meta":{}}})", "properties.timeseries"},
        {"timeseries not a list", R"({"properties":{"timeseries":{}}})", "not a list"},
        {"empty timeseries", R"({"properties":{"timeseries":[]}})", "is empty"},
        {"entry not an object", R"({"properties":{"timeseries":[7]}})", "a number"},
        {"no details",
         R"({"properties":{"timeseries":[{"time":"2026-07-01T12:00:00Z","data":{}}]}})",
         "data.instant"},
        {"string temperature",
         R"({"properties":{"timeseries":[{"time":"2026-07-01T12:00:00Z","data":{"instant":)"
         R"({"details":{"air_temperature":"warm"}}}}]}})",
         "is a string, not a number"},
        {"no time",
         R"({"properties":{"timeseries":[{"data":{"instant":{"details":)"
         R"({"air_temperature":3}}}}]}})",
         "\"time\" is missing"},
        {"bad time", MetNorwayBody(3, "yesterday"), "not an ISO 8601 time"},
        {"implausible", MetNorwayBody(99, "2026-07-01T12:00:00Z"), "not a plausible"},
    };
    for (const BadAnswer& c : cases) {
        const AnswerReading r2 = ReadMetNorwayAnswer(c.body);
        EXPECT_FALSE(r2.reading) << c.what;
        EXPECT_TRUE(r2.error.contains(QString::fromUtf8(c.errorHas)))
            << c.what << ": " << r2.error.toStdString();
    }
}

TEST(WeatherAnswers, GeocodingCandidatesAndItsFailures) {
    QString error;
    const auto places = ReadGeocodingAnswer(
        R"({"results":[{"id":1496747,"name":"Novosibirsk","latitude":55.0415,)"
        R"("longitude":82.9346,"country":"Russia","admin1":"Novosibirsk Oblast"},)"
        R"({"id":2,"name":"Novosibirsk","latitude":54.9,"longitude":83.1,"country":"Russia"}],)"
        R"("generationtime_ms":0.5})",
        &error);
    // Fatal on a wrong count, because the entries are indexed next.
    ASSERT_EQ(places.size(), 2) << error.toStdString();
    EXPECT_EQ(places[0].label(), QStringLiteral("Novosibirsk, Novosibirsk Oblast, Russia"));
    EXPECT_DOUBLE_EQ(places[0].latitude, 55.0415);
    // The second place has no admin1; its label leaves that part out without a stray comma.
    EXPECT_EQ(places[1].label(), QStringLiteral("Novosibirsk, Russia"));

    // No "results" key at all means that no place matched. The list is empty here as it is after a
    // failure, so a caller has to look at the error text to tell the two apart.
    EXPECT_TRUE(ReadGeocodingAnswer(R"({"generationtime_ms":0.2})", &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << "nothing found is no error";
    // A latitude given as text and one of 95, beyond the pole at 90, are both refused, and the
    // error points to the entry by its index.
    const BadAnswer cases[] = {
        {"malformed", "{\"results\":[", "malformed JSON"},
        {"results not a list", R"({"results":"none"})", "not a list"},
        {"string latitude", R"({"results":[{"name":"X","latitude":"55","longitude":82}]})",
         "results[0]"},
        {"latitude out of range", R"({"results":[{"name":"X","latitude":95,"longitude":82}]})",
         "results[0]"},
    };
    for (const BadAnswer& c : cases) {
        EXPECT_TRUE(ReadGeocodingAnswer(c.body, &error).isEmpty()) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHas)))
            << c.what << ": " << error.toStdString();
    }
    EXPECT_EQ(ServiceErrorReason(R"({"error":true,"reason":"Latitude must be in range"})"),
              QStringLiteral("Latitude must be in range"));
    // The control byte becomes a question mark and the line break at the end is dropped, which
    // keeps the reason on one log line.
    EXPECT_EQ(ServiceErrorReason("Bad\x01 gateway\n"), QStringLiteral("Bad? gateway"));
}

TEST(WeatherAnswers, AddressesCarryTheDocumentedPathsAndFourDecimals) {
    // The base address has a path and a closing slash of its own; both must join with the
    // service's path without a double slash.
    const QUrl om =
        OpenMeteoForecastUrl(QStringLiteral("http://127.0.0.1:8080/mirror/"), 55.030012, 82.92);
    EXPECT_EQ(om.path(), QStringLiteral("/mirror/v1/forecast"));
    const QUrlQuery q(om);
    // 55.030012 is cut to four decimals and keeps its zeros; -33.86789 below is rounded to
    // -33.8679.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("latitude")), QStringLiteral("55.0300"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("current")), QStringLiteral("temperature_2m"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("timeformat")), QStringLiteral("unixtime"));
    const QUrl met = MetNorwayForecastUrl(QStringLiteral("https://127.0.0.1"), -33.86789, 151.2);
    EXPECT_EQ(met.path(), QStringLiteral("/weatherapi/locationforecast/2.0/compact"));
    EXPECT_EQ(QUrlQuery(met).queryItemValue(QStringLiteral("lat")), QStringLiteral("-33.8679"));
    // Left unescaped, the & would end the name and the # would start a fragment, so the service
    // would get a shorter name.
    const QUrl geo = GeocodingSearchUrl(QStringLiteral("http://127.0.0.1:1"),
                                        QStringLiteral("Saint-Pierre & Miquelon #2"));
    EXPECT_EQ(QUrlQuery(geo).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("Saint-Pierre & Miquelon #2"));
    EXPECT_EQ(QUrlQuery(geo).queryItemValue(QStringLiteral("count")), QStringLiteral("5"));
}

TEST(FetchSchedule, BacksOffAfterFailuresAndHonoursTheServicesHeaders) {
    // A fixed present, so the dates in the table give exact delays.
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    using K = FetchOutcome::Kind;
    const qint64 minute = 60000;
    struct Case {
        const char* what;
        FetchOutcome outcome;
        // Failures before this outcome, not counting it: 0 stands for the first failure and 2 for
        // the third.
        int failures;
        qint64 expected;
    };
    // Failures double the wait from one minute, so the third waits 4, and the wait stops at the
    // 15-minute interval even after 40. Headers can lengthen a wait up to 360 minutes: Retry-After
    // 7200 gives 120, while 86400 would be 1440 and is capped. With 429 the interval is the least
    // wait, so 30 seconds still gives 15 minutes. A -1 means no Retry-After.
    const Case cases[] = {
        {"a reading waits the interval", {K::Reading, -1, {}}, 0, 15 * minute},
        {"an earlier Expires changes nothing", {K::Reading, -1, now.addSecs(60)}, 0, 15 * minute},
        {"a later Expires is waited for", {K::NotModified, -1, now.addSecs(3600)}, 0, 60 * minute},
        {"a far Expires is capped", {K::Reading, -1, now.addDays(30)}, 0, 360 * minute},
        {"first failure", {K::Failed, -1, {}}, 0, minute},
        {"third failure", {K::ServerError, -1, {}}, 2, 4 * minute},
        {"many failures stop at the interval", {K::Failed, -1, {}}, 40, 15 * minute},
        {"503 with Retry-After", {K::ServerError, 600, {}}, 0, 10 * minute},
        {"429 waits at least the interval", {K::TooMany, 30, {}}, 0, 15 * minute},
        {"429 with a long Retry-After", {K::TooMany, 7200, {}}, 0, 120 * minute},
        {"a day of Retry-After is capped", {K::TooMany, 86400, {}}, 0, 360 * minute},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextFetchDelayMs(c.outcome, c.failures, 15, now), c.expected) << c.what;

    EXPECT_EQ(RetryAfterSeconds("120", now), 120);
    // The header may hold a date instead of seconds; 12:05 less the present 12:00 is 300. Text
    // that is neither gives -1, the table's value for no header.
    EXPECT_EQ(RetryAfterSeconds("Thu, 01 Jan 2026 12:05:00 GMT", now), 300);
    EXPECT_EQ(RetryAfterSeconds("soon", now), -1);
    EXPECT_EQ(FormatHttpDate(now), QByteArray("Thu, 01 Jan 2026 12:00:00 GMT"));
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(now)), now);
}

} // namespace
