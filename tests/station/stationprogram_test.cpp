// The quillon-station program itself, driven as a user drives it, against a weather service on
// loopback; every address it is given is 127.0.0.1.
#include "mosquittobroker.h"
#include "weatherserver.h"

#include "tests/support/loopbackpeer.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>

#include <unistd.h>
#include <utime.h>

namespace {

// What one finished run of the program left behind. status stays -1 when the process crashed or
// had to be killed, so a test that expects 0 or 2 cannot pass on such a run.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Every test gets its own weather server and its own home folder. Programs that end by themselves
// go through run(); a station that keeps serving goes through start(), which hands it to TearDown
// to stop.
class StationProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        StationTestApp();
        QString error;
        // No python3 is a machine without the test's server; one that does not start is a fault.
        if (!m_server.start(&error)) {
            // A skip or a fatal failure here keeps the test body from running, but TearDown is
            // still called; m_running is empty then and its loop does nothing.
            if (error.contains(QStringLiteral("not installed")))
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
    }
    void TearDown() override {
        for (QProcess* p : m_running) {
            p->terminate();
            // waitForFinished also answers false for a process that had already ended by itself;
            // kill then has nothing to act on.
            if (!p->waitForFinished(5000))
                p->kill();
            // After a kill the process still has to be collected before its QProcess is deleted.
            p->waitForFinished(5000);
            delete p;
        }
    }

    // Both run() and start() use this, so a --save or --status run looks in the same folders as
    // the running station, and neither reads or overwrites the configuration of the person running
    // the tests. The rest, the time zone included, is inherited.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.file(QStringLiteral("state")));
        return env;
    }
    // Lies under the XDG_CONFIG_HOME that environment() sets; the two have to change together.
    QString configFile() const { return m_home.file(QStringLiteral("config/Quillon/station.ini")); }

    // Runs the program to its end and collects both channels separately. QProcess buffers the
    // output while it waits, so the pipes can be read after the exit without the child blocking on
    // a full one.
    Outcome run(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(QUILLON_STATION_EXE), args);
        Outcome r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            r.err = QStringLiteral("did not end");
            return r;
        }
        // An exit code means something after a normal exit alone; a crash is turned into -1.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // A running station on a free loopback port; answers that port, or 0.
    int start(QStringList args, QProcess** process = nullptr) {
        // Port 0 lets the system choose a free port, so stations of tests running side by side do
        // not collide. The real number is then known from the banner alone.
        args << QStringLiteral("--bind") << QStringLiteral("127.0.0.1:0");
        auto* p = new QProcess;
        // Listed before it is started, so TearDown also cleans up when one of the early returns
        // below is taken.
        m_running << p;
        p->setProcessEnvironment(environment());
        // One stream for both channels: the banner and the log lines are read from the same place
        // whichever channel they were written to.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(QUILLON_STATION_EXE), args);
        if (process)
            *process = p;
        // The caller's pointer is already set at this point, so a test can still print the log of
        // a station that gave no port.
        if (!p->waitForStarted(5000) || !p->waitForReadyRead(5000))
            return 0;
        // Takes the first line and leaves what follows in the buffer for log().
        const QString banner = QString::fromUtf8(p->readLine()).trimmed();
        // The line has been consumed from the process, so it is put into the log by hand.
        m_log[p] = banner + u'\n';
        return banner.startsWith("quillon-station listening on ") ? banner.section(u':', -1).toInt()
                                                                  : 0;
    }
    // Everything the station has written so far. readAll empties the buffer, so the pieces are
    // gathered in m_log and earlier lines can still be searched. The wait of up to 50 ms lets new
    // output in; running into that limit is no failure.
    QString log(QProcess* p) {
        p->waitForReadyRead(50);
        m_log[p] += QString::fromUtf8(p->readAll());
        return m_log[p];
    }
    // The log once it holds `text` (a line is written just after its answer is sent), or as it
    // is after a few seconds.
    QString logWith(QProcess* p, const QString& text) {
        // There is no sleep in the loop because log() itself waits for output from a quiet
        // station.
        QElapsedTimer clock;
        clock.start();
        while (!log(p).contains(text) && clock.elapsed() < 5000)
            ;
        return m_log[p];
    }

    // The station's answer to one poll, or nothing within `ms`.
    static std::optional<QByteArray> poll(int port, int ms) {
        // The peer lives for one call. An empty result from receive is taken as no answer.
        LoopbackPeer peer;
        peer.setReceiveTimeout(ms);
        peer.sendTo(port, QByteArray("txWuxo\xB3"));
        QByteArray answer = peer.receive();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
    // Polls until an answer comes, for up to `ms`.
    static std::optional<QByteArray> pollUntilAnswered(int port, int ms) {
        // One try lasts up to 200 ms, so the total can run past `ms` by about one try. The
        // repeated polls give the station time to get its first reading.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            if (auto answer = poll(port, 200))
                return answer;
        return std::nullopt;
    }
    // The answer a test expects: local time to the minute, a space, then the temperature as text.
    // On a machine set to UTC, kObserved with "-12.5" gives "01.01.2026 12:00 -12.5". Seconds are
    // lost, so two moments within one minute look the same.
    static QByteArray Wire(const QDateTime& observed, const char* celsius) {
        return observed.toLocalTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")).toLatin1() +
               ' ' + celsius;
    }

    // Two places share one name, so the city alone does not settle which is meant and --pick has
    // something to decide. The forecast route has the same body whatever coordinates are asked
    // for; a test that cares about the place must look at the recorded query.
    void serveNovosibirsk(double celsius, qint64 observed) {
        m_server.setRoutes(QJsonObject{
            {QStringLiteral("/v1/search"),
             QJsonArray{Answer(200,
                               R"({"results":[)"
                               R"({"name":"Novosibirsk","latitude":55.0415,"longitude":82.9346,)"
                               R"("country":"Russia","admin1":"Novosibirsk Oblast"},)"
                               R"({"name":"Novosibirsk","latitude":54.1,"longitude":83.2,)"
                               R"("country":"Russia","admin1":"Altai Krai"}]})")}},
            {QStringLiteral("/v1/forecast"),
             QJsonArray{Answer(200, OpenMeteoBody(celsius, observed))}}});
    }

    WeatherServer m_server;
    TempFolder m_home;
    // Owned here: start() adds the processes and TearDown deletes them.
    QList<QProcess*> m_running;
    // Output already taken from each process, filled by start() and log().
    QHash<QProcess*, QString> m_log;
};

