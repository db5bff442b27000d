/*
 * Checks how the station gets from command-line flags and its ini file to a temperature source,
 * and how readings, status and configuration changes are kept and reported. Flags are laid over a
 * StationConfig, which is saved, loaded, checked and turned into a source; the ledger, the status
 * file and the file watch are tested on their own. Tests that touch files work in a TempFolder of
 * their own. Where ages or observation times matter, fixed times are passed in, so the expected
 * values do not depend on the clock.
 */
#include "station/configwatch.h"
#include "station/readingledger.h"
#include "station/sourcefactory.h"
#include "station/stationconfig.h"
#include "station/stationcore.h"
#include "station/stationflags.h"
#include "station/stationstatus.h"

#include "tests/support/tempfolder.h"
#include "weatherserver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>

#include <cmath>
#include <limits>
#include <utime.h>

namespace {

// Parses `args` and lays them over `base`. A parse error is recorded as a test failure and `base`
// comes back unchanged, because a function that returns a value cannot use ASSERT.
StationConfig Parsed(const QStringList& args, const StationConfig& base = {}) {
    QString error;
    const auto flags = ParseStationFlags(args, &error);
    EXPECT_TRUE(flags) << error.toStdString();
    StationConfig c = base;
    if (flags)
        ApplyStationFlags(*flags, &c);
    return c;
}

// Each bad command line must be refused with a single line that starts with the flag at fault, so
// the user sees at once what to change.
TEST(StationFlags, EveryBadFlagIsOneLineNamingIt) {
    struct Case {
        QStringList args;
        const char* starts; // the flag the line names
    };
    // Most values break one rule each: 95 is no latitude and 200 no longitude, 70000 exceeds the
    // largest port, ":1883" lacks a host, "a..b" has an empty step. Others are valid flags in the
    // wrong company, such as --pick without --city or --temp together with --city. An argument
    // that is not understood, like --user=me, is named whole.
    const Case cases[] = {
        {{"--every", "3"}, "--every:"},
        {{"--every", "181"}, "--every:"},
        {{"--every"}, "--every:"},
        {{"--temp", "warm"}, "--temp:"},
        {{"--temp", "75"}, "--temp:"},
        {{"--temp", "nan"}, "--temp:"},
        {{"--temp", "inf"}, "--temp:"},
        {{"--open-meteo", "55.03"}, "--open-meteo:"},
        {{"--open-meteo", "95,10"}, "--open-meteo:"},
        {{"--met-norway", "1,200"}, "--met-norway:"},
        {{"--bind", "127.0.0.1:70000"}, "--bind:"},
        {{"--mqtt", ":1883"}, "--mqtt:"},
        {{"--topic", "home/#"}, "--topic:"},
        {{"--field", "a..b"}, "--field:"},
        {{"--api-url", "ftp://127.0.0.1/"}, "--api-url:"},
        {{"--api-url", "http://127.0.0.1/?x=1"}, "--api-url:"},
        {{"--geocoding-url", "not a url"}, "--geocoding-url:"},
        {{"--pick", "0", "--city", "X"}, "--pick:"},
        {{"--pick", "2"}, "--pick:"},
        {{"--contact", "a)b"}, "--contact:"},
        {{"--scale", "0"}, "--scale:"},
        {{"--password", "secret"}, "--password:"},
        {{"--user=me"}, "--user=me:"},
        {{"--temp", "1", "--city", "Omsk"}, "--temp and --city"},
        {{"--save"}, "--save:"},
        {{"--frobnicate"}, "--frobnicate:"},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(ParseStationFlags(c.args, &error)) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.starts)))
            << c.args.join(u' ').toStdString() << " -> " << error.toStdString();
        EXPECT_FALSE(error.contains(u'\n')) << error.toStdString();
    }
}

