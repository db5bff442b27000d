#include "options/correction.h"

#include <algorithm>
#include <cmath>

double CorrectionForSpin(int spinValue) {
    return (-spinValue - 101) / 10.0;
}

int SpinForCorrection(double correction) {
    if (!std::isfinite(correction))
        return correction > 0 ? kCorrectionSpinMinimum : kCorrectionSpinMaximum;
    // Clamped before the conversion, so that no stored number overflows the integer.
    const double spin = std::clamp(-(correction * 10) - 101, double(kCorrectionSpinMinimum),
                                   double(kCorrectionSpinMaximum));
    return static_cast<int>(std::lround(spin));
}

bool CorrectionFitsSpinner(double correction) {
    return correction >= -10.0 && correction <= 10.0;
}

QString CorrectionCaption(double correction) {
    // QString::number never uses the desktop's decimal comma.
    QString text = QString::number(correction, 'f', 1);
    // A value that rounds to zero reads "0.0", not "-0.0".
    if (text == QStringLiteral("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

double CorrectionFromCaption(const QString& caption) {
    bool ok = false;
    const double c = caption.toDouble(&ok);
    return ok ? c : 0.0;
}
