/*
 * Runs the station from its command line to its exit status. The flags are laid over the
 * configuration file, and the result either serves a one-off request (help, status, save, print)
 * or starts the service. While the service runs, a watch on the file swaps the source when its
 * settings change, and a signal or the request limit ends the event loop. The local `config` holds
 * the settings in effect and is shared with the watch's handler, which updates it.
 */
#include "station/stationapp.h"

#include "station/configwatch.h"
#include "station/placesearch.h"
#include "station/sourcefactory.h"
#include "station/stationconfig.h"
#include "station/stationflags.h"
#include "station/stationservice.h"
#include "station/stationstatus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Flushed at once, because stdout is block-buffered when it goes to a pipe or a file and log lines
// would otherwise show up late.
void Out(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Hands `status` back so that a caller can report and leave in one statement.
int Fail(int status, const QString& line) {
    std::fprintf(stderr, "quillon-station: %s\n", line.toUtf8().constData());
    return status;
}

void Log(const QString& line) {
    Out(line + u'\n');
}

// A source line of the log carries the time, as poll lines do.
void TimedLog(const QString& line) {
    Log(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")) + line);
}

// Global because a signal handler is given no context pointer of its own.
int g_signalPipe[2] = {-1, -1};

// SIGINT and SIGTERM end the event loop through a pipe: a handler may not call into Qt.
void EndOnSignals(QObject* parent) {
    // Non-blocking, so the handler cannot hang on a full pipe; close-on-exec, so child programs do
    // not inherit it. Without a pipe no handler is installed, and both signals keep their previous
    // effect.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent,
                     [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = [](int) {
        // write() is among the few calls allowed in a signal handler. Its result can be ignored:
        // if the pipe is full, there is already a byte to wake the loop.
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Looks `name` up, prints the candidates and writes the chosen one's coordinates into `config`.
int FindPlace(const StationFlags& flags, QNetworkAccessManager* network, StationConfig* config) {
    HttpLimits limits;
    PlaceSearch search(
        network, config->geocodingUrl.isEmpty() ? DefaultGeocodingUrl() : config->geocodingUrl,
        limits);
    QString error;
    if (!config->caFile.isEmpty() && !search.addCaFile(config->caFile, &error))
        return Fail(2, QStringLiteral("--ca-file ") + error);
    QList<PlaceCandidate> places;
    // The search answers through a callback and the application's main loop is not running yet, so
    // a local loop waits for it. The callback may capture locals by reference because this
    // function stays in exec() until then.
    QEventLoop loop;
    search.find(flags.city, [&](const QList<PlaceCandidate>& found, const QString& why) {
        places = found;
        error = why;
        loop.quit();
    });
    loop.exec();
    if (!error.isEmpty())
        return Fail(1, error);
    // Zero or a negative pick means the first candidate. Picks count from 1 as the printed list
    // does, so pick 2 takes places[1], and pick 4 of three candidates is refused with status 2.
    const int pick = flags.pick > 0 ? flags.pick : 1;
    if (pick > places.size())
        return Fail(2, QStringLiteral("--pick %1: \"%2\" found only %3 candidates")
                           .arg(pick)
                           .arg(flags.city)
                           .arg(places.size()));
    for (int i = 0; i < places.size(); ++i)
        Out(QStringLiteral("%1 %2. %3 (%4, %5)\n")
                .arg(i + 1 == pick ? QStringLiteral("*") : QStringLiteral(" "))
                .arg(i + 1)
                .arg(places[i].label())
                .arg(places[i].latitude, 0, 'f', 4)
                .arg(places[i].longitude, 0, 'f', 4));
    const PlaceCandidate& chosen = places[pick - 1];
    config->latitude = chosen.latitude;
    config->longitude = chosen.longitude;
    config->place = chosen.label();
    if (!flags.save)
        Out(QStringLiteral("reading Open-Meteo at %1 (add --save to keep it, --pick N for "
                           "another)\n")
                .arg(chosen.label()));
    return 0;
}

// The configuration in effect: the file with the flags laid over it.
bool EffectiveConfig(const StationFlags& flags, const QString& path, StationConfig* config,
                     QString* error) {
    *config = StationConfig{};
    // The flags are applied even when loading fails, so the caller still gets them, for example to
    // find the status file, and learns of the failure from `error`.
    const bool loaded = LoadStationConfig(path, config, error);
    ApplyStationFlags(flags, config);
    return loaded;
}

// The source part of a configuration, to tell whether a changed file changed the source.
StationConfig SourcePart(StationConfig c) {
    // Both sides of the comparison have their address blanked, so only a difference in the
    // remaining settings counts as a new source.
    c.bindHost.clear();
    c.bindPort = 0;
    return c;
}

} // namespace

// The one-off requests return before a station is opened. Status 2 stands for unusable flags or
// settings, 1 for an operation that failed, and 3 for a status request that found no live station.
int RunStation(const QStringList& args) {
    QString error;
    const auto parsed = ParseStationFlags(args, &error);
    if (!parsed)
        return Fail(2, error);
    const StationFlags& flags = *parsed;
    if (flags.help) {
        Out(StationUsage());
        return 0;
    }
    const QString configPath =
        flags.configPath.isEmpty() ? DefaultStationConfigPath() : flags.configPath;
    // A file named with --config must exist, except with --save, which may create it. A missing
    // file at the default path is let through.
    if (!flags.configPath.isEmpty() && !flags.save && !QFileInfo::exists(configPath))
        return Fail(2, QStringLiteral("--config %1: no such file").arg(configPath));

    StationConfig config;
    QString configError;
    EffectiveConfig(flags, configPath, &config, &configError);
    // Saving after a failed load would overwrite the user's file with settings that were not fully
    // read from it. The other modes go on and report the error later.
    if (!configError.isEmpty() && (flags.save || flags.printConfig))
        return Fail(2, configError);

    if (flags.status) {
        const auto status = ReadStationStatus(StationStatusPath(config.bindPort));
        const bool live = status && StationStatusIsLive(*status);
        Out(FormatStationStatus(status, live, QDateTime::currentDateTimeUtc()));
        if (!configError.isEmpty())
            Out(QStringLiteral("config:   %1\n").arg(configError));
        if (!status && config.source == SourceKind::None)
            Out(NoSourceAdvice() + u'\n');
        return live ? 0 : 3;
    }

    // Declared before the source and the service that use it, so it is destroyed after them.
    QNetworkAccessManager network;
    if (!flags.city.isEmpty())
        if (const int status = FindPlace(flags, &network, &config); status != 0)
            return status;

    if (flags.save) {
        // Checked before writing, so a configuration with missing source parameters does not reach
        // the file.
        if (const QString missing = CheckSourceConfig(config); !missing.isEmpty())
            return Fail(2, missing);
        if (!SaveStationConfig(configPath, config, &error))
            return Fail(1, error);
        Out(QStringLiteral("saved to %1: %2\n"
                           "A running station (systemctl --user status quillon-station) takes "
                           "it up within seconds.\n")
                .arg(configPath, DescribeSource(config)));
        return 0;
    }
    if (flags.printConfig) {
        Out(QStringLiteral("config file = %1%2\n")
                .arg(configPath,
                     QFileInfo::exists(configPath) ? QString() : QStringLiteral(" (none yet)")));
        Out(FormatStationConfig(config));
        return 0;
    }

    QString problem = configError;
    StationSource source;
    if (problem.isEmpty())
        source = MakeStationSource(config, &network, &problem);
    // A source the user just typed is refused at once; one from the file is reported in the log
    // and the status, and the station waits for the file to be mended.
    if (!problem.isEmpty() && flags.sourceGiven)
        return Fail(2, problem);

    Station::Options options;
    options.host = config.bindHost;
    options.port = config.bindPort;
    options.version = flags.version;
    options.message = flags.message;
    options.source = TemperatureSource();
    Station station(options);
    if (!station.open(&error))
        return Fail(1, error);
    const QString bound = QStringLiteral("%1:%2").arg(config.bindHost).arg(station.port());
    Log(QStringLiteral("quillon-station listening on %1").arg(bound));

    StationService service(station, Log);
    // Queued, so that the quit runs from the event loop once the emitting code has returned.
    QObject::connect(&service, &StationService::requestLimitReached, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    service.setRequestLimit(flags.count);
    // The path uses the configured port rather than station.port(), because --status works it out
    // from the configuration in the same way.
    service.keepStatus(StationStatusPath(config.bindPort), bound);
    service.setSource(std::move(source), problem);

    std::unique_ptr<ConfigWatch> watch;
    // A source given by flags would override whatever the file says, so the file is not watched
    // then.
    if (!flags.sourceGiven) {
        watch = std::make_unique<ConfigWatch>(configPath);
        // The handler uses locals of RunStation by reference. They are declared before `watch` and
        // so outlive it.
        QObject::connect(watch.get(), &ConfigWatch::changed, &service, [&] {
            StationConfig next;
            QString nextError;
            EffectiveConfig(flags, configPath, &next, &nextError);
            // The socket stays where it is; a new address alone is said once, not taken for a
            // new source.
            if (nextError.isEmpty() &&
                (next.bindHost != config.bindHost || next.bindPort != config.bindPort)) {
                TimedLog(QStringLiteral("the address changed in %1: restart the station to "
                                        "listen there")
                             .arg(configPath));
                // Remembered here so that the next change of the file does not repeat the notice
                // for the same address.
                config.bindHost = next.bindHost;
                config.bindPort = next.bindPort;
            }
            // A file in which only the port changed ends here, after the notice, and the running
            // source is left alone.
            if (nextError.isEmpty() && SourcePart(next) == SourcePart(config))
                return;
            config = next;
            TimedLog(QStringLiteral("%1 changed").arg(configPath));
            QString why = nextError;
            StationSource made;
            if (why.isEmpty())
                made = MakeStationSource(config, &network, &why);
            // When the file cannot be used, an empty source goes in together with the reason,
            // replacing the one that was running.
            service.setSource(std::move(made), why);
        });
    }

    EndOnSignals(&service);
    // With a count of 0 the event loop is never entered: the station opens, writes its status and
    // ends.
    if (flags.count != 0)
        QCoreApplication::exec();
    service.flushStatus();
    return 0;
}
