/*
 * Turns the bodies of weather and geocoding answers into values or a one-line reason, and builds
 * the request addresses that lead to those answers. A forecast body passes through the same steps
 * for both services: parse to an object, walk to the temperature and time by dotted path, then
 * check that the temperature is plausible. The first step that fails supplies the error text and
 * ends the reading. There is no shared state, so the functions can be called in any order.
 */
#include "station/weatheranswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>

namespace {

// The words fit after "is" in an error line, as in "current.time" is a string, not a number.
QString KindOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return QStringLiteral("missing");
}

// The answer as a JSON object, or why it is none.
bool Document(const QByteArray& body, QJsonObject* root, QString* error) {
    // A body of nothing but white space gets its own message, since a parse error at some byte
    // would say less.
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("empty answer");
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("malformed JSON at byte %1 of %2: %3")
                     .arg(parse.offset)
                     .arg(body.size())
                     .arg(parse.errorString());
        return false;
    }
    // Valid JSON may also have a list at the top, in which no named path can be looked up.
    if (!doc.isObject()) {
        *error = QStringLiteral("the answer is not a JSON object");
        return false;
    }
    *root = doc.object();
    return true;
}

// The value at a dotted `path` below `root`; Undefined when a step is missing.
QJsonValue At(const QJsonObject& root, const QString& path, QString* missingStep) {
    QJsonValue v = root;
    QString walked;
    for (const QString& step : path.split(u'.')) {
        // The path so far, including this step, so the error names the first step that fails. For
        // "current.time", an answer without "current" reports "current", and one with an empty
        // "current" object reports "current.time".
        walked += (walked.isEmpty() ? QString() : QStringLiteral(".")) + step;
        if (step.startsWith(u'[')) {
            const int index = step.mid(1, step.size() - 2).toInt();
            if (!v.isArray() || v.toArray().size() <= index) {
                *missingStep = walked;
                return QJsonValue(QJsonValue::Undefined);
            }
            v = v.toArray().at(index);
            continue;
        }
        // A key that holds null is present: it comes back as Null, not Undefined, and NumberAt
        // then says "is null" instead of "no ... in the answer".
        if (!v.isObject() || !v.toObject().contains(step)) {
            *missingStep = walked;
            return QJsonValue(QJsonValue::Undefined);
        }
        v = v.toObject().value(step);
    }
    return v;
}

// A number at `path`, or the error line saying what stands there instead.
std::optional<double> NumberAt(const QJsonObject& root, const QString& path, QString* error) {
    QString missing;
    const QJsonValue v = At(root, path, &missing);
    if (v.isUndefined()) {
        *error = QStringLiteral("no \"%1\" in the answer").arg(missing);
        return std::nullopt;
    }
    if (!v.isDouble()) {
        *error = QStringLiteral("\"%1\" is %2, not a number").arg(path, KindOf(v));
        return std::nullopt;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        *error = QStringLiteral("\"%1\" is not a finite number").arg(path);
        return std::nullopt;
    }
    return d;
}

// The last step for both services. A value outside the range becomes an error that quotes it, so a
// wrong unit or a filler number does not pass as a reading.
AnswerReading Checked(double celsius, const QDateTime& observed, const QString& what) {
    if (!IsPlausibleOutdoorTemperature(celsius))
        return {std::nullopt,
                QStringLiteral("%1 %2 is not a plausible outdoor temperature (-90..+60 °C)")
                    .arg(what)
                    .arg(celsius)};
    return {StationReading{celsius, observed}, {}};
}

// Fixed notation with four decimals, which also keeps exponents out of the address: 55.03046 gives
// "55.0305" and 0.00001 gives "0.0000".
QString Coordinate(double value) {
    return QString::number(value, 'f', 4);
}

// Keeps a path that the base already has, and drops its trailing slashes because `path` starts
// with one: a base path of "/api/" with "/v1/search" gives "/api/v1/search".
QUrl WithPath(const QString& base, const QString& path) {
    QUrl url(base);
    QString prefix = url.path();
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

} // namespace

