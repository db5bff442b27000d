#include "editor/editorvalues.h"

#include <algorithm>
#include <cmath>

std::int16_t GetVal(int iMin, int iTek, int iMax) {
    return static_cast<std::int16_t>(iTek != iMin ? iMin : iMax);
}

int TransparencyPercent(int value) {
    return value * 100 / 255;
}

QString ElementGenitive(int kind) {
    switch (kind) {
    case 1: return QStringLiteral("Текста");
    case 2: return QStringLiteral("Тени");
    case 4: return QStringLiteral("Каймы");
    default: return {};
    }
}

int ClampToRange(double value, int low, int high) {
    if (!std::isfinite(value))
        return value > 0 ? high : low;
    return static_cast<int>(std::clamp(std::nearbyint(value), double(low), double(high)));
}
