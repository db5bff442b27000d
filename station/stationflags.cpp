/*
 * Turns the argument list into a StationFlags, checking each value as its flag is met and stopping
 * at the first one that makes no sense. What concerns the run itself goes into plain fields, while
 * what concerns the configuration becomes a closure in `changes`, because the configuration file
 * named by the same command line has not been read yet. ApplyStationFlags later runs those
 * closures over the loaded configuration. CheckSourceConfig belongs after that step, since a
 * source named by a flag may get its topic or contact from the file. The helpers at the top write
 * their results through pointers and report a bad text by their return value.
 */
#include "station/stationflags.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>

namespace {

std::optional<double> Number(const QString& text, double low, double high) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return std::nullopt;
    return v;
}

// Decimal digits only: "15" passes, while "15.0", an empty text and a number too large for an int
// all fail in toInt before the inclusive range is looked at.
std::optional<int> Whole(const QString& text, int low, int high) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

// "HOST[:PORT]" with a port in low..65535.
bool HostPort(const QString& text, int low, QString* host, int* port) {
    const qsizetype colon = text.lastIndexOf(u':');
    *host = (colon >= 0 ? text.left(colon) : text).trimmed();
    // ":25002" ends here, as nothing is left of the colon. `host` has been overwritten by then, so
    // callers should use the outputs only after true.
    if (host->isEmpty())
        return false;
    // Without a colon `port` is left untouched, which is how a caller's initial value serves as
    // the default port.
    if (colon < 0)
        return true;
    // A colon promises a port: "localhost:" hands Whole an empty text and is refused instead of
    // falling back to the default.
    const auto p = Whole(text.mid(colon + 1), low, 65535);
    if (!p)
        return false;
    *port = *p;
    return true;
}

// The comma separates the two numbers, so the decimal sign has to be a point: "55.03,82.92" gives
// two parts, whereas "55,03,82,92" gives four and is refused. The outputs are written only when
// both numbers are in range.
bool Coordinates(const QString& text, double* latitude, double* longitude) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return false;
    const auto lat = Number(parts[0], -90, 90);
    const auto lon = Number(parts[1], -180, 180);
    if (!lat || !lon)
        return false;
    *latitude = *lat;
    *longitude = *lon;
    return true;
}

bool ServiceUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
           !url.host().isEmpty() && url.query().isEmpty();
}

} // namespace