// The file says MQTT and the flags say Open-Meteo: the source changes, while the 30 minutes from
// the file stay.
TEST(StationFlags, FlagsAreLaidOverTheFileAndASourceFlagWins) {
    StationConfig file;
    file.source = SourceKind::Mqtt;
    file.mqttHost = QStringLiteral("broker");
    file.mqttTopic = QStringLiteral("t");
    file.everyMinutes = 30;
    const StationConfig c = Parsed({"--open-meteo", "55.03,82.92", "--bind", "0.0.0.0"}, file);
    EXPECT_EQ(c.source, SourceKind::OpenMeteo);
    EXPECT_DOUBLE_EQ(c.latitude, 55.03);
    EXPECT_EQ(c.everyMinutes, 30) << "what the flags leave alone stays as the file says";
    EXPECT_EQ(c.bindHost, QStringLiteral("0.0.0.0"));
    // --bind gave a host without a port, so the port keeps its default.
    EXPECT_EQ(c.bindPort, 25002);

    const StationConfig m = Parsed(
        {"--mqtt", "127.0.0.1:1884", "--topic", "z2m/garden", "--field", "sensor.temperature"});
    EXPECT_EQ(m.source, SourceKind::Mqtt);
    EXPECT_EQ(m.mqttPort, 1884);
    EXPECT_EQ(m.mqttField, QStringLiteral("sensor.temperature"));

    QString error;
    const auto city = ParseStationFlags({"--city", "Omsk", "--pick", "2", "--save"}, &error);
    ASSERT_TRUE(city);
    EXPECT_EQ(city->city, QStringLiteral("Omsk"));
    EXPECT_EQ(city->pick, 2);
    // --city counts as naming a source, which is what allows --save beside it.
    EXPECT_TRUE(city->save && city->sourceGiven);
    // --config is followed by another flag, so it takes no value: it counts as given, with an
    // empty path.
    const auto config = ParseStationFlags({"--config", "--print-config"}, &error);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->configGiven && config->configPath.isEmpty() && config->printConfig);

    // Parsing accepts --met-norway without a contact; the gap is found by CheckSourceConfig, since
    // the contact could also come from the file.
    StationConfig met = Parsed({"--met-norway", "59.91,10.75"});
    EXPECT_TRUE(CheckSourceConfig(met).contains("--contact"));
    met = Parsed({"--met-norway", "59.91,10.75", "--contact", "me@example.org"});
    EXPECT_TRUE(CheckSourceConfig(met).isEmpty());
}

// Saving must update the source without losing entries that the saved configuration does not hold,
// here the broker's account.
TEST(StationConfigFile, SavedSourceIsReadBackAndTheSecretsStayInTheFile) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("Quillon/station.ini"));
    // The user wrote the broker's account by hand.
    QDir().mkpath(folder.file(QStringLiteral("Quillon")));
    // The quotes keep the leading space of the password, which is expected back below as "
    // s3cret".
    folder.write(QStringLiteral("Quillon/station.ini"),
                 "[mqtt]\nuser=garden\npassword=\" s3cret\"\n");
    // These flags carry no MQTT user or password, so finding both after the save shows that the
    // save left the entries in the file alone.
    StationConfig c = Parsed(
        {"--open-meteo", "55.0415,82.9346", "--every", "20", "--api-url", "http://127.0.0.1:9/"});
    // The comma and the Cyrillic letters check that the name comes back as one unchanged string.
    c.place = QStringLiteral("Новосибирск, Russia");
    QString error;
    ASSERT_TRUE(SaveStationConfig(path, c, &error)) << error.toStdString();

    StationConfig read;
    ASSERT_TRUE(LoadStationConfig(path, &read, &error)) << error.toStdString();
    EXPECT_EQ(read.source, SourceKind::OpenMeteo);
    EXPECT_DOUBLE_EQ(read.latitude, 55.0415);
    EXPECT_EQ(read.everyMinutes, 20);
    EXPECT_EQ(read.place, QStringLiteral("Новосибирск, Russia"));
    EXPECT_EQ(read.apiUrl, QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(read.mqttUser, QStringLiteral("garden"));
    EXPECT_EQ(read.mqttPassword, QStringLiteral(" s3cret"));
    // `read` does hold the password at this point, as the line above shows; the printed form must
    // leave it out.
    EXPECT_FALSE(FormatStationConfig(read).contains("s3cret"));

    // A file with nonsense in it is reported, key by key, and what was good is kept.
    folder.write(QStringLiteral("Quillon/station.ini"),
                 "[source]\nkind=weather\nevery=2\nlatitude=55\n");
    // Two of the three keys are wrong. Loading returns false and names both, yet the latitude of
    // 55 is still taken over.
    StationConfig bad;
    EXPECT_FALSE(LoadStationConfig(path, &bad, &error));
    EXPECT_TRUE(error.contains("source/kind \"weather\"")) << error.toStdString();
    EXPECT_TRUE(error.contains("source/every")) << error.toStdString();
    EXPECT_DOUBLE_EQ(bad.latitude, 55);
    StationConfig none;
    // A missing file is no error: loading succeeds and leaves the defaults, with no source chosen.
    EXPECT_TRUE(LoadStationConfig(folder.file(QStringLiteral("absent.ini")), &none, &error));
    EXPECT_EQ(none.source, SourceKind::None);
}