// The unit and range checks come after both numbers are known to be there, so an answer with
// several faults reports a missing or mistyped number first.
AnswerReading ReadOpenMeteoAnswer(const QByteArray& body) {
    QJsonObject root;
    QString error;
    if (!Document(body, &root, &error))
        return {std::nullopt, error};
    const auto t = NumberAt(root, QStringLiteral("current.temperature_2m"), &error);
    if (!t)
        return {std::nullopt, error};
    const auto time = NumberAt(root, QStringLiteral("current.time"), &error);
    // Without timeformat=unixtime the service sends the time as text, which NumberAt rejects as "a
    // string"; the added words point to that cause.
    if (!time)
        return {std::nullopt, error + QStringLiteral(" (asked with timeformat=unixtime)")};
    const QString unit = root.value(QStringLiteral("current_units"))
                             .toObject()
                             .value(QStringLiteral("temperature_2m"))
                             .toString();
    // An answer that names no unit is taken as Celsius; one that names another unit is refused,
    // not converted.
    if (!unit.isEmpty() && unit != QStringLiteral("°C"))
        return {std::nullopt, QStringLiteral("temperature in \"%1\", not °C").arg(unit)};
    const QDateTime observed = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*time), Qt::UTC);
    return Checked(*t, observed, QStringLiteral("current.temperature_2m"));
}

// Malformed JSON or a missing step gives an empty object along the chain, so those cases end in 0
// without a check of their own. A value that is not a whole number gives 0 as well.
int OpenMeteoInterval(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.object()
        .value(QStringLiteral("current"))
        .toObject()
        .value(QStringLiteral("interval"))
        .toInt();
}

AnswerReading ReadMetNorwayAnswer(const QByteArray& body) {
    QJsonObject root;
    QString error;
    if (!Document(body, &root, &error))
        return {std::nullopt, error};
    QString missing;
    const QJsonValue series = At(root, QStringLiteral("properties.timeseries"), &missing);
    // At fills `missing` when it returns Undefined, so the two cases need different messages: a
    // step that is absent, and a value of the wrong kind.
    if (!series.isArray())
        return {std::nullopt, series.isUndefined()
                                  ? QStringLiteral("no \"%1\" in the answer").arg(missing)
                                  : QStringLiteral("\"properties.timeseries\" is %1, not a list")
                                        .arg(KindOf(series))};
    if (series.toArray().isEmpty())
        return {std::nullopt, QStringLiteral("\"properties.timeseries\" is empty")};
    const QJsonValue first = series.toArray().first();
    if (!first.isObject())
        return {std::nullopt,
                QStringLiteral("the first timeseries entry is %1").arg(KindOf(first))};
    const QJsonObject entry = first.toObject();
    const auto t = NumberAt(entry, QStringLiteral("data.instant.details.air_temperature"), &error);
    // The path in the error starts inside the entry, so the prefix tells where in the whole answer
    // it belongs.
    if (!t)
        return {std::nullopt, QStringLiteral("timeseries[0]: ") + error};
    const QJsonValue time = entry.value(QStringLiteral("time"));
    if (!time.isString())
        return {std::nullopt,
                QStringLiteral("timeseries[0]: \"time\" is %1, not a time").arg(KindOf(time))};
    QDateTime observed = QDateTime::fromString(time.toString(), Qt::ISODate);
    // fromString reports failure by an invalid date, which would otherwise travel on as the
    // observation time. The quoted text is cut to 40 characters to keep the line short.
    if (!observed.isValid())
        return {std::nullopt,
                QStringLiteral("timeseries[0]: \"time\" \"%1\" is not an ISO 8601 time")
                    .arg(time.toString().left(40))};
    return Checked(*t, observed.toUTC(), QStringLiteral("air_temperature"));
}

// Leaves out what adds nothing: a region with the same name as the place, and empty parts. Name
// and region "Moscow" with country "Russia" give "Moscow, Russia".
QString PlaceCandidate::label() const {
    QStringList parts{name};
    if (!region.isEmpty() && region != name)
        parts << region;
    if (!country.isEmpty())
        parts << country;
    return parts.join(QStringLiteral(", "));
}