// `error` is written only on failure and must not be null. Flags are taken strictly left to right,
// and the checks that involve two flags wait until the loop is over.
std::optional<StationFlags> ParseStationFlags(const QStringList& args, QString* error) {
    StationFlags f;
    QString firstSource;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // `a` stays bound to the flag even after value() has moved `i` on to its argument, so the
        // message names the flag and not the value.
        auto fail = [&](const QString& why) {
            *error = a + QStringLiteral(": ") + why;
            return std::nullopt;
        };
        // Tells an absent argument from an empty one, since value() returns an empty text for
        // both. It is set inside value(), so each branch has to call that before testing it.
        bool missing = false;
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                missing = true;
                return {};
            }
            // Takes the next argument whatever it begins with, which lets "--temp -5" work.
            // Advancing `i` here keeps the loop from reading the value as a flag.
            return args[++i];
        };
        // A second source on the same command line is a mistake, not an override.
        auto source = [&](SourceKind kind, std::function<void(StationConfig&)> set) -> bool {
            // The comparison is by flag name, not by kind. "--city X --open-meteo 1,2" is refused
            // although both mean Open-Meteo, while "--temp 5 --temp 7" is accepted and ends at 7,
            // because the later change runs last.
            if (!firstSource.isEmpty() && firstSource != a) {
                *error = QStringLiteral("%1 and %2: give one source").arg(firstSource, a);
                // The error is already complete here, so callers return nothing directly; going
                // through fail() would overwrite it.
                return false;
            }
            firstSource = a;
            f.sourceGiven = true;
            // `kind` and `set` are captured by value because the closure runs long after this call
            // and its locals are gone.
            f.changes << [kind, set](StationConfig& c) {
                c.source = kind;
                set(c);
            };
            return true;
        };
        // For parameters that do not choose a source. They can stand alone on the command line and
        // then adjust the source that the configuration file names.
        auto change = [&](std::function<void(StationConfig&)> set) { f.changes << set; };

        if (a == u"--help" || a == u"-h") {
            // Parsing goes on after --help, so a bad flag further along still makes the whole call
            // fail.
            f.help = true;
        } else if (a == u"--config") {
            // Looks ahead instead of calling value(), which would swallow a following flag: in
            // "--config --status" the second word must remain a flag of its own.
            f.configGiven = true;
            // The file is optional: "--config" alone is the default file.
            if (i + 1 < args.size() && !args[i + 1].startsWith(u'-'))
                f.configPath = args[++i];
        } else if (a == u"--print-config") {
            f.printConfig = true;
        } else if (a == u"--status") {
            f.status = true;
        } else if (a == u"--save") {
            f.save = true;
        } else if (a == u"--bind") {
            const QString v = value();
            QString host;
            int port = 25002;
            if (missing)
                return fail(QStringLiteral("needs HOST[:PORT]"));
            // Port 0 is allowed for listening, where it asks the system for a free port.
            if (!HostPort(v, 0, &host, &port))
                return fail(
                    QStringLiteral("\"%1\" is not HOST[:PORT] with a port 0..65535").arg(v));
            change([host, port](StationConfig& c) {
                c.bindHost = host;
                c.bindPort = port;
            });
        } else if (a == u"--temp") {
            const QString v = value();
            const auto t = Number(v, -90, 60);
            // The range is checked before source() is called, so a bad number is reported as such
            // even when another source was already given.
            if (missing || !t)
                return fail(QStringLiteral("needs a temperature in -90..+60 °C"));
            if (!source(SourceKind::Fixed, [t](StationConfig& c) { c.fixedCelsius = *t; }))
                return std::nullopt;
        } else if (a == u"--temp-file") {
            const QString v = value();
            if (missing || v.isEmpty())
                return fail(QStringLiteral("needs the path of a sensor file"));
            // Kept absolute: a saved configuration is read by a unit in another folder.
            const QString path = QFileInfo(v).absoluteFilePath();
            if (!source(SourceKind::File, [path](StationConfig& c) { c.sensorFile = path; }))
                return std::nullopt;
        } else if (a == u"--scale") {
            const QString v = value();
            const auto s = Number(v, -1e9, 1e9);
            // A factor of 0 would turn every number in the file into 0. Negative factors are
            // accepted.
            if (missing || !s || *s == 0)
                return fail(QStringLiteral("needs a factor other than 0, such as 0.001"));
            change([s](StationConfig& c) { c.sensorScale = *s; });
        } else if (a == u"--simulate") {
            // The simulation has no settings, so the change consists of the source kind alone.
            if (!source(SourceKind::Simulated, [](StationConfig&) {}))
                return std::nullopt;
        } else if (a == u"--open-meteo" || a == u"--met-norway") {
            const QString v = value();
            double lat = 0, lon = 0;
            if (missing || !Coordinates(v, &lat, &lon))
                return fail(QStringLiteral("needs LAT,LON in degrees (-90..90,-180..180), "
                                           "such as 55.03,82.92"));
            const SourceKind kind =
                a == u"--open-meteo" ? SourceKind::OpenMeteo : SourceKind::MetNorway;
            if (!source(kind, [lat, lon](StationConfig& c) {
                    c.latitude = lat;
                    c.longitude = lon;
                    // A place name from the configuration file would otherwise stay next to
                    // coordinates it may not belong to.
                    c.place.clear();
                }))
                return std::nullopt;
        } else if (a == u"--city") {
            const QString v = value().trimmed();
            if (missing || v.isEmpty())
                return fail(QStringLiteral("needs the name of a place"));
            // Only the kind can be set here, as the coordinates are unknown until the name has
            // been looked up. The name travels separately in `city`.
            if (!source(SourceKind::OpenMeteo, [](StationConfig&) {}))
                return std::nullopt;
            f.city = v;
        } else if (a == u"--pick") {
            // Counting starts at 1, which leaves 0 free to mean that no --pick was given.
            const auto n = Whole(value(), 1, 100);
            if (missing || !n)
                return fail(QStringLiteral("needs the number of a candidate, 1 or more"));
            f.pick = *n;
        } else if (a == u"--contact") {
            const QString v = value().trimmed();
            if (missing || v.isEmpty())
                return fail(QStringLiteral("needs an address the service can write to"));
            // The text ends up in a User-Agent header, where a line break would end the header and
            // round brackets delimit a comment.
            if (v.contains(u'\n') || v.contains(u'\r') || v.contains(u'(') || v.contains(u')'))
                return fail(QStringLiteral("may hold no line breaks or brackets"));
            change([v](StationConfig& c) { c.contact = v; });
        } else if (a == u"--every") {
            const auto m = Whole(value(), MinEveryMinutes, MaxEveryMinutes);
            if (missing || !m)
                return fail(QStringLiteral("needs whole minutes in %1..%2")
                                .arg(MinEveryMinutes)
                                .arg(MaxEveryMinutes));
            change([m](StationConfig& c) { c.everyMinutes = *m; });
        } else if (a == u"--api-url" || a == u"--geocoding-url") {
            const QString v = value().trimmed();
            if (missing || !ServiceUrl(v))
                return fail(QStringLiteral("needs an http:// or https:// address without a query"));
            // Both flags share one validation and differ only in the field they set.
            if (a == u"--api-url")
                change([v](StationConfig& c) { c.apiUrl = v; });
            else
                change([v](StationConfig& c) { c.geocodingUrl = v; });
        } else if (a == u"--ca-file") {
            const QString v = value();
            if (missing || v.isEmpty())
                return fail(QStringLiteral("needs the path of a PEM file"));
            // Made absolute for the same reason as the sensor file: the saved path may be used
            // from another working folder.
            const QString path = QFileInfo(v).absoluteFilePath();
            change([path](StationConfig& c) { c.caFile = path; });
        } else if (a == u"--mqtt") {
            const QString v = value();
            QString host;
            int port = 1883;
            // The lowest port is 1 here, unlike --bind, because a client cannot connect to port 0.
            // "broker.local" alone keeps 1883.
            if (missing || !HostPort(v, 1, &host, &port))
                return fail(QStringLiteral("needs HOST[:PORT] of a broker"));
            if (!source(SourceKind::Mqtt, [host, port](StationConfig& c) {
                    c.mqttHost = host;
                    c.mqttPort = port;
                }))
                return std::nullopt;
        } else if (a == u"--topic") {
            const QString v = value();
            // "#" and "+" are MQTT's wildcards; with them one subscription could deliver the
            // values of several sensors.
            if (missing || v.isEmpty() || v.contains(u'#') || v.contains(u'+'))
                return fail(QStringLiteral("needs one topic, without wildcards"));
            change([v](StationConfig& c) { c.mqttTopic = v; });
        } else if (a == u"--field") {
            const QString v = value().trimmed();
            // Each name between the dots has to be non-empty, so ".a", "a." and "a..b" are all
            // refused while "a.b" passes.
            if (missing || v.isEmpty() || v.startsWith(u'.') || v.endsWith(u'.') ||
                v.contains(QStringLiteral("..")))
                return fail(QStringLiteral("needs a dotted path such as temperature or "
                                           "DS18B20.Temperature"));
            change([v](StationConfig& c) { c.mqttField = v; });
        } else if (a == u"--command") {
            const QString v = value();
            // Trimming serves the test only: a command of nothing but spaces is refused, and any
            // other is kept exactly as typed.
            if (missing || v.trimmed().isEmpty())
                return fail(QStringLiteral("needs a command line"));
            if (!source(SourceKind::Command, [v](StationConfig& c) { c.command = v; }))
                return std::nullopt;
        } else if (a == u"--version") {
            const QString v = value();
            if (missing || v.isEmpty())
                return fail(QStringLiteral("needs the version to announce, such as 2.4"));
            f.version = v.toLatin1();
        } else if (a == u"--message") {
            const QString v = value();
            // Only a missing argument is an error. An explicit empty text is accepted and equals
            // the default.
            if (missing)
                return fail(QStringLiteral("needs a text"));
            f.message = v.toLocal8Bit();
        } else if (a == u"--ask-template") {
            // Shares the field with --message, so whichever of the two comes last decides.
            f.message = "Zq1(";
        } else if (a == u"--count") {
            // The upper bound, 1073741824, still fits the int that Whole works with. The default
            // of -1 cannot be given, which keeps it distinct from an explicit 0.
            const auto n = Whole(value(), 0, 1 << 30);
            if (missing || !n)
                return fail(QStringLiteral("needs a number of requests"));
            f.count = *n;
        } else if (a.startsWith(QStringLiteral("--user")) ||
                   a.startsWith(QStringLiteral("--password")) ||
                   a.startsWith(QStringLiteral("--pass"))) {
            // Matching by prefix also catches spellings such as "--username", so they get this
            // advice and not the general message about unknown options.
            return fail(QStringLiteral("a broker's user name and password go in the "
                                       "configuration file ([mqtt] user=, password=), never on "
                                       "the command line, where other users can see them"));
        } else {
            // Stray words without a dash land here as well, since no positional arguments are
            // taken.
            return fail(QStringLiteral("unknown option (quillon-station --help lists them)"));
        }
    }
    // Checked after the loop so that "--pick 2 --city NAME" works in either order.
    if (f.pick > 0 && f.city.isEmpty()) {
        *error = QStringLiteral("--pick: only with --city");
        return std::nullopt;
    }
    // Only flags that change the configuration count. "--save --message hi" is refused, because
    // the message lives in StationFlags and would not reach the file.
    if (f.save && f.changes.isEmpty()) {
        *error = QStringLiteral("--save: give what to save (such as --city NAME)");
        return std::nullopt;
    }
    return f;
}

