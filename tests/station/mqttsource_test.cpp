/*
 * Drives MqttSource against a real broker, and in one test against a socket that never answers, to
 * check which messages become readings and how failures and reconnects are reported. The usual
 * path is to start a MosquittoBroker, start a source on its port, publish, run the event loop
 * through ProcessUntil and then compare what a SourceRecorder collected. An unretained message
 * reaches only clients already subscribed, so the tests wait for the subscription before
 * publishing one. Reconnect delays are shortened to keep the waits for a lost broker brief.
 */
#include "station/mqttsource.h"

#include "mosquittobroker.h"
#include "sourcerecorder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself and not in a helper, and before a broker is started.
#define REQUIRE_BROKER()                                                                           \
    if (MosquittoBroker::Program().isEmpty())                                                      \
    GTEST_SKIP()                                                                                   \
        << "the mosquitto broker is not installed (scripts/install-test-deps.sh installs "         \
           "it)"

/// A source on `broker` for `topic`, started and subscribed; fails the test otherwise.
std::unique_ptr<MqttSource> Subscribed(const MosquittoBroker& broker, const QString& topic,
                                       const QString& field = QStringLiteral("temperature"),
                                       const QString& user = {}, const QString& password = {}) {
    sourceTestApp();
    auto source = std::make_unique<MqttSource>(
        MqttSettings{QStringLiteral("127.0.0.1"), broker.port(), topic, field, user, password});
    bool subscribed = false;
    QObject::connect(source.get(), &MqttSource::subscribed, [&] { subscribed = true; });
    source->start();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // one. The caller therefore gets the source even when the subscription failed.
    EXPECT_TRUE(ProcessUntil([&] { return subscribed; }))
        << "no subscription to " << qPrintable(topic);
    // The lambda above holds a reference to a local that ends with this function. Without the
    // disconnect, a later resubscription would write to it. This drops all connections made to the
    // source's signals, so callers attach their recorder to the returned source afterwards.
    source->disconnect();
    return source;
}

// One message and the value expected from it. An empty `field` stands for "temperature", filled in
// by the loop that runs the cases.
struct GoodPayload {
    const char* sender;
    QString field;
    QByteArray payload;
    double celsius;
};

// Each case gets a fresh source and must give exactly one reading with the expected value and a
// UTC time.
TEST(MqttSource, ReadsTheNumbersSensorsPublish) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker;
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);

    // The plain numbers show that surrounding white space is accepted. In "sensors.1.t" the 1 is
    // an array index counted from zero, so the second element's 2.5 is expected and not the 1 of
    // the first. The last two cases sit exactly on the limits -90 and 60, which are still
    // accepted.
    const GoodPayload cases[] = {
        {"ESPHome state", {}, "21.5", 21.5},
        {"plain with a line end", {}, " -3.25\n", -3.25},
        {"Zigbee2MQTT",
         {},
         R"({"battery":97,"humidity":41.2,"linkquality":120,"temperature":-12.7,"voltage":2995})",
         -12.7},
        {"Tasmota DS18B20", QStringLiteral("DS18B20.Temperature"),
         R"({"Time":"2027-01-02T06:00:00","DS18B20":{"Id":"01144A0CB2AA","Temperature":4.1},"TempUnit":"C"})",
         4.1},
        {"Tasmota AM2301", QStringLiteral("AM2301.Temperature"),
         R"({"Time":"2027-01-02T06:00:00","AM2301":{"Temperature":-0.4,"Humidity":88.1}})", -0.4},
        {"value beside its text", QStringLiteral("value"), R"({"state":"-8.3 °C","value":-8.3})",
         -8.3},
        {"array step", QStringLiteral("sensors.1.t"), R"({"sensors":[{"t":1},{"t":2.5}]})", 2.5},
        {"coldest allowed", {}, "-90", -90},
        {"warmest allowed", {}, R"({"temperature":60})", 60},
    };
    int n = 0;
    for (const GoodPayload& c : cases) {
        SCOPED_TRACE(c.sender);
        // A topic per case, garden/0, garden/1 and so on, so that no message of one case can be
        // taken for another's.
        const QString topic = QStringLiteral("garden/%1").arg(n++);
        // The message below is not retained, so it would be lost if it were published before this
        // subscription stands.
        const auto source =
            Subscribed(broker, topic, c.field.isEmpty() ? QStringLiteral("temperature") : c.field);
        SourceRecorder recorder(*source);
        // Together with the clock read after the arrival this encloses the observation time from
        // both sides.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(broker.publish(topic, c.payload, false, &why)) << qPrintable(why);
        ASSERT_TRUE(recorder.waitForNext());
        // value(0) gives an empty string when there is no failure, where [0] would be out of
        // range.
        ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
        EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, c.celsius);
        EXPECT_GE(recorder.readings[0].observed, before);
        EXPECT_LE(recorder.readings[0].observed, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(recorder.readings[0].observed.timeSpec(), Qt::UTC);
    }
}

