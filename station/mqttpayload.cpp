/*
 * Reads a temperature out of a sensor's message, which is either a bare number or a JSON object
 * holding one. The bare form is tried first, and only what is not a number goes to the JSON
 * parser, where a dotted path leads to the value. Both ways end in the same finiteness and range
 * check. Each failure returns nothing and, when the caller passed a string for it, a one-line
 * reason.
 */
#include "station/mqttpayload.h"

#include "station/readingsource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

std::optional<double> Fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return std::nullopt;
}

/// The start of a payload for a log line: printable ASCII only, so that a binary payload cannot
/// break the line.
QString Excerpt(const QByteArray& payload) {
    constexpr qsizetype kShown = 40;
    QString shown;
    for (const char c : payload.left(kShown))
        shown += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    if (payload.size() > kShown)
        shown += QStringLiteral("...");
    return u'"' + shown + u'"';
}

QString KindOf(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Array: return QStringLiteral("an array");
    default: return QStringLiteral("not a number");
    }
}

// Finiteness is tested first so that an infinity or NaN gets a reason of its own instead of being
// reported as out of range.
std::optional<double> Checked(double celsius, QString* why) {
    if (!std::isfinite(celsius))
        return Fail(why, QStringLiteral("the value is not a finite number"));
    if (!IsPlausibleOutdoorTemperature(celsius))
        return Fail(why, QStringLiteral("%1 °C is outside -90..+60 °C").arg(celsius));
    return celsius;
}

/// The plain-number form: digits with optional surrounding white space, nothing else.
std::optional<double> PlainNumber(const QByteArray& payload) {
    const QByteArray trimmed = payload.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (ok)
        return value;
    // toDouble refuses what overflows a double; such digits are still a number, only too large.
    if (!trimmed.isEmpty() &&
        trimmed.toStdString().find_first_not_of("+-.0123456789eE") == std::string::npos) {
        // For "1e999" strtod gives infinity, which is passed on so that Checked can name the
        // problem. A finite result here means the characters merely looked numeric, as in "1-2",
        // and the payload goes on to the JSON parser.
        const double huge = std::strtod(trimmed.constData(), nullptr);
        if (std::isinf(huge))
            return huge;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ParseMqttPayload(const QByteArray& payload, const QString& field,
                                       QString* why) {
    if (payload.size() > kMaxMqttPayload)
        return Fail(why, QStringLiteral("a payload of %1 bytes is larger than the %2 bytes a "
                                        "sensor's message can be")
                             .arg(payload.size())
                             .arg(kMaxMqttPayload));
    if (payload.trimmed().isEmpty())
        return Fail(why, QStringLiteral("the payload is empty"));
    if (const auto plain = PlainNumber(payload))
        return Checked(*plain, why);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError) {
        // Only a payload that opens like an object gets the parser's offset and message; for other
        // text, a byte position in JSON would mislead.
        if (!payload.trimmed().startsWith('{'))
            return Fail(why, QStringLiteral("the payload %1 is neither a number nor a JSON object")
                                 .arg(Excerpt(payload)));
        return Fail(why, QStringLiteral("malformed JSON at byte %1 (%2): %3")
                             .arg(error.offset)
                             .arg(error.errorString(), Excerpt(payload)));
    }
    if (!document.isObject())
        return Fail(
            why, QStringLiteral("the payload %1 is JSON but not an object").arg(Excerpt(payload)));

    const QString path = field.isEmpty() ? QStringLiteral("temperature") : field;
    QJsonValue value = document.object();
    // Walks one level per step: "sensors.0.temp" on {"sensors":[{"temp":21.5}]} goes through the
    // array and its first element to 21.5. A numeric step is an index only in an array; in an
    // object it is looked up as a key. A key that itself contains a dot cannot be reached.
    for (const QString& step : path.split(u'.')) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        if (value.isObject() && value.toObject().contains(step))
            value = value.toObject().value(step);
        else if (value.isArray() && isIndex && index >= 0 && index < value.toArray().size())
            value = value.toArray().at(index);
        else
            return Fail(why, QStringLiteral("the JSON payload has no field \"%1\": %2")
                                 .arg(path, Excerpt(payload)));
    }
    // A number written as a JSON string, such as "21.5" in quotes, is refused here and not
    // converted.
    if (!value.isDouble())
        return Fail(
            why, QStringLiteral("the field \"%1\" is %2, not a number").arg(path, KindOf(value)));
    return Checked(value.toDouble(), why);
}
