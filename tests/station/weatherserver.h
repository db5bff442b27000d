#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

/// The application object of the station's tests, made on first use and left to the end.
inline QCoreApplication& StationTestApp() {
    static int argc = 1;
    static char name[] = "quillon_station_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// The loopback weather service of tests/support/weather_server.py, run for one test.
class WeatherServer {
public:
    /// Over TLS with `cert` and `key` when they are given.
    explicit WeatherServer(const QString& cert = {}, const QString& key = {})
        : m_cert(cert), m_key(key) {}
    ~WeatherServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    /// Starts the server; false with `error` set when it cannot.
    bool start(QString* error) {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
            *error = QStringLiteral("python3 is not installed");
            return false;
        }
        setRoutes(QJsonObject{});
        QStringList args{QStringLiteral(QUILLON_WEATHER_SERVER), QStringLiteral("--routes"),
                         routesPath(), QStringLiteral("--log"), logPath()};
        if (!m_cert.isEmpty())
            args << QStringLiteral("--cert") << m_cert << QStringLiteral("--key") << m_key;
        m_process.start(QStringLiteral("python3"), args);
        // A whole line: on a loaded machine the first read may hold only part of it, and a
        // Python start under a sanitizer run on two cores can take seconds.
        bool started = m_process.waitForStarted(5000);
        QElapsedTimer clock;
        clock.start();
        while (started && !m_process.canReadLine() && clock.elapsed() < 30000)
            started = m_process.waitForReadyRead(1000) || m_process.state() == QProcess::Running;
        if (!m_process.canReadLine()) {
            *error = QStringLiteral("the server did not start: ") +
                     QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        const QByteArray line = m_process.readLine().trimmed();
        m_port = line.startsWith("PORT ") ? line.mid(5).toInt() : 0;
        if (m_port <= 0)
            *error = QStringLiteral("no port from the server: ") + QString::fromUtf8(line);
        return m_port > 0;
    }

    int port() const { return m_port; }
    /// "http://127.0.0.1:PORT" (https with a certificate); `host` instead of the address.
    QString base(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("%1://%2:%3")
            .arg(m_cert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"), host)
            .arg(m_port);
    }

    /// What the server answers from now on: {"/path": [answer, ...]}.
    void setRoutes(const QJsonObject& routes) {
        QFile f(routesPath() + QStringLiteral(".new"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(routes).toJson());
        f.close();
        QFile::remove(routesPath());
        QFile::rename(f.fileName(), routesPath());
    }

    /// The requests the server saw, in order.
    QList<QJsonObject> requests() const {
        QList<QJsonObject> out;
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }

private:
    QString routesPath() const { return m_dir.path() + QStringLiteral("/routes.json"); }
    QString logPath() const { return m_dir.path() + QStringLiteral("/requests.log"); }

    QString m_cert;
    QString m_key;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

/// One answer of a route.
inline QJsonObject Answer(int status, const QByteArray& body, const QJsonObject& headers = {}) {
    return QJsonObject{{QStringLiteral("status"), status},
                       {QStringLiteral("body"), QString::fromUtf8(body)},
                       {QStringLiteral("headers"), headers}};
}

/// Open-Meteo's documented answer to current=temperature_2m&timeformat=unixtime.
inline QByteArray OpenMeteoBody(double celsius, qint64 unixTime) {
    return QStringLiteral(
               R"({"latitude":55.0,"longitude":82.875,"generationtime_ms":0.03,)"
               R"("utc_offset_seconds":0,"timezone":"GMT","timezone_abbreviation":"GMT",)"
               R"("elevation":150.0,"current_units":{"time":"unixtime","interval":)"
               R"("seconds","temperature_2m":"°C"},"current":{"time":%1,)"
               R"("interval":900,"temperature_2m":%2}})")
        .arg(unixTime)
        .arg(celsius)
        .toUtf8();
}

/// MET Norway's documented compact answer with one timeseries entry.
inline QByteArray MetNorwayBody(double celsius, const QString& isoTime) {
    return QStringLiteral(R"({"type":"Feature","geometry":{"type":"Point","coordinates":)"
                          R"([82.92,55.03,150]},"properties":{"meta":{"updated_at":"%1",)"
                          R"("units":{"air_temperature":"celsius"}},"timeseries":[{"time":"%1",)"
                          R"("data":{"instant":{"details":{"air_pressure_at_sea_level":1012.3,)"
                          R"("air_temperature":%2,"relative_humidity":81.0}},)"
                          R"("next_1_hours":{"summary":{"symbol_code":"cloudy"}}}}]}})")
        .arg(isoTime)
        .arg(celsius)
        .toUtf8();
}

/// Certificates made for one test with openssl: a CA, and servers for 127.0.0.1 that it
/// signed: a good one, an expired one and one for another host name.
struct TestCertificates {
    QTemporaryDir dir;
    QString ca() const { return dir.path() + QStringLiteral("/ca.pem"); }
    QString key() const { return dir.path() + QStringLiteral("/server.key"); }
    QString good() const { return dir.path() + QStringLiteral("/good.pem"); }
    QString expired() const { return dir.path() + QStringLiteral("/expired.pem"); }
    QString otherHost() const { return dir.path() + QStringLiteral("/other.pem"); }

    /// False with `error` set when openssl is missing or fails.
    bool make(QString* error) {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            *error = QStringLiteral("openssl is not installed");
            return false;
        }
        const QString d = dir.path();
        auto run = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(d);
            p.start(QStringLiteral("openssl"), args);
            p.waitForFinished(30000);
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                *error = QStringLiteral("openssl %1: %2")
                             .arg(args.join(u' '), QString::fromUtf8(p.readAllStandardError()));
                return false;
            }
            return true;
        };
        auto ext = [&](const QString& name, const QByteArray& san) {
            QFile f(d + u'/' + name);
            f.open(QIODevice::WriteOnly);
            f.write("subjectAltName=" + san + "\n");
        };
        ext(QStringLiteral("loopback.ext"), "IP:127.0.0.1,DNS:localhost");
        ext(QStringLiteral("other.ext"), "DNS:weather.example.invalid");
        auto sign = [&](const QString& out, const QString& days, const QString& extFile,
                        const QString& csr = QStringLiteral("server.csr")) {
            return run({"x509", "-req", "-in", csr, "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", out, "-days", days, "-extfile", extFile});
        };
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                    "ca.pem", "-days", "2", "-subj", "/CN=Quillon test CA"}) &&
               run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                    "server.csr", "-subj", "/CN=127.0.0.1"}) &&
               sign("good.pem", "2", "loopback.ext") &&
               // A negative number of days ends the certificate's life before it starts.
               sign("expired.pem", "-1", "loopback.ext") &&
               // The name in the subject counts as well when nothing else matches, so it is
               // another host's too.
               run({"req", "-new", "-key", "server.key", "-out", "other.csr", "-subj",
                    "/CN=weather.example.invalid"}) &&
               sign("other.pem", "2", "other.ext", "other.csr");
    }
};