// The order of `changes` matters: with "--every 10 --every 20" both run and 20 remains. Fields
// that no flag mentions keep what the file gave them.
void ApplyStationFlags(const StationFlags& flags, StationConfig* config) {
    for (const auto& change : flags.changes)
        change(*config);
}

// Reports the first thing missing for the chosen source and ignores settings of the others, so a
// leftover empty topic does not disturb a file source.
QString CheckSourceConfig(const StationConfig& c) {
    switch (c.source) {
    case SourceKind::MetNorway:
        if (c.contact.isEmpty())
            return QStringLiteral(
                "MET Norway asks every program to say who runs it: give --contact with an e-mail "
                "address or web page (or contact= in the configuration file)");
        break;
    case SourceKind::Mqtt:
        // Host and topic are tested apart, as either may come from a flag while the other comes
        // from the file.
        if (c.mqttHost.isEmpty())
            return QStringLiteral("the MQTT source needs --mqtt HOST[:PORT]");
        if (c.mqttTopic.isEmpty())
            return QStringLiteral("the MQTT source needs --topic T");
        break;
    case SourceKind::Command:
        if (c.command.trimmed().isEmpty())
            return QStringLiteral("the command source needs --command CMD");
        break;
    case SourceKind::File:
        if (c.sensorFile.isEmpty())
            return QStringLiteral("the file source needs --temp-file PATH");
        break;
    // These kinds pass without a check. They are listed instead of covered by a default label, so
    // that a compiler's switch warnings can point out a newly added kind.
    case SourceKind::OpenMeteo:
    case SourceKind::None:
    case SourceKind::Fixed:
    case SourceKind::Simulated: break;
    }
    return {};
}