const qint64 kObserved = 1767268800; // 2026-01-01 12:00 UTC

// The user's two commands: the package's station runs without a source, the user saves a city,
// and the running station serves that city's temperature with the service's time.
TEST_F(StationProgramTest, CitySavedWhileTheStationRunsIsServedWithItsObservationTime) {
    serveNovosibirsk(-12.5, kObserved);
    QProcess* station = nullptr;
    // No file name follows --config and the home folder is still empty, yet the station has to
    // start. A named file that is absent is refused instead, as the test of bad command lines
    // shows.
    const int port = start({QStringLiteral("--config")}, &station);
    ASSERT_GT(port, 0) << log(station).toStdString();
    EXPECT_FALSE(poll(port, 300)) << "a station without a source answers no poll";
    EXPECT_TRUE(log(station).contains("quillon-station --city")) << log(station).toStdString();
    // Asked with the same --bind text that start() passed, not with the port that was chosen.
    const Outcome idle = run({"--status", "--bind", "127.0.0.1:0"});
    EXPECT_TRUE(idle.out.contains("source:   none")) << idle.out.toStdString();
    EXPECT_TRUE(idle.out.contains("--city")) << idle.out.toStdString();

    // The running station was not given --api-url, so it has to learn the test server's address
    // from what this command saves.
    const Outcome saved = run({"--city", "Novosibirsk", "--pick", "2", "--save", "--geocoding-url",
                               m_server.base(), "--api-url", m_server.base()});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_TRUE(
        saved.out.contains("  1. Novosibirsk, Novosibirsk Oblast, Russia (55.0415, 82.9346)"))
        << saved.out.toStdString();
    // The star marks the picked entry, and the coordinates are printed with four decimals: 54.1
    // becomes 54.1000.
    EXPECT_TRUE(saved.out.contains("* 2. Novosibirsk, Altai Krai, Russia (54.1000, 83.2000)"))
        << saved.out.toStdString();
    EXPECT_TRUE(saved.out.contains("saved to " + configFile())) << saved.out.toStdString();

    // The station must notice the new file and finish a fetch before it can answer, hence the long
    // limit.
    const auto answer = pollUntilAnswered(port, 10000);
    ASSERT_TRUE(answer) << log(station).toStdString();
    // The time compared is the one the service gave, which is not the time of the fetch.
    EXPECT_EQ(*answer, Wire(QDateTime::fromSecsSinceEpoch(kObserved), "-12.5"));
    QList<QJsonObject> forecasts;
    for (const QJsonObject& r : m_server.requests())
        if (r[QStringLiteral("path")] == QStringLiteral("/v1/forecast"))
            forecasts << r;
    // One fetch in total: the polls repeated while waiting must not each cause a request.
    ASSERT_EQ(forecasts.size(), 1);
    // 54.1000 belongs to the second place; the first would have given 55.0415.
    EXPECT_EQ(QUrlQuery(forecasts[0][QStringLiteral("query")].toString())
                  .queryItemValue(QStringLiteral("latitude")),
              QStringLiteral("54.1000"));

    QElapsedTimer clock;
    clock.start();
    Outcome status;
    do // the status file follows the reading within a second
        status = run({"--status", "--bind", "127.0.0.1:0"});
    while (!status.out.contains("°C") && clock.elapsed() < 5000);
    EXPECT_EQ(status.status, 0) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains("running (pid")) << status.out.toStdString();
    // No --every was given anywhere in this test, so the 15 minutes are the program's default.
    EXPECT_TRUE(status.out.contains("source:   Open-Meteo 54.1000,83.2000 every 15 min"))
        << status.out.toStdString();
    EXPECT_TRUE(status.out.contains("reading:  -12.5 °C observed")) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains("error:    none")) << status.out.toStdString();
}