// The message is published before the source exists, so it can reach the source only as the
// broker's retained copy, sent on subscribing.
TEST(MqttSource, RetainedMessageIsAReadingAtItsArrival) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker;
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    ASSERT_TRUE(broker.publish(QStringLiteral("tele/balcony/SENSOR"),
                               R"({"DS18B20":{"Temperature":-17.5}})", true, &why))
        << qPrintable(why);

    QThread::msleep(50); // the arrival, not the publication, is the observation
    // Taken after the pause and before the source starts: a time at or after this one can only
    // come from the arrival, since the publication is at least 50 ms older.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // Built here and not through Subscribed(), because the retained message could arrive before
    // that helper returns, and a recorder attached afterwards would miss it.
    MqttSource source({QStringLiteral("127.0.0.1"),
                       broker.port(),
                       QStringLiteral("tele/balcony/SENSOR"),
                       QStringLiteral("DS18B20.Temperature"),
                       {},
                       {}});
    SourceRecorder recorder(source);
    source.start();
    ASSERT_TRUE(recorder.waitForNext());
    ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
    EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, -17.5);
    EXPECT_GE(recorder.readings[0].observed, started);
}

// A broker sends its retained message again on every new subscription. The test goes through two
// restarts: after the first the retained payload is unchanged and must not count again, after the
// second it has changed and must count.
TEST(MqttSource, RetainedMessageSeenBeforeALossIsNoNewReading) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker;
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    const QString topic = QStringLiteral("greenhouse/temperature");
    ASSERT_TRUE(broker.publish(topic, "7", true, &why)) << qPrintable(why);
    MqttSource source({QStringLiteral("127.0.0.1"), broker.port(), topic, {}, {}, {}});
    // With the shortest and longest delay equal, the wait does not grow from attempt to attempt.
    source.setReconnectDelays(50ms, 50ms);
    int subscriptions = 0;
    QObject::connect(&source, &MqttSource::subscribed, [&] { ++subscriptions; });
    SourceRecorder recorder(source);
    source.start();
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() == 1; }));

    broker.stop();
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    // The live message below needs a subscriber, so the test waits until the source has subscribed
    // for the second time.
    ASSERT_TRUE(ProcessUntil([&] { return subscriptions == 2; }));
    // The retained "7" came before this live message on the same connection.
    ASSERT_TRUE(broker.publish(topic, "8", false, &why)) << qPrintable(why);
    // If the retained "7" were reported again it would come before the "8": the list would then
    // start 7, 7 and the check of readings[1] would fail. Waiting for a second reading and then
    // checking for exactly two catches this.
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() >= 2; }));
    ASSERT_EQ(recorder.readings.size(), 2);
    EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, 7);
    EXPECT_DOUBLE_EQ(recorder.readings[1].celsius, 8);

    // A retained message that changed while the station was away is a reading.
    source.setReconnectDelays(1s, 1s);
    // The one-second delay leaves room to publish before the source is back. The "8" was not
    // retained, so the broker still holds "7" until the "9" below replaces it.
    broker.stop();
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    ASSERT_TRUE(broker.publish(topic, "9", true, &why)) << qPrintable(why);
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() == 3; }));
    EXPECT_DOUBLE_EQ(recorder.readings[2].celsius, 9);
}