// The ranges and defaults are written out as plain text, for example 5..180 minutes and port
// 25002. They do not follow the constants, so a change in the parser has to be repeated here.
QString StationUsage() {
    return QStringLiteral(
        "Usage: quillon-station [options]\n"
        "Serves the outdoor temperature to Quillon over UDP.\n"
        "\n"
        "Sources (one; a source given here wins over the configuration file):\n"
        "  --city NAME          look a place up by name, print the candidates, read Open-Meteo\n"
        "                       at the first (or at --pick N); with --save, keep it\n"
        "  --open-meteo LAT,LON Open-Meteo's current temperature at these coordinates\n"
        "  --met-norway LAT,LON MET Norway's locationforecast at these coordinates (needs\n"
        "                       --contact)\n"
        "  --mqtt HOST[:PORT]   a home sensor on an MQTT broker, with --topic T [--field PATH]\n"
        "  --command CMD        the first number that CMD (run by /bin/sh -c) prints\n"
        "  --temp-file PATH     a file holding a number, or a 1-wire sensor's w1_slave file\n"
        "  --temp VALUE         always this temperature\n"
        "  --simulate           a smooth simulated daily curve\n"
        "\n"
        "Their parameters:\n"
        "  --pick N             take the N-th candidate of --city\n"
        "  --save               write the source into the configuration file and end\n"
        "  --contact TEXT       an e-mail address or web page for MET Norway's User-Agent\n"
        "  --every MIN          read every MIN minutes, 5..180 (default 15)\n"
        "  --api-url URL        the weather service's base address (default its public one)\n"
        "  --geocoding-url URL  the place search's base address\n"
        "  --ca-file PEM        trust the certificates in this file as well\n"
        "  --topic T            the MQTT topic\n"
        "  --field PATH         the number's field in a JSON payload (default temperature)\n"
        "  --scale FACTOR       multiply the file's number (0.001 for millidegrees; default 1,\n"
        "                       or 0.001 for a w1_slave file)\n"
        "\n"
        "The station:\n"
        "  --config [FILE]      the configuration file (default "
        "${XDG_CONFIG_HOME:-~/.config}/Quillon/station.ini)\n"
        "  --print-config       print the configuration in effect and end\n"
        "  --status             print what the running station reads, its last reading, its age\n"
        "                       and its last error, and end\n"
        "  --bind HOST[:PORT]   address to listen on (default 127.0.0.1:25002; port 0 = any)\n"
        "  --version TEXT       the answer to version queries (default 2.4)\n"
        "  --message TEXT       send \"dmc@TEXT\" to each client after its first poll\n"
        "  --ask-template       the same as --message \"Zq1(\": the client answers with its\n"
        "                       appearance template, which is printed\n"
        "  --count N            stop after N requests\n"
        "\n"
        "A broker's user name and password go in the configuration file only.\n");
}