TEST_F(StationProgramTest, ASourceThatFailsFromTheStartAnswersNothingAndSaysWhy) {
    m_server.setRoutes(QJsonObject{
        {QStringLiteral("/v1/forecast"),
         QJsonArray{Answer(503, "Service Unavailable",
                           {{QStringLiteral("Retry-After"), QStringLiteral("120")}})}}});
    QProcess* station = nullptr;
    const int port = start({"--open-meteo", "55.03,82.92", "--api-url", m_server.base()}, &station);
    ASSERT_GT(port, 0);
    QElapsedTimer clock;
    clock.start();
    while (!log(station).contains("read failed") && clock.elapsed() < 5000)
        ;
    // The log has to carry the status, the body's text, the header's delay and what it means for
    // polls.
    EXPECT_TRUE(
        log(station).contains("read failed: Open-Meteo: HTTP 503: Service Unavailable "
                              "(Retry-After 120 s); no reading yet, polls are not answered"))
        << log(station).toStdString();
    // This poll is also what makes the station write the line waited for next.
    EXPECT_FALSE(poll(port, 300));
    EXPECT_TRUE(
        logWith(station, "-> no good reading yet").contains("-> no good reading yet, not answered"))
        << log(station).toStdString();
}

// While a sensor file cannot be read or holds nonsense, the last good reading is served with
// the time the file had then.
TEST_F(StationProgramTest, ASensorFileThatFailsLeavesTheLastReadingWithItsOldTime) {
    const QString sensor = m_home.file(QStringLiteral("outdoor"));
    m_home.write(QStringLiteral("outdoor"), "-3.5\n");
    // Ten minutes back, so that the file's time and the present differ even though answers carry
    // minutes alone.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-600);
    utimbuf times{written.toSecsSinceEpoch(), written.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(sensor).constData(), &times), 0);
    QProcess* station = nullptr;
    const int port = start({"--temp-file", sensor}, &station);
    ASSERT_GT(port, 0);
    const QByteArray good = Wire(written, "-3.5");
    // value_or turns a missing answer into a readable mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(pollUntilAnswered(port, 3000).value_or("none"), good);

    // Writing also gives the file a new modification time. An unchanged answer therefore shows
    // that the old temperature and the old time are kept together.
    m_home.write(QStringLiteral("outdoor"), "85\n"); // outside what an outdoor sensor reads
    EXPECT_EQ(pollUntilAnswered(port, 3000).value_or("none"), good);
    QFile::remove(sensor);
    EXPECT_EQ(pollUntilAnswered(port, 3000).value_or("none"), good);
    // The log line of the last answer follows it by a moment.
    const QString text = logWith(station, "[cannot read " + sensor);
    // The refusal was logged before the file was removed; it is still found because m_log keeps
    // the whole output.
    EXPECT_TRUE(text.contains("[refused 85 °C: not a plausible outdoor temperature"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("[cannot read " + sensor)) << text.toStdString();
}