// Walks one configuration through several kinds, so each step changes only what matters to it. A
// configuration without a source is valid and gives neither a polled nor a reporting one.
TEST(StationSources, ConfigurationsBecomeTheirSourcesOrSayWhyNot) {
    StationConfig c;
    QString error;
    StationSource none = MakeStationSource(c, nullptr, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(none.polled.isPolled() || none.reporting);

    c.source = SourceKind::Fixed;
    c.fixedCelsius = -12.5;
    // A fixed temperature needs no network, so a null manager is enough here.
    EXPECT_DOUBLE_EQ(
        *MakeStationSource(c, nullptr, &error).polled.read(QDateTime::currentDateTime()), -12.5);
    c.source = SourceKind::MetNorway;
    EXPECT_FALSE(MakeStationSource(c, nullptr, &error).reporting);
    EXPECT_TRUE(error.contains("--contact")) << error.toStdString();
    c.source = SourceKind::OpenMeteo;
    c.caFile = QStringLiteral("/nonexistent/ca.pem");
    // `error` still holds the --contact message from the step before; clearing it makes sure that
    // the text checked below is new.
    error.clear();
    // The network manager needs an application object to exist first.
    StationTestApp();
    QNetworkAccessManager network;
    EXPECT_FALSE(MakeStationSource(c, &network, &error).reporting);
    EXPECT_TRUE(error.startsWith("--ca-file /nonexistent/ca.pem")) << error.toStdString();
}

// The ledger takes its times from the caller, so the test moves through 40 minutes without
// waiting.
TEST(ReadingLedger, KeepsTheLastGoodReadingAndRefusesImplausibleOnes) {
    ReadingLedger ledger;
    const QDateTime t0(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    EXPECT_FALSE(ledger.last());
    ASSERT_TRUE(ledger.offer({-3.5, t0}, t0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers values that are not finite, values just past the limits on both sides, and a finite
    // but absurd one. Each must be refused and leave the reading of -3.5 with its time t0 in
    // place.
    for (double bad : {nan, inf, -inf, 60.01, -90.01, 1e300}) {
        EXPECT_FALSE(ledger.offer({bad, t0.addSecs(600)}, t0.addSecs(600))) << bad;
        ASSERT_TRUE(ledger.last());
        EXPECT_DOUBLE_EQ(ledger.last()->celsius, -3.5);
        EXPECT_EQ(ledger.last()->observed, t0) << "the old reading keeps its old time";
        EXPECT_TRUE(ledger.lastError().contains("plausible"));
    }
    // A failed read is recorded beside the last good reading and must not replace it or renew its
    // time.
    ledger.fail(QStringLiteral("Open-Meteo: HTTP 503"), t0.addSecs(900));
    EXPECT_EQ(ledger.last()->observed, t0);
    // The limits themselves are plausible: exactly 60 and exactly -90 are accepted.
    EXPECT_TRUE(ledger.offer({60, t0.addSecs(1800)}, t0.addSecs(1800)));
    EXPECT_TRUE(ledger.offer({-90, t0.addSecs(2400)}, t0.addSecs(2400)));
}

TEST(StationSources, SensorFilesCarryTheirModificationTime) {
    TempFolder folder;
    folder.write(QStringLiteral("outdoor"), "-7.25\n");
    const QString path = folder.file(QStringLiteral("outdoor"));
    // A date well apart from `now`, in whole seconds as utime stores it, so that an exact match
    // can only come from the file's modification time.
    const QDateTime written(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);
    utimbuf times{written.toSecsSinceEpoch(), written.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    const QDateTime now = QDateTime::currentDateTime();
    const SourceRead r = TemperatureSource::file(path, 1).readAt(now);
    ASSERT_TRUE(r.reading) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.reading->celsius, -7.25);
    EXPECT_EQ(r.reading->observed, written);
    // A file that does not exist gives no reading, and the error names the path.
    const SourceRead missing = TemperatureSource::file(folder.file("gone"), 1).readAt(now);
    EXPECT_FALSE(missing.reading);
    EXPECT_TRUE(missing.error.contains("gone")) << missing.error.toStdString();
}

TEST(StationStatusFile, StatusSaysSourceReadingAgeAndError) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("station.json"));
    const QDateTime observed(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    StationStatus s;
    // The test's own process id, which is certainly running, so the liveness check below has to
    // hold.
    s.pid = QCoreApplication::applicationPid();
    s.started = observed;
    s.bind = QStringLiteral("127.0.0.1:25002");
    s.source = QStringLiteral("Open-Meteo 55.0300,82.9200 every 15 min");
    s.last = StationReading{-4.5, observed};
    s.lastError = QStringLiteral("Open-Meteo: HTTP 503");
    s.lastErrorAt = observed.addSecs(1200);
    ASSERT_TRUE(WriteStationStatus(path, s));
    const auto read = ReadStationStatus(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(StationStatusIsLive(*read));
    // The ages follow from the time passed in: the reading is 1500 s old, which is 25 min, and the
    // error came at 1200 s, so it is 300 s or 5 min old.
    const QString text = FormatStationStatus(read, true, observed.addSecs(1500));
    EXPECT_TRUE(text.contains("source:   Open-Meteo 55.0300,82.9200")) << text.toStdString();
    EXPECT_TRUE(text.contains("-4.5 °C")) << text.toStdString();
    EXPECT_TRUE(text.contains("(25 min ago)")) << text.toStdString();
    EXPECT_TRUE(text.contains("error:    Open-Meteo: HTTP 503 (5 min ago)")) << text.toStdString();
    // 10925 s are 3 h, 2 min and 5 s; the seconds are dropped.
    EXPECT_EQ(FormatAge(3 * 3600 + 125), QStringLiteral("3 h 2 min"));
}

// The station's folder is the client's as well: its writes there are no change of the station's
// configuration, a save of the configuration is.
TEST(ConfigWatch, OnlyAChangeOfTheFileItselfCounts) {
    StationTestApp();
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("Quillon/station.ini"));
    // The watch is set up before station.ini has been created, so the first save below also tests
    // that a new file is noticed.
    ConfigWatch watch(path);
    int changes = 0;
    QObject::connect(&watch, &ConfigWatch::changed, [&] { ++changes; });
    // Runs the event loop for the whole time instead of stopping at the first signal, so that a
    // second signal for the same save would be counted too.
    auto settle = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    // Another file in the same folder changes the folder but not the configuration, so the count
    // must stay at 0.
    folder.write(QStringLiteral("Quillon/registry.ini"), "[x]\ny=1\n");
    settle(600);
    EXPECT_EQ(changes, 0);
    StationConfig c;
    c.source = SourceKind::Simulated;
    QString error;
    ASSERT_TRUE(SaveStationConfig(path, c, &error));
    settle(600);
    // Exactly one, even if a save touches the file system in several steps.
    EXPECT_EQ(changes, 1);
    c.source = SourceKind::Fixed;
    ASSERT_TRUE(SaveStationConfig(path, c, &error)); // a second save: the file was replaced
    settle(600);
    // Reaching 2 shows that the watch still works after the first change it reported.
    EXPECT_EQ(changes, 2);
}

} // namespace
