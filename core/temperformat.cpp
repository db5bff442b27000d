#include "core/temperformat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

const char16_t* const kUnits[5] = {u"", u"°", u" °", u"°C", u" °C"};

} // namespace

qint64 RoundHalfAwayScaled(double value, int decimals) {
    // Working on the magnitude sends halves away from zero: -2.5 with 0 decimals gives
    // floor(3.000000001) = 3, returned as -3.
    const double scaled = std::fabs(value) * (decimals > 0 ? 10.0 : 1.0);
    const qint64 magnitude = static_cast<qint64>(std::floor(scaled + 0.5 + 1e-9));
    return value < 0 ? -magnitude : magnitude;
}

QString GetTemperFormat(double t, int nFormat) {
    nFormat = std::clamp(nFormat, 0, kTemperFormatCount - 1);
    const bool whole = nFormat >= 5;
    // Taken before rounding, -0.04 gives "-0.0" in format 0; NaN compares false and gives "+?".
    const QString sign = t < 0 ? QStringLiteral("-") : QStringLiteral("+");
    QString number;
    if (!std::isfinite(t)) {
        number = QStringLiteral("?");
    } else if (whole) {
        number = QString::number(std::llabs(RoundHalfAwayScaled(t, 0)));
    } else {
        const qint64 tenths = std::llabs(RoundHalfAwayScaled(t, 1));
        // Built from digits, so no locale can put a comma in; DotDecimal guards the rule anyway.
        number = DotDecimal(QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10));
    }
    // Formats 5..9 reuse the suffixes of 0..4: format 8 takes entry 3, so -3.25 reads "-3°C".
    return sign + number + QString::fromUtf16(kUnits[nFormat % 5]);
}

QString NoReadingText(int nFormat) {
    nFormat = std::clamp(nFormat, 0, kTemperFormatCount - 1);
    return QStringLiteral("--") + QString::fromUtf16(kUnits[nFormat % 5]);
}

QString NoReadingTrayTip() {
    return QCoreApplication::translate("TrayTipText", "нет данных");
}

QString DotDecimal(const QString& text) {
    QString s = text;
    const qsizetype i = s.indexOf(u',');
    if (i >= 0)
        s[i] = u'.';
    return s;
}

QString TrayTipText(const QString& temperText, int temperFormat, const QDateTime& readingTime) {
    QString tip = temperText;
    if (temperFormat == 0 || temperFormat == 5)
        tip += QStringLiteral(" °C");
    tip += QStringLiteral("\r\n");
    tip += readingTime.toString(QCoreApplication::translate(
        "TrayTipText", "d.MM.yyyy 'в' hh:mm", "the time of the reading, in QDateTime's format"));
    return tip;
}

QString TrayDigitsText(double t, bool bold) {
    QString digits = std::isfinite(t) ? QString::number(std::llabs(RoundHalfAwayScaled(t, 0)))
                                      : QStringLiteral("?");
    // Decided before the padding below, so a bold 7 still counts as one digit and keeps its "°".
    const QString unit = digits.size() > 1 && bold ? QString() : QStringLiteral("°");
    if (digits.size() < 2)
        digits.prepend(u' ');
    return digits + unit;
}