// The user's own command: its first number is served, with the time the command finished.
TEST_F(StationProgramTest, TheUsersCommandIsServedWithTheTimeItFinished) {
    // The command finishes somewhere between this moment and `after`, and the minute may turn in
    // between, so either minute is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    QProcess* station = nullptr;
    const int port = start({"--command", "printf 'outdoor: -7.25 C\\n'"}, &station);
    ASSERT_GT(port, 0);
    const QByteArray answer = pollUntilAnswered(port, 5000).value_or("none");
    const QDateTime after = QDateTime::currentDateTime();
    // -7.25 lies exactly halfway between two tenths, so both ways of rounding are accepted.
    EXPECT_TRUE(answer == Wire(before, "-7.3") || answer == Wire(after, "-7.3") ||
                answer == Wire(before, "-7.2") || answer == Wire(after, "-7.2"))
        << answer.toStdString() << "\n"
        << log(station).toStdString();
}

// A home sensor on a broker that asks for a password: the user and password come from the
// configuration file alone, the sensor's JSON field is served, and --print-config does not
// show the password.
TEST_F(StationProgramTest, AnMqttSensorBehindAPasswordIsServedFromTheConfiguration) {
    if (MosquittoBroker::Program().isEmpty())
        GTEST_SKIP() << "the mosquitto broker is not installed (scripts/install-test-deps.sh)";
    // The password holds a space, so reading the configuration must not cut it there.
    MosquittoBroker broker(QStringLiteral("sensor"), QStringLiteral("s3cret word"));
    QString why;
    ASSERT_TRUE(broker.start(&why)) << why.toStdString();
    // Published before the station starts. MQTT hands a later subscriber a retained message alone,
    // so the broker has to keep this one. The other numbers in it must not be taken for the
    // temperature.
    ASSERT_TRUE(broker.publish(QStringLiteral("home/outdoor"),
                               R"({"temperature":-4.5,"humidity":80,"linkquality":120})", true,
                               &why))
        << why.toStdString();
    // No program has run in this home yet, and opening a file for writing does not create its
    // folders.
    QDir().mkpath(QFileInfo(configFile()).absolutePath());
    QFile ini(configFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[source]\nkind=mqtt\n[mqtt]\nhost=127.0.0.1\nport=%1\n"
                             "topic=home/outdoor\nuser=sensor\npassword=s3cret word\n")
                  .arg(broker.port())
                  .toUtf8());
    // Closing writes out the buffer; the program started next would otherwise find an incomplete
    // file.
    ini.close();

    const Outcome shown = run({"--print-config"});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    // Searching for the first word also catches a password shown in part, while "(set)" below
    // proves that one was read.
    EXPECT_FALSE(shown.out.contains("s3cret")) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains("(set)")) << shown.out.toStdString();

    QProcess* station = nullptr;
    const int port = start({"--config"}, &station);
    ASSERT_GT(port, 0);
    const QByteArray answer = pollUntilAnswered(port, 5000).value_or("none");
    // The message carries no time, so the temperature alone is compared.
    EXPECT_TRUE(answer.endsWith(" -4.5")) << answer.toStdString() << "\n"
                                          << log(station).toStdString();
    EXPECT_FALSE(log(station).contains("s3cret"));
}

// A flood of polls from loopback is answered in full; the log takes a part and counts the rest.
TEST_F(StationProgramTest, ABurstOfPollsIsAnsweredInFullAndLoggedInPart) {
    QProcess* station = nullptr;
    const int port = start({"--temp", "-1.5"}, &station);
    ASSERT_GT(port, 0);
    // One peer sends all polls and waits for each answer before the next, so at most one request
    // is open.
    LoopbackPeer peer;
    const QByteArray request("txWuxo\xB3");
    const int polls = 500;
    int answered = 0;
    for (int i = 0; i < polls; ++i) {
        peer.sendTo(port, request);
        const QByteArray answer = peer.receive();
        // Stopping at the first silence leaves the count below 500 and fails the test without
        // sitting through a timeout for each remaining poll.
        if (answer.isEmpty())
            break;
        // A bool is added as 0 or 1, so an answer with a wrong temperature is not counted.
        answered += answer.endsWith(" -1.5");
    }
    EXPECT_EQ(answered, polls);
    // The summary line comes later than the answers it counts, so it is waited for.
    const QString text = logWith(station, "more requests in the last second");
    EXPECT_LT(text.count(QStringLiteral(" poll ")), polls);
    EXPECT_TRUE(text.contains("more requests in the last second, not logged"))
        << text.right(500).toStdString();
}

