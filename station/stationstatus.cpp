/*
 * Carries a station's state from the running process to a later status command by way of a JSON
 * file. The writer leaves out keys that have no value, and the reader turns absent keys back into
 * empty fields, so the two must agree on key names. The reporting side works on the result: the
 * liveness check asks the system about the stored pid, and the formatter takes that answer and the
 * current time as arguments, so its text depends on its arguments and the local time zone.
 */
#include "station/stationstatus.h"

#include "platform/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>

QString StationStatusPath(int port) {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an unset one, since it would make the file's place
    // depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Quillon/station-%1.json").arg(port);
}

bool WriteStationStatus(const QString& path, const StationStatus& s) {
    QJsonObject o;
    o[QStringLiteral("pid")] = s.pid;
    // Qt::ISODate keeps whole seconds, so a time read back has lost its milliseconds.
    o[QStringLiteral("started")] = s.started.toUTC().toString(Qt::ISODate);
    o[QStringLiteral("bind")] = s.bind;
    o[QStringLiteral("source")] = s.source;
    // The reader takes "celsius" as the sign that there is a reading, so both keys are left out
    // together when there is none.
    if (s.last) {
        o[QStringLiteral("celsius")] = s.last->celsius;
        o[QStringLiteral("observed")] = s.last->observed.toUTC().toString(Qt::ISODate);
    }
    if (!s.lastError.isEmpty()) {
        o[QStringLiteral("error")] = s.lastError;
        o[QStringLiteral("errorAt")] = s.lastErrorAt.toUTC().toString(Qt::ISODate);
    }
    if (!s.advice.isEmpty())
        o[QStringLiteral("advice")] = s.advice;
    // The folder may not exist on the first run. The result returned is that of the write below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteFileAtomically(path, QJsonDocument(o).toJson());
}

std::optional<StationStatus> ReadStationStatus(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 1 MiB is read. Malformed JSON gives an empty object, which the next check reports as
    // no status.
    const QJsonObject o = QJsonDocument::fromJson(f.read(1 << 20)).object();
    if (o.isEmpty())
        return std::nullopt;
    StationStatus s;
    // A missing pid becomes 0, which StationStatusIsLive takes as not running.
    s.pid = o.value(QStringLiteral("pid")).toInteger();
    s.started = QDateTime::fromString(o.value(QStringLiteral("started")).toString(), Qt::ISODate);
    s.bind = o.value(QStringLiteral("bind")).toString();
    s.source = o.value(QStringLiteral("source")).toString();
    if (o.contains(QStringLiteral("celsius")))
        s.last = StationReading{
            o.value(QStringLiteral("celsius")).toDouble(),
            QDateTime::fromString(o.value(QStringLiteral("observed")).toString(), Qt::ISODate)};
    s.lastError = o.value(QStringLiteral("error")).toString();
    s.lastErrorAt =
        QDateTime::fromString(o.value(QStringLiteral("errorAt")).toString(), Qt::ISODate);
    s.advice = o.value(QStringLiteral("advice")).toString();
    return s;
}

bool StationStatusIsLive(const StationStatus& status) {
    // For kill(), 0 and negative numbers address process groups, not one process.
    if (status.pid <= 0)
        return false;
    // Signal 0 delivers nothing and just tests whether the process exists. EPERM also means that
    // it exists, but under another user.
    return ::kill(static_cast<pid_t>(status.pid), 0) == 0 || errno == EPERM;
}

// Units are cut, not rounded: 119 gives "1 min" and 7500 gives "2 h 5 min". Days begin at 48
// hours, so "1 days" cannot appear. A time ahead of the clock counts as 0 s.
QString FormatAge(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 48)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1 days").arg(hours / 24);
}

QString NoSourceAdvice() {
    return QStringLiteral("no source is configured, so nothing is served; run\n"
                          "  quillon-station --city \"YOUR TOWN\" --save\n"
                          "(or --open-meteo LAT,LON --save, --mqtt HOST --topic T --save, ...)");
}

QString FormatStationStatus(const std::optional<StationStatus>& status, bool live,
                            const QDateTime& now) {
    if (!status)
        return QStringLiteral("state:    no station has run with this port\n");
    const StationStatus& s = *status;
    QStringList lines;
    // The pid fills %1 first, then one arg() call fills both remaining places, so a percent sign
    // in the address is not taken for a place to fill.
    lines << QStringLiteral("state:    %1")
                 .arg(live ? QStringLiteral("running (pid %1) on %2 since %3")
                                 .arg(s.pid)
                                 .arg(s.bind, s.started.toLocalTime().toString(
                                                  QStringLiteral("yyyy-MM-dd hh:mm")))
                           : QStringLiteral("not running (last ran on %1)").arg(s.bind));
    lines << QStringLiteral("source:   %1")
                 .arg(s.source.isEmpty() ? QStringLiteral("none") : s.source);
    if (s.last)
        lines << QStringLiteral("reading:  %1 °C observed %2 (%3 ago)")
                     .arg(s.last->celsius, 0, 'f', 1)
                     .arg(s.last->observed.toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd hh:mm")))
                     .arg(FormatAge(s.last->observed.secsTo(now)));
    else
        lines << QStringLiteral("reading:  none yet (polls are not answered)");
    // Error and age go in through one arg() call, so that a "%2" inside the error text stays as it
    // is.
    if (!s.lastError.isEmpty())
        lines << QStringLiteral("error:    %1 (%2 ago)")
                     .arg(s.lastError, FormatAge(s.lastErrorAt.secsTo(now)));
    else
        lines << QStringLiteral("error:    none");
    if (!s.advice.isEmpty())
        lines << s.advice;
    return lines.join(u'\n') + u'\n';
}