struct WrongPayload {
    const char* what;
    QByteArray payload;
    const char* said; ///< a part of the failure line
};

// One source takes all the payloads in turn. Each must give exactly one failure and no reading,
// and must leave the subscription working for the next.
TEST(MqttSource, WrongPayloadsAreFailedReadsSaidClearly) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker;
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    const QString topic = QStringLiteral("zigbee2mqtt/porch");
    const auto source = Subscribed(broker, topic);
    SourceRecorder recorder(*source);

    // The cases separate the reasons for a refusal. 1e999 overflows a double and counts as not
    // finite, while 1e300 is finite and fails on the range instead; 60.1 lies just past the upper
    // limit. A numeric string such as "21.5" inside JSON is not converted. The binary payload
    // needs its length spelled out, because its first byte is zero and would otherwise end it.
    const WrongPayload cases[] = {
        {"empty", "", "empty"},
        {"white space", " \n", "empty"},
        {"text", "warm", "neither a number nor a JSON object"},
        {"number with a unit", "21.5 C", "neither a number nor a JSON object"},
        {"JSON without the field", R"({"humidity":40,"battery":90})", "no field \"temperature\""},
        {"field a string", R"({"temperature":"21.5"})", "is a string"},
        {"field a boolean", R"({"temperature":true})", "is a boolean"},
        {"field null", R"({"temperature":null})", "is null"},
        {"field an object", R"({"temperature":{"value":21.5}})", "is an object"},
        {"JSON array", "[21.5]", "not an object"},
        {"truncated JSON", R"({"temperature": 21)", "malformed JSON"},
        {"NaN", "nan", "not a finite number"},
        {"infinity", "-inf", "not a finite number"},
        {"huge", "1e999", "not a finite number"},
        {"huge in JSON", R"({"temperature":1e300})", "outside -90..+60"},
        {"too warm", "60.1", "outside -90..+60"},
        {"too cold", R"({"temperature":-273.15})", "outside -90..+60"},
        {"1 MB", QByteArray(1024 * 1024, '7'), "larger than"},
        {"binary", QByteArray("\x00\xff\x10", 3), "neither a number nor a JSON object"},
    };
    for (const WrongPayload& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the count of one below belongs to this payload alone.
        recorder.clear();
        ASSERT_TRUE(broker.publish(topic, c.payload, false, &why)) << qPrintable(why);
        ASSERT_TRUE(recorder.waitForNext());
        EXPECT_TRUE(recorder.readings.isEmpty());
        ASSERT_EQ(recorder.failures.size(), 1);
        EXPECT_TRUE(recorder.failures[0].contains(QLatin1String(c.said)))
            << qPrintable(recorder.failures[0]);
        // The topic tells a reader with several sensors which one sent the payload. The line must
        // stay a single line even when the payload contains a line end, as the white space case
        // does.
        EXPECT_TRUE(recorder.failures[0].contains(topic)) << qPrintable(recorder.failures[0]);
        EXPECT_FALSE(recorder.failures[0].contains(u'\n'));
    }
    // None of them stopped the source.
    recorder.clear();
    ASSERT_TRUE(broker.publish(topic, R"({"temperature":3})", false, &why)) << qPrintable(why);
    ASSERT_TRUE(recorder.waitForNext());
    ASSERT_EQ(recorder.readings.size(), 1);
    EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, 3);
}

