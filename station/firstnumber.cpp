#include "station/firstnumber.h"

#include <QRegularExpression>

#include <cstdlib>

std::optional<double> FirstNumberOf(const QByteArray& text) {
    // Latin-1 keeps every byte one character, so that no output of a command is refused for
    // being invalid UTF-8 before its digits are seen.
    static const QRegularExpression number(
        QStringLiteral(R"([-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(QString::fromLatin1(text));
    if (!match.hasMatch())
        return std::nullopt;
    // strtod rather than QString::toDouble: a number too large for a double becomes an
    // infinity, which the plausibility check then names, instead of an unexplained failure.
    const QByteArray digits = match.captured().toLatin1();
    return std::strtod(digits.constData(), nullptr);
}
