/*
 * Runs the weather source and the place search against a scripted HTTP server on the loopback
 * address and checks the readings, the failure lines and the requests that result. A test first
 * sets the routes, then starts a source. WaitFor next turns the event loop until the source's
 * signals have filled the fixture's lists or the server's log has grown. Each route holds a list
 * of answers, so one test can follow a bad answer with a good one and see the source ask again by
 * itself. The source and the server are replaced between the cases of a table, and the lists are
 * cleared with them.
 */
#include "station/placesearch.h"
#include "station/weathersource.h"
#include "weatherserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace {

// Processes events until `done` holds or `ms` have passed. The network replies and timers behind
// the signals run only while events are processed, so a plain sleep would never see a result.
// `done` is asked once more at the end, so a condition met in the last round still counts; it is
// thus called at least twice and must change nothing.
template <typename Predicate>
bool WaitFor(Predicate done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

const qint64 kObserved = 1767268800; // 2026-01-01 12:00 UTC

// Holds one server and at most one source at a time, and collects what that source reports. The
// lists keep growing until a test clears them, so a test with several cases clears them before
// each start.
class WeatherSourceTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }
    // Replaces the running server, whose destructor kills the old process. Called from SetUp, a
    // skip or a fatal failure here also keeps the test body from running. The HTTPS test calls it
    // again with a certificate, as the first server speaks plain HTTP.
    void startServer(const QString& cert = {}, const QString& key = {}) {
        m_server = std::make_unique<WeatherServer>(cert, key);
        QString error;
        // No python3 is a machine without the test's server; one that does not start is a fault.
        if (!m_server->start(&error)) {
            if (error.contains(QStringLiteral("not installed")))
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
    }

    // A source against the loopback server, its waits shortened a thousandfold.
    WeatherSource& source(WeatherSettings::Service service = WeatherSettings::Service::OpenMeteo,
                          int timeoutMs = 30000) {
        WeatherSettings s;
        s.service = service;
        s.latitude = 55.03;
        s.longitude = 82.92;
        s.apiUrl = m_server->base();
        s.contact = QStringLiteral("tests@example.org");
        s.caFile = m_caFile;
        s.limits.timeoutMs = timeoutMs;
        s.waitFactor = 0.001;
        // The address was read from the running server above, so a server started later needs a
        // new source. The reference returned below is valid until the next call or
        // m_source.reset().
        m_source = std::make_unique<WeatherSource>(s, &m_network);
        QString error;
        // The result is kept and not asserted here, since this function returns a reference and a
        // fatal assertion needs a void function. A test that depends on it checks m_prepared.
        m_prepared = m_source->prepare(&error);
        m_prepareError = error;
        // The connections end with the sender, so a source that was reset can no longer add to the
        // lists.
        QObject::connect(m_source.get(), &ReadingSource::readingArrived,
                         [this](const StationReading& r) { readings << r; });
        QObject::connect(m_source.get(), &ReadingSource::readFailed,
                         [this](const QString& why) { failures << why; });
        return *m_source;
    }

    // Replaces the whole route table: a path served before and not named now is gone. Tests with
    // more than one path call setRoutes themselves.
    void serve(const QString& path, const QJsonArray& answers) {
        m_server->setRoutes(QJsonObject{{path, answers}});
    }

    // Declared first so that the application object exists before the network manager below is
    // constructed.
    QCoreApplication& m_app = StationTestApp();
    QNetworkAccessManager m_network;
    std::unique_ptr<WeatherServer> m_server;
    // Declared after m_network, so it is destroyed while the manager it was given still exists.
    std::unique_ptr<WeatherSource> m_source;
    // Read by source(), so it must be set before that call to have an effect.
    QString m_caFile;
    bool m_prepared = false;
    QString m_prepareError;
    QList<StationReading> readings;
    QStringList failures;
};

const QString kForecast = QStringLiteral("/v1/forecast");
const QString kMetForecast = QStringLiteral("/weatherapi/locationforecast/2.0/compact");

TEST_F(WeatherSourceTest, OpenMeteoReadingCarriesTheServicesTime) {
    serve(kForecast, {Answer(200, OpenMeteoBody(-5.3, kObserved))});
    source().start();
    ASSERT_TRUE(WaitFor([&] { return !readings.isEmpty() || !failures.isEmpty(); }, 10000));
    // The wait ends on a reading or a failure, so with no failure there is a reading and
    // readings[0] below exists.
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(readings[0].celsius, -5.3);
    EXPECT_EQ(readings[0].observed.toSecsSinceEpoch(), kObserved);
    const QJsonObject request = m_server->requests().first();
    const QUrlQuery query(request[QStringLiteral("query")].toString());
    // The fixture's 55.03 is sent with four decimals.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("latitude")), QStringLiteral("55.0300"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("timeformat")), QStringLiteral("unixtime"));
    EXPECT_TRUE(
        request[QStringLiteral("headers")][QStringLiteral("User-Agent")].toString().startsWith(
            QStringLiteral("quillon-station/")));
}