// One unusable entry rejects the whole list, so a caller gets either every place in the answer or
// none and an error.
QList<PlaceCandidate> ReadGeocodingAnswer(const QByteArray& body, QString* error) {
    QJsonObject root;
    if (!Document(body, &root, error))
        return {};
    // Clears what an earlier call may have left, because an empty list with an empty error means
    // that nothing matched.
    error->clear();
    const QJsonValue results = root.value(QStringLiteral("results"));
    if (results.isUndefined())
        return {}; // the service leaves "results" out when nothing matched
    if (!results.isArray()) {
        *error = QStringLiteral("\"results\" is %1, not a list").arg(KindOf(results));
        return {};
    }
    QList<PlaceCandidate> places;
    int index = 0;
    for (const QJsonValue& v : results.toArray()) {
        // An entry that is not an object becomes an empty one and fails on its missing latitude.
        const QJsonObject o = v.toObject();
        QString why;
        const auto lat = NumberAt(o, QStringLiteral("latitude"), &why);
        // Skipped when the latitude failed, so that `why` keeps the first complaint.
        const auto lon = lat ? NumberAt(o, QStringLiteral("longitude"), &why) : std::nullopt;
        // `why` stays empty when both numbers were read but one is out of range or the name is not
        // a string. A latitude of 91 in the first entry therefore gives "results[0]: no usable
        // name and coordinates".
        if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180 ||
            !o.value(QStringLiteral("name")).isString()) {
            *error =
                QStringLiteral("results[%1]: %2")
                    .arg(index)
                    .arg(why.isEmpty() ? QStringLiteral("no usable name and coordinates") : why);
            return {};
        }
        places << PlaceCandidate{o.value(QStringLiteral("name")).toString(),
                                 o.value(QStringLiteral("country")).toString(),
                                 o.value(QStringLiteral("admin1")).toString(), *lat, *lon};
        ++index;
    }
    return places;
}

// A body that is not JSON, or has no "reason" text, falls through to its first 200 bytes.
// simplified() turns line breaks into spaces and the loop replaces unprintable characters, so that
// this text stays on one log line.
QString ServiceErrorReason(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QString reason = doc.object().value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty())
        return reason.left(300);
    QString text = QString::fromUtf8(body.left(200)).simplified();
    for (QChar& c : text)
        if (!c.isPrint())
            c = u'?';
    return text;
}

QUrl OpenMeteoForecastUrl(const QString& base, double latitude, double longitude) {
    QUrl url = WithPath(base, QStringLiteral("/v1/forecast"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("latitude"), Coordinate(latitude));
    q.addQueryItem(QStringLiteral("longitude"), Coordinate(longitude));
    q.addQueryItem(QStringLiteral("current"), QStringLiteral("temperature_2m"));
    // ReadOpenMeteoAnswer needs the time as a number of seconds and rejects the textual form.
    q.addQueryItem(QStringLiteral("timeformat"), QStringLiteral("unixtime"));
    url.setQuery(q);
    return url;
}

QUrl MetNorwayForecastUrl(const QString& base, double latitude, double longitude) {
    QUrl url = WithPath(base, QStringLiteral("/weatherapi/locationforecast/2.0/compact"));
    QUrlQuery q;
    // The service asks for at most four decimals, so that its caches work.
    q.addQueryItem(QStringLiteral("lat"), Coordinate(latitude));
    q.addQueryItem(QStringLiteral("lon"), Coordinate(longitude));
    url.setQuery(q);
    return url;
}

// count=5 asks for at most five candidates. StrictMode takes the query as already encoded, so the
// percent signs made here are not encoded again.
QUrl GeocodingSearchUrl(const QString& base, const QString& name) {
    QUrl url = WithPath(base, QStringLiteral("/v1/search"));
    // Encoded here: a name may hold "&", "=", "+" or "#", which must reach the service as text.
    url.setQuery(QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                     QStringLiteral("&count=5&format=json"),
                 QUrl::StrictMode);
    return url;
}
