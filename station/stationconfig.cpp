/*
 * Turns a StationConfig into an INI file and back, and into text for people. The key constants and
 * the table of kind words are shared by reading and writing, so both directions agree on spelling.
 * Loading lays the file's values over what the caller's config already holds and gathers bad
 * values into one error text. Saving opens the same file, clears the entries that belong to
 * particular sources and writes back those the current source needs. The two text functions work
 * from the config alone and touch no file.
 */
#include "station/stationconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

struct KindName {
    SourceKind kind;
    const char* name;
};
// Searched in both directions, by kind and by word. A new kind needs a row here, or it would be
// written as "none" and its word refused on loading; the list of words in LoadStationConfig's
// error text is kept by hand and has to follow.
constexpr KindName kKindNames[] = {
    {SourceKind::None, "none"},
    {SourceKind::Fixed, "fixed"},
    {SourceKind::File, "file"},
    {SourceKind::Simulated, "simulate"},
    {SourceKind::OpenMeteo, "open-meteo"},
    {SourceKind::MetNorway, "met-norway"},
    {SourceKind::Mqtt, "mqtt"},
    {SourceKind::Command, "command"},
};

// Every key once, with the group it lives in.
const QString kBind = QStringLiteral("station/bind");
// QSettings splits a key at the slash, so this one is the entry "kind" under the heading [source].
const QString kKind = QStringLiteral("source/kind");
const QString kTemp = QStringLiteral("source/temp");
const QString kFile = QStringLiteral("source/file");
const QString kScale = QStringLiteral("source/scale");
const QString kLatitude = QStringLiteral("source/latitude");
const QString kLongitude = QStringLiteral("source/longitude");
const QString kPlace = QStringLiteral("source/place");
const QString kContact = QStringLiteral("source/contact");
const QString kEvery = QStringLiteral("source/every");
const QString kApiUrl = QStringLiteral("source/api-url");
const QString kGeocodingUrl = QStringLiteral("source/geocoding-url");
const QString kCaFile = QStringLiteral("source/ca-file");
const QString kCommand = QStringLiteral("source/command");
const QString kMqttHost = QStringLiteral("mqtt/host");
const QString kMqttPort = QStringLiteral("mqtt/port");
const QString kMqttTopic = QStringLiteral("mqtt/topic");
const QString kMqttField = QStringLiteral("mqtt/field");
const QString kMqttUser = QStringLiteral("mqtt/user");
const QString kMqttPassword = QStringLiteral("mqtt/password");

// Fixed notation with four decimals, the same precision that SaveStationConfig writes: 55.03 and
// 82.92 give "55.0300,82.9200".
QString Coordinates(const StationConfig& c) {
    return QStringLiteral("%1,%2").arg(c.latitude, 0, 'f', 4).arg(c.longitude, 0, 'f', 4);
}

} // namespace

// A value without a row in the table falls through to "none", so the result is a word that
// SourceKindFromName can read back.
QString SourceKindName(SourceKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QStringLiteral("none");
}

// Blanks around the word and its case don't matter: " MQTT " finds Mqtt. An empty name matches no
// row and gives nothing, which is different from finding the kind None.
std::optional<SourceKind> SourceKindFromName(const QString& name) {
    for (const KindName& k : kKindNames)
        if (name.trimmed().compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return std::nullopt;
}

QString DefaultOpenMeteoUrl() {
    return QStringLiteral("https://api.open-meteo.com");
}

QString DefaultMetNorwayUrl() {
    return QStringLiteral("https://api.met.no");
}

QString DefaultGeocodingUrl() {
    return QStringLiteral("https://geocoding-api.open-meteo.com");
}

QString DefaultStationConfigPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over like an unset one; otherwise the file's place
    // would depend on the directory the program was started in.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quillon/station.ini");
}