// Follows one source through a loss, several refused attempts, the return of the broker and a
// second loss, checking both the messages and the length of each wait.
TEST(MqttSource, ReconnectsByItselfWhenTheBrokerComesBack) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker;
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    const QString topic = QStringLiteral("shed/temperature");
    MqttSource source({QStringLiteral("127.0.0.1"), broker.port(), topic, {}, {}, {}});
    // The wait starts at 50 ms and doubles up to 200 ms.
    source.setReconnectDelays(50ms, 200ms);
    int subscriptions = 0;
    QObject::connect(&source, &MqttSource::subscribed, [&] { ++subscriptions; });
    SourceRecorder recorder(source);
    source.start();
    ASSERT_TRUE(ProcessUntil([&] { return subscriptions == 1; }));
    ASSERT_TRUE(broker.publish(topic, "5.5", false, &why)) << qPrintable(why);
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() == 1; }));

    broker.stop();
    // The loss, then attempts that are refused while the broker is away, each one said, each
    // wait twice the one before up to the longest.
    ASSERT_TRUE(ProcessUntil([&] { return recorder.failures.size() >= 4; }));
    // The first failure is the loss itself; the later ones come from attempts to connect to a port
    // where nothing listens.
    EXPECT_TRUE(recorder.failures[0].contains(QLatin1String("connection was lost")))
        << qPrintable(recorder.failures[0]);
    EXPECT_TRUE(recorder.failures[1].contains(QLatin1String("refused")))
        << qPrintable(recorder.failures[1]);
    // The doubling in numbers: 50 ms, 100 ms, 200 ms, and then 400 ms cut to the longest wait of
    // 200 ms. The loss already announces the first wait, so four failures cover the whole row.
    const char* waits[] = {"trying again in 0.05 s", "trying again in 0.1 s",
                           "trying again in 0.2 s", "trying again in 0.2 s"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(recorder.failures[i].endsWith(QLatin1String(waits[i])))
            << qPrintable(recorder.failures[i]);

    // The broker reuses its port, which is what lets the source find it again with unchanged
    // settings.
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    ASSERT_TRUE(ProcessUntil([&] { return subscriptions == 2; }));
    ASSERT_TRUE(broker.publish(topic, "-6.5", false, &why)) << qPrintable(why);
    ASSERT_TRUE(ProcessUntil([&] { return recorder.readings.size() == 2; }));
    EXPECT_DOUBLE_EQ(recorder.readings[1].celsius, -6.5);

    // Once back, the next loss waits the shortest time again.
    recorder.clear();
    // The last wait announced before the return was 0.2 s. Seeing 0.05 s here shows that the
    // successful connection put the delay back to its start.
    broker.stop();
    ASSERT_TRUE(recorder.waitForNext());
    ASSERT_EQ(recorder.failures.size(), 1);
    EXPECT_TRUE(recorder.failures[0].endsWith(QLatin1String("trying again in 0.05 s")))
        << qPrintable(recorder.failures[0]);
}

// The broker knows one account. A source with the wrong password must report and retry, and one
// with the right password must work on the same broker.
TEST(MqttSource, WrongPasswordIsAFailedReadThatIsRetried) {
    sourceTestApp();
    REQUIRE_BROKER();
    MosquittoBroker broker(QStringLiteral("station"), QStringLiteral("correct horse"));
    QString why;
    ASSERT_TRUE(broker.start(&why)) << qPrintable(why);
    const QString topic = QStringLiteral("attic/temperature");

    MqttSource wrong({QStringLiteral("127.0.0.1"),
                      broker.port(),
                      topic,
                      {},
                      QStringLiteral("station"),
                      QStringLiteral("battery staple")});
    wrong.setReconnectDelays(50ms, 100ms);
    SourceRecorder refused(wrong);
    wrong.start();
    // Two failures are needed to show a retry; one would also fit a source that gave up.
    ASSERT_TRUE(ProcessUntil([&] { return refused.failures.size() >= 2; }));
    EXPECT_TRUE(refused.readings.isEmpty());
    for (const QString& failure : refused.failures) {
        EXPECT_TRUE(failure.contains(QLatin1String("refused the connection")))
            << qPrintable(failure);
        EXPECT_TRUE(failure.contains(QLatin1String("configuration file"))) << qPrintable(failure);
        // Failure lines are meant to be shown, so the password must not appear in them.
        EXPECT_FALSE(failure.contains(QLatin1String("battery staple"))) << qPrintable(failure);
    }

    // The same broker lets the right password in and delivers.
    const auto right = Subscribed(broker, topic, QStringLiteral("temperature"),
                                  QStringLiteral("station"), QStringLiteral("correct horse"));
    // The source with the wrong password is still alive and retrying, but it reports to `refused`,
    // so its failures do not reach this recorder.
    SourceRecorder recorder(*right);
    ASSERT_TRUE(broker.publish(topic, "12.25", false, &why)) << qPrintable(why);
    ASSERT_TRUE(recorder.waitForNext());
    ASSERT_EQ(recorder.readings.size(), 1) << qPrintable(recorder.failures.value(0));
    EXPECT_DOUBLE_EQ(recorder.readings[0].celsius, 12.25);
}