TEST_F(WeatherSourceTest, MetNorwayIsAskedWithContactAndIfModifiedSinceAndA304KeepsTheReading) {
    const QJsonObject caching{
        {QStringLiteral("Last-Modified"), QStringLiteral("Thu, 01 Jan 2026 11:58:00 GMT")},
        {QStringLiteral("Expires"), QStringLiteral("Thu, 01 Jan 2026 12:30:00 GMT")}};
    serve(kMetForecast,
          {Answer(200, MetNorwayBody(2.5, QStringLiteral("2026-01-01T12:00:00Z")), caching),
           Answer(304, "", caching)});
    source(WeatherSettings::Service::MetNorway).start();
    // Two answers are listed but three requests are awaited: when the server logs the second
    // request, the source may not have handled the 304 yet.
    ASSERT_TRUE(WaitFor([&] { return m_server->requests().size() >= 3; }, 10000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(readings.size(), 1) << "a 304 brings no new reading and no failure";
    EXPECT_EQ(readings[0].observed, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    const auto requests = m_server->requests();
    const QJsonObject first = requests[0][QStringLiteral("headers")].toObject();
    EXPECT_EQ(first[QStringLiteral("User-Agent")].toString(),
              QStringLiteral("quillon-station/%1 (tests@example.org)").arg(QUILLON_VERSION));
    // The first request has no earlier answer to refer to; the second must repeat the
    // Last-Modified value of the first answer unchanged.
    EXPECT_FALSE(first.contains(QStringLiteral("If-Modified-Since")));
    EXPECT_EQ(
        requests[1][QStringLiteral("headers")][QStringLiteral("If-Modified-Since")].toString(),
        QStringLiteral("Thu, 01 Jan 2026 11:58:00 GMT"));
    EXPECT_EQ(QUrlQuery(requests[0][QStringLiteral("query")].toString())
                  .queryItemValue(QStringLiteral("lon")),
              QStringLiteral("82.9200"));
}

// Builds its own settings because source() fills in a contact. The source is never started:
// prepare() alone must refuse.
TEST_F(WeatherSourceTest, MetNorwayWithoutAContactIsRefusedBeforeAnyRequest) {
    WeatherSettings s;
    s.service = WeatherSettings::Service::MetNorway;
    s.apiUrl = m_server->base();
    WeatherSource met(s, &m_network);
    QString error;
    EXPECT_FALSE(met.prepare(&error));
    EXPECT_TRUE(error.contains("--contact")) << error.toStdString();
    EXPECT_TRUE(m_server->requests().isEmpty());
}

// Each bad answer is one failure with a line saying what it was, no reading, and the source
// asks again by itself: the next good answer is taken.
TEST_F(WeatherSourceTest, BadAnswersAreFailuresAndTheSourceResumes) {
    struct Case {
        const char* what;
        QJsonObject answer;
        const char* lineHas;
    };
    QJsonObject huge = Answer(200, QByteArray(1024, ' '));
    // The 1024-byte body is repeated 51200 times, which makes 52428800 bytes against the limit of
    // 1048576.
    huge[QStringLiteral("repeat")] = 50 * 1024; // 50 MB
    // 11 bytes of JSON and 1024 spaces, repeated 2048 times, make 2119680 bytes, about twice the
    // limit. With no length announced, the excess can be noticed only from the data as it comes
    // in.
    QJsonObject hugeUnannounced = Answer(200, "{\"current\":" + QByteArray(1024, ' '));
    hugeUnannounced[QStringLiteral("repeat")] = 2 * 1024;
    hugeUnannounced[QStringLiteral("nolength")] = true;
    const Case cases[] = {
        {"400 with its reason",
         Answer(400, R"({"error":true,"reason":"Latitude must be in range of -90 to 90°."})"),
         "HTTP 400: Latitude must be in range"},
        {"429 with Retry-After",
         Answer(429, "Too many requests", {{QStringLiteral("Retry-After"), QStringLiteral("1")}}),
         "HTTP 429: Too many requests (Retry-After 1 s)"},
        {"500", Answer(500, "Internal error"), "HTTP 500: Internal error"},
        {"503", Answer(503, ""), "HTTP 503"},
        {"malformed", Answer(200, "{\"current\":{\"time\":17"), "bad answer: malformed JSON"},
        {"missing field", Answer(200, R"({"current":{"time":1}})"), "current.temperature_2m"},
        {"string for a number",
         Answer(200, R"({"current":{"time":1767268800,"temperature_2m":"-5"}})"),
         "is a string, not a number"},
        {"made-up value", Answer(200, OpenMeteoBody(1e6, kObserved)), "not a plausible"},
        {"50 MB announced", huge, "more than 1048576 bytes"},
        {"2 MB unannounced", hugeUnannounced, "more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        readings.clear();
        failures.clear();
        // A new server has its own temporary directory and so an empty request log. The previous
        // source was reset at the end of the last round, so nothing still asks the old server.
        m_server = std::make_unique<WeatherServer>();
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
        serve(kForecast, {c.answer, Answer(200, OpenMeteoBody(7.5, kObserved))});
        source().start();
        // Waits for the reading alone: the failure comes first, and the good answer is fetched
        // without another start().
        ASSERT_TRUE(WaitFor([&] { return !readings.isEmpty(); }, 10000))
            << c.what << ": " << failures.join(u'\n').toStdString();
        ASSERT_EQ(failures.size(), 1) << c.what << ": " << failures.join(u'\n').toStdString();
        EXPECT_TRUE(failures[0].contains(QString::fromUtf8(c.lineHas)))
            << c.what << ": " << failures[0].toStdString();
        EXPECT_EQ(readings.size(), 1) << c.what;
        EXPECT_DOUBLE_EQ(readings[0].celsius, 7.5) << c.what;
        // Ended before the next round clears the lists, so that a late signal is not counted for
        // the wrong case.
        m_source.reset();
    }
}

TEST_F(WeatherSourceTest, RedirectsAreFollowedOnlyWithinTheHost) {
    serve(kForecast, {QJsonObject{{QStringLiteral("status"), 302},
                                  {QStringLiteral("headers"),
                                   QJsonObject{{QStringLiteral("Location"),
                                                QStringLiteral("/v2/forecast?moved=1")}}}}});
    QJsonObject routes{
        {kForecast, QJsonArray{QJsonObject{{QStringLiteral("status"), 302},
                                           {QStringLiteral("headers"),
                                            QJsonObject{{QStringLiteral("Location"),
                                                         QStringLiteral("/v2/forecast")}}}}}},
        {QStringLiteral("/v2/forecast"), QJsonArray{Answer(200, OpenMeteoBody(3, kObserved))}}};
    m_server->setRoutes(routes);
    source().start();
    ASSERT_TRUE(WaitFor([&] { return !readings.isEmpty() || !failures.isEmpty(); }, 10000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The source goes first, or it could add another reading after the list is cleared.
    m_source.reset();
    readings.clear();

    // "localhost" is the same machine, but another host name than the one configured.
    routes[kForecast] = QJsonArray{QJsonObject{
        {QStringLiteral("status"), 301},
        {QStringLiteral("headers"),
         QJsonObject{{QStringLiteral("Location"), m_server->base(QStringLiteral("localhost")) +
                                                      QStringLiteral("/v2/forecast")}}}}};
    m_server->setRoutes(routes);
    source().start();
    ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_TRUE(failures[0].contains("redirect to http://localhost:")) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains("refused")) << failures[0].toStdString();
    // The target path still has a good answer, so following the redirect would have shown up as a
    // reading.
    EXPECT_TRUE(readings.isEmpty());
}

// The limit covers the whole answer: bytes that keep trickling in must not extend it.
TEST_F(WeatherSourceTest, AServerThatHangsOrTricklesIsEndedByTheTimeOut) {
    for (const char* how : {"delay", "drip"}) {
        failures.clear();
        QJsonObject slow = Answer(200, OpenMeteoBody(1, kObserved));
        // Either way the answer has to take longer than the 600 ms given to the source below, or a
        // reading would arrive in place of the failure.
        slow[QString::fromLatin1(how)] = QString::fromLatin1(how) == u"delay" ? 20.0 : 0.05;
        serve(kForecast, {slow});
        QElapsedTimer clock;
        clock.start();
        source(WeatherSettings::Service::OpenMeteo, 600).start();
        ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }, 10000)) << how;
        // Leaves a slow machine room above the 600 ms, yet stays far below source()'s default of
        // 30000 ms, so it shows that the shorter limit was used.
        EXPECT_LT(clock.elapsed(), 5000) << how;
        EXPECT_TRUE(failures[0].contains("no whole answer within 0.6 s") ||
                    failures[0].contains("time-out"))
            << how << ": " << failures[0].toStdString();
        EXPECT_TRUE(readings.isEmpty()) << how;
        m_source.reset();
    }
}

// Needs port 1 of the loopback address to have no listener. The fixture's own server is not asked.
TEST_F(WeatherSourceTest, NobodyListeningIsAFailure) {
    WeatherSettings s;
    s.apiUrl = QStringLiteral("http://127.0.0.1:1");
    WeatherSource closed(s, &m_network);
    QObject::connect(&closed, &ReadingSource::readFailed,
                     [this](const QString& w) { failures << w; });
    closed.start();
    ASSERT_TRUE(WaitFor([&] { return !failures.isEmpty(); }, 10000));
    EXPECT_TRUE(failures[0].contains("connection to 127.0.0.1:1 refused"))
        << failures[0].toStdString();
}

TEST_F(WeatherSourceTest, HttpsWithTheTestsOwnAuthorityAndItsFailures) {
    TestCertificates certs;
    QString error;
    // Skips when openssl is missing and also when one of its commands fails.
    if (!certs.make(&error))
        GTEST_SKIP() << error.toStdString();
    struct Case {
        const char* what;
        QString cert;
        // Whether the source is given the test's CA file.
        bool trust;
        const char* failureHas; // nullptr: a reading
    };
    const Case cases[] = {
        {"trusted through --ca-file", certs.good(), true, nullptr},
        {"an authority not trusted", certs.good(), false, "TLS: "},
        {"expired", certs.expired(), true, "expired"},
        {"for another host", certs.otherHost(), true, "host name"},
    };
    for (const Case& c : cases) {
        readings.clear();
        failures.clear();
        // One key fits the three certificates, since their signing requests were all made with it.
        startServer(c.cert, certs.key());
        ASSERT_TRUE(m_server->base().startsWith("https://127.0.0.1:"));
        serve(kForecast, {Answer(200, OpenMeteoBody(-1.5, kObserved))});
        m_caFile = c.trust ? certs.ca() : QString();
        source().start();
        // Shows a CA file that could not be used as such, and not as a wait that ran out.
        ASSERT_TRUE(m_prepared) << m_prepareError.toStdString();
        ASSERT_TRUE(WaitFor([&] { return !readings.isEmpty() || !failures.isEmpty(); }, 10000))
            << c.what;
        if (!c.failureHas) {
            EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failures.join(u'\n').toStdString();
            ASSERT_EQ(readings.size(), 1) << c.what;
            EXPECT_DOUBLE_EQ(readings[0].celsius, -1.5);
        } else {
            ASSERT_FALSE(failures.isEmpty()) << c.what;
            // Case is ignored because the expected words may open a sentence.
            EXPECT_TRUE(
                failures[0].contains(QString::fromLatin1(c.failureHas), Qt::CaseInsensitive))
                << c.what << ": " << failures[0].toStdString();
            EXPECT_TRUE(readings.isEmpty()) << c.what;
        }
        m_source.reset();
    }
}

TEST_F(WeatherSourceTest, PlaceSearchFindsCandidatesOrSaysWhyNot) {
    // The answers are used up in this order, one for each find() below: a hit, an answer without
    // results and a refusal.
    m_server->setRoutes(QJsonObject{
        {QStringLiteral("/v1/search"),
         QJsonArray{Answer(200, R"({"results":[{"name":"Omsk","latitude":54.99244,)"
                                R"("longitude":73.36859,"country":"Russia","admin1":"Omsk"}]})"),
                    Answer(200, R"({"generationtime_ms":0.1})"),
                    Answer(400, R"({"error":true,"reason":"Parameter count must be 1..100"})")}}});
    PlaceSearch search(&m_network, m_server->base(), HttpLimits{});
    QStringList seen;
    auto find = [&] {
        search.find(QStringLiteral("Omsk"),
                    [&](const QList<PlaceCandidate>& places, const QString& error) {
                        // Keeps one line per search, the first place's label or the error, so that
                        // the three outcomes can be compared in one list.
                        seen << (places.isEmpty() ? error : places[0].label());
                    });
        // The count is taken after the search has begun, so the wait relies on the callback coming
        // later from the event loop. A search that never answers leaves `seen` short, which the
        // size check below reports.
        WaitFor([&, n = seen.size()] { return seen.size() > n; }, 10000);
    };
    find();
    find();
    find();
    ASSERT_EQ(seen.size(), 3);
    // The region has the same name as the city and is expected only once in the label.
    EXPECT_EQ(seen[0], QStringLiteral("Omsk, Russia"));
    // A 200 without a results field means nothing was found, not a malformed answer.
    EXPECT_EQ(seen[1], QStringLiteral("no place called \"Omsk\" was found"));
    EXPECT_EQ(seen[2], QStringLiteral("place search: HTTP 400: Parameter count must be 1..100"));
    EXPECT_EQ(QUrlQuery(m_server->requests()[0][QStringLiteral("query")].toString())
                  .queryItemValue(QStringLiteral("name")),
              QStringLiteral("Omsk"));
}

} // namespace