// A missing file is no failure: the config stays as the caller filled it. `config` and `error`
// must both point to something, and `error` is written on failure alone, so its content means
// nothing after true.
bool LoadStationConfig(const QString& path, StationConfig* config, QString* error) {
    if (!QFileInfo::exists(path))
        return true;
    // Tested ahead of QSettings, so that a file without read permission gets its own message and
    // not the one about INI syntax.
    if (!QFileInfo(path).isReadable()) {
        *error = QStringLiteral("%1: cannot be read").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("%1: not an INI file").arg(path);
        return false;
    }
    QStringList problems;
    // An absent key leaves the target alone, and so does a bad value, which also adds to
    // `problems`. Both bounds are allowed. The finiteness test is needed because "nan" converts
    // successfully and then passes both comparisons, as they are false for it.
    auto number = [&](const QString& key, double* out, double low, double high) {
        if (!ini.contains(key))
            return;
        bool ok = false;
        const double v = ini.value(key).toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < low || v > high)
            problems << QStringLiteral("%1 is not a number in %2..%3").arg(key).arg(low).arg(high);
        else
            *out = v;
    };
    // Starts from the current value, so that an absent key casts the same number back. The range
    // is checked before the fraction is cut off: with a lower bound of 5, "15.7" becomes 15 but
    // "4.9" is refused.
    auto integer = [&](const QString& key, int* out, int low, int high) {
        double v = *out;
        number(key, &v, low, high);
        *out = static_cast<int>(v);
    };
    // A key that is present but empty does overwrite the old text with an empty one; only absence
    // keeps it.
    auto text = [&](const QString& key, QString* out) {
        if (ini.contains(key))
            *out = ini.value(key).toString().trimmed();
    };

    if (ini.contains(kBind)) {
        const QString bind = ini.value(kBind).toString().trimmed();
        const qsizetype colon = bind.lastIndexOf(u':');
        config->bindHost = colon >= 0 ? bind.left(colon) : bind;
        if (colon >= 0) {
            bool ok = false;
            const int port = bind.mid(colon + 1).toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                problems << QStringLiteral("%1 has no port 0..65535").arg(kBind);
            else
                config->bindPort = port;
        }
    }
    if (ini.contains(kKind)) {
        // An unknown word leaves the earlier source in place and counts as a problem.
        const auto kind = SourceKindFromName(ini.value(kKind).toString());
        if (!kind)
            problems << QStringLiteral("%1 \"%2\" is none of none, fixed, file, simulate, "
                                       "open-meteo, met-norway, mqtt, command")
                            .arg(kKind, ini.value(kKind).toString());
        else
            config->source = *kind;
    }
    number(kTemp, &config->fixedCelsius, -90, 60);
    text(kFile, &config->sensorFile);
    if (ini.contains(kScale)) {
        // `number` writes to a plain double, while sensorScale is optional and must stay unset
        // when the key is absent; hence the local value and the test around it.
        double scale = 1;
        number(kScale, &scale, -1e9, 1e9);
        config->sensorScale = scale;
    }
    number(kLatitude, &config->latitude, -90, 90);
    number(kLongitude, &config->longitude, -180, 180);
    text(kPlace, &config->place);
    text(kContact, &config->contact);
    integer(kEvery, &config->everyMinutes, MinEveryMinutes, MaxEveryMinutes);
    text(kApiUrl, &config->apiUrl);
    text(kGeocodingUrl, &config->geocodingUrl);
    text(kCaFile, &config->caFile);
    text(kCommand, &config->command);
    text(kMqttHost, &config->mqttHost);
    integer(kMqttPort, &config->mqttPort, 1, 65535);
    text(kMqttTopic, &config->mqttTopic);
    text(kMqttField, &config->mqttField);
    text(kMqttUser, &config->mqttUser);
    if (ini.contains(kMqttPassword))
        config->mqttPassword = ini.value(kMqttPassword).toString(); // spaces may belong to it
    // Reported together at the end, so that someone who edits the file sees all its bad values in
    // one run.
    if (!problems.isEmpty()) {
        *error = path + QStringLiteral(": ") + problems.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

// Updates the file rather than replacing it: entries that are neither set nor removed here, such
// as mqtt/user and mqtt/password, survive. The folder is made first, and one that already exists
// is no error.
bool SaveStationConfig(const QString& path, const StationConfig& config, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot make the folder of %1").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(kBind, QStringLiteral("%1:%2").arg(config.bindHost).arg(config.bindPort));
    // The source's own keys only: what another kind left would read as if it still applied.
    for (const QString& key : {kTemp, kFile, kScale, kLatitude, kLongitude, kPlace, kContact,
                               kEvery, kApiUrl, kGeocodingUrl, kCaFile, kCommand})
        ini.remove(key);
    ini.setValue(kKind, SourceKindName(config.source));
    // Leaves an empty text out of the file. For the keys removed above this means that the entry
    // is gone, and the next load keeps the config's default.
    auto setText = [&](const QString& key, const QString& value) {
        if (!value.isEmpty())
            ini.setValue(key, value);
    };
    switch (config.source) {
    case SourceKind::Fixed: ini.setValue(kTemp, QString::number(config.fixedCelsius)); break;
    case SourceKind::File:
        ini.setValue(kFile, config.sensorFile);
        // Tests whether a scale is set, not its value, so a scale of 0 would be written too.
        if (config.sensorScale)
            ini.setValue(kScale, QString::number(*config.sensorScale));
        break;
    case SourceKind::OpenMeteo:
    case SourceKind::MetNorway:
        // Fixed notation, because QString::number's default of six significant digits would
        // shorten 139.69171 to 139.692; this way it is stored as 139.6917.
        ini.setValue(kLatitude, QString::number(config.latitude, 'f', 4));
        ini.setValue(kLongitude, QString::number(config.longitude, 'f', 4));
        setText(kPlace, config.place);
        setText(kContact, config.contact);
        ini.setValue(kEvery, config.everyMinutes);
        setText(kApiUrl, config.apiUrl);
        setText(kGeocodingUrl, config.geocodingUrl);
        setText(kCaFile, config.caFile);
        break;
    case SourceKind::Mqtt:
        // The user name and password are the user's to write into the file; they stay as they are.
        ini.setValue(kMqttHost, config.mqttHost);
        ini.setValue(kMqttPort, config.mqttPort);
        ini.setValue(kMqttTopic, config.mqttTopic);
        ini.setValue(kMqttField, config.mqttField);
        setText(kCaFile, config.caFile);
        break;
    case SourceKind::Command:
        ini.setValue(kCommand, config.command);
        ini.setValue(kEvery, config.everyMinutes);
        break;
    case SourceKind::None:
    case SourceKind::Simulated: break;
    }
    // setValue may only change the settings in memory. Writing them out here makes a failure show
    // in status() while it can still be returned; left to the destructor it would go unnoticed.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QString DescribeSource(const StationConfig& c) {
    // Carries its own leading space, so that "%1%2" below reads well both with a place and without
    // one.
    const QString place = c.place.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.place);
    switch (c.source) {
    case SourceKind::None: return QStringLiteral("no source");
    case SourceKind::Fixed: return QStringLiteral("fixed %1 °C").arg(c.fixedCelsius);
    case SourceKind::File: return QStringLiteral("sensor file %1").arg(c.sensorFile);
    case SourceKind::Simulated: return QStringLiteral("simulated daily curve");
    case SourceKind::OpenMeteo:
        return QStringLiteral("Open-Meteo %1%2 every %3 min")
            .arg(Coordinates(c), place)
            .arg(c.everyMinutes);
    case SourceKind::MetNorway:
        return QStringLiteral("MET Norway %1%2 every %3 min")
            .arg(Coordinates(c), place)
            .arg(c.everyMinutes);
    case SourceKind::Mqtt:
        return QStringLiteral("MQTT %1:%2 topic %3 field %4")
            .arg(c.mqttHost)
            .arg(c.mqttPort)
            .arg(c.mqttTopic, c.mqttField);
    case SourceKind::Command:
        return QStringLiteral("command \"%1\" every %2 min").arg(c.command).arg(c.everyMinutes);
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets the
    // compiler warn when a new kind is not handled.
    return {};
}

// The labels are for reading and differ from the file's keys ("temp-file" here, source/file
// there), so this text can't be loaded again. It ends with a newline.
QString FormatStationConfig(const StationConfig& c) {
    QStringList lines;
    auto add = [&](const QString& key, const QString& value) {
        lines << QStringLiteral("%1 = %2").arg(key, value);
    };
    add(QStringLiteral("bind"), QStringLiteral("%1:%2").arg(c.bindHost).arg(c.bindPort));
    add(QStringLiteral("source"), SourceKindName(c.source));
    add(QStringLiteral("describe"), DescribeSource(c));
    switch (c.source) {
    case SourceKind::Fixed: add(QStringLiteral("temp"), QString::number(c.fixedCelsius)); break;
    case SourceKind::File:
        add(QStringLiteral("temp-file"), c.sensorFile);
        add(QStringLiteral("scale"),
            c.sensorScale ? QString::number(*c.sensorScale) : QStringLiteral("(by the file)"));
        break;
    case SourceKind::OpenMeteo:
    case SourceKind::MetNorway:
        add(QStringLiteral("coordinates"), Coordinates(c));
        if (!c.place.isEmpty())
            add(QStringLiteral("place"), c.place);
        if (c.source == SourceKind::MetNorway)
            add(QStringLiteral("contact"),
                c.contact.isEmpty() ? QStringLiteral("(none)") : c.contact);
        add(QStringLiteral("every"), QStringLiteral("%1 min").arg(c.everyMinutes));
        // An empty apiUrl is replaced by the service's public address, so the line names a real
        // address in either case.
        add(QStringLiteral("api-url"), !c.apiUrl.isEmpty()                 ? c.apiUrl
                                       : c.source == SourceKind::OpenMeteo ? DefaultOpenMeteoUrl()
                                                                           : DefaultMetNorwayUrl());
        if (!c.caFile.isEmpty())
            add(QStringLiteral("ca-file"), c.caFile);
        break;
    case SourceKind::Mqtt:
        add(QStringLiteral("mqtt"), QStringLiteral("%1:%2").arg(c.mqttHost).arg(c.mqttPort));
        add(QStringLiteral("topic"), c.mqttTopic);
        add(QStringLiteral("field"), c.mqttField);
        add(QStringLiteral("user"), c.mqttUser.isEmpty() ? QStringLiteral("(none)") : c.mqttUser);
        // Shows whether a password is set, never the password, because this text is meant for
        // display.
        add(QStringLiteral("password"),
            c.mqttPassword.isEmpty() ? QStringLiteral("(none)") : QStringLiteral("(set)"));
        break;
    case SourceKind::Command:
        add(QStringLiteral("command"), c.command);
        add(QStringLiteral("every"), QStringLiteral("%1 min").arg(c.everyMinutes));
        break;
    case SourceKind::None:
    case SourceKind::Simulated: break;
    }
    return lines.join(u'\n') + u'\n';
}