// Needs no broker, so it runs without mosquitto installed.
TEST(MqttSource, BrokerThatNeverAnswersIsGivenUpAndTriedAgain) {
    sourceTestApp();
    // A listening socket that is never accepted: the connection opens, and nothing answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0 for the kernel to choose; getsockname below reads it back for the
    // settings.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    // The kernel completes connections up to the backlog without an accept. Each attempt may take
    // a place that nobody frees, so the backlog leaves room for the retries; with a full queue the
    // TCP connection itself could stall.
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);

    MqttSource source({QStringLiteral("127.0.0.1"),
                       ntohs(address.sin_port),
                       QStringLiteral("porch/temperature"),
                       {},
                       {},
                       {}});
    // This is the "0.2 s" expected in the failure text below.
    source.setConnectTimeout(200ms);
    source.setReconnectDelays(50ms, 50ms);
    SourceRecorder recorder(source);
    source.start();
    ASSERT_TRUE(ProcessUntil([&] { return recorder.failures.size() >= 2; }));
    for (const QString& failure : recorder.failures)
        EXPECT_TRUE(failure.contains(QLatin1String("did not accept the connection within 0.2 s")))
            << qPrintable(failure);
    EXPECT_TRUE(recorder.readings.isEmpty());
    ::close(silent);
}

// These settings can never succeed, so retrying would only repeat the same line. No broker is
// needed, since the failure has to come before one is contacted.
TEST(MqttSource, SettingsThatCannotWorkAreSaidOnceAtStart) {
    sourceTestApp();
    // In order: no host, port 0, no topic, and a topic with # before its last level, which MQTT
    // does not allow in a subscription.
    const MqttSettings cases[] = {
        {{}, 1883, QStringLiteral("a/b"), {}, {}, {}},
        {QStringLiteral("127.0.0.1"), 0, QStringLiteral("a/b"), {}, {}, {}},
        {QStringLiteral("127.0.0.1"), 1883, {}, {}, {}, {}},
        {QStringLiteral("127.0.0.1"), 1883, QStringLiteral("a/#/b"), {}, {}, {}},
    };
    for (const MqttSettings& settings : cases) {
        SCOPED_TRACE(qPrintable(settings.host + u' ' + settings.topic));
        MqttSource source(settings);
        SourceRecorder recorder(source);
        source.start();
        // Checked straight after start(), before the event loop has run, so the failure must be
        // reported from within start() itself.
        EXPECT_EQ(recorder.failures.size(), 1);
        // The condition never holds, so this simply runs the event loop for 100 ms. A second
        // report in that time would be a retry.
        ProcessUntil([] { return false; }, 100);
        EXPECT_EQ(recorder.failures.size(), 1) << "retried settings that cannot work";
        EXPECT_TRUE(recorder.readings.isEmpty());
    }
}

} // namespace