// A host that cannot be looked up. The station runs in a network namespace of its own, without
// a way out, so the question cannot leave this machine whatever resolver it has.
TEST_F(StationProgramTest, AnUnknownHostIsAFailedRead) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is not installed";
    // Filled with the first set of flags that works. A plain network namespace needs privileges;
    // the second set first makes a user namespace in which the caller is root. Running `true`
    // inside tries this out at no cost.
    QStringList isolate;
    for (const QStringList& flags :
         {QStringList{"--net"}, QStringList{"--user", "--map-root-user", "--net"}}) {
        QProcess probe;
        probe.start(unshare, flags + QStringList{"true"});
        if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            isolate = flags;
            break;
        }
    }
    if (isolate.isEmpty())
        GTEST_SKIP() << "no network namespace may be made here, and a look-up outside one could "
                        "leave this machine";
    // start() cannot be used, since the program is launched through unshare and needs another
    // --bind. This process is therefore not in m_running and is ended below.
    QProcess station;
    station.setProcessEnvironment(environment());
    station.setProcessChannelMode(QProcess::MergedChannels);
    // Any address: the namespace's loopback is down, and nothing outside can reach it.
    station.start(unshare,
                  isolate + QStringList{QStringLiteral(QUILLON_STATION_EXE), "--bind", "0.0.0.0:0",
                                        "--open-meteo", "55.03,82.92", "--api-url",
                                        "http://weather.quillon-test.invalid"});
    ASSERT_TRUE(station.waitForStarted(5000));
    QString text;
    QElapsedTimer clock;
    clock.start();
    // Also ends when the process has exited, so an early failure is reported without the full
    // wait.
    while (!text.contains("read failed") && clock.elapsed() < 15000 &&
           station.state() == QProcess::Running) {
        station.waitForReadyRead(100);
        text += QString::fromUtf8(station.readAll());
    }
    // unshare without --fork replaces itself with the program, so the signal reaches the station.
    station.terminate();
    if (!station.waitForFinished(5000))
        station.kill();
    station.waitForFinished(5000);
    // Names under .invalid are reserved never to exist, so "not found" is the right result with a
    // working resolver too.
    EXPECT_TRUE(text.contains("read failed: Open-Meteo: host weather.quillon-test.invalid not "
                              "found; no reading yet, polls are not answered"))
        << text.toStdString();
}

// A line accepted by mistake would start a station that does not end; run() would kill it after 30
// seconds, and its -1 is not the 2 expected here.
TEST_F(StationProgramTest, BadCommandLinesEndWithStatusTwoAndOneLine) {
    const QStringList cases[] = {
        {"--every", "2", "--open-meteo", "1,2"},
        {"--met-norway", "59.91,10.75"},
        {"--config", m_home.file(QStringLiteral("absent.ini"))},
        {"--password", "x"},
        {"--open-meteo", "1,2", "--ca-file", m_home.file(QStringLiteral("absent.pem"))},
    };
    for (const QStringList& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("quillon-station: ")) << r.err.toStdString();
        // One line break means one message, with no usage text after it.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: quillon-station")) << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());
}

TEST_F(StationProgramTest, PrintConfigShowsTheFileUnderTheFlags) {
    QDir().mkpath(m_home.file(QStringLiteral("config/Quillon")));
    m_home.write(QStringLiteral("config/Quillon/station.ini"),
                 "[source]\nkind=met-norway\nlatitude=59.91\nlongitude=10.75\n"
                 "contact=me@example.org\nevery=60\n");
    const Outcome file = run({"--print-config"});
    ASSERT_EQ(file.status, 0) << file.err.toStdString();
    EXPECT_TRUE(file.out.contains("source = met-norway")) << file.out.toStdString();
    EXPECT_TRUE(file.out.contains("every = 60 min")) << file.out.toStdString();
    // The file is still in place, so the flags have to win over it: met-norway becomes open-meteo
    // and 60 minutes become 30.
    const Outcome flags = run({"--print-config", "--open-meteo", "1.5,2.5", "--every", "30"});
    EXPECT_TRUE(flags.out.contains("source = open-meteo")) << flags.out.toStdString();
    EXPECT_TRUE(flags.out.contains("coordinates = 1.5000,2.5000")) << flags.out.toStdString();
    EXPECT_TRUE(flags.out.contains("every = 30 min")) << flags.out.toStdString();
}

} // namespace
