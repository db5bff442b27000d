/*
 * Stateless helpers that turn bar values, key presses and element numbers into the presets, texts
 * and limited positions the editor's controls use.
 */
#include "editor/editorvalues.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

// The presets need not be in order: with -2 and -5, a bar at -3 goes to -2, and the next call
// gives -5.
std::int16_t GetVal(int iMin, int iTek, int iMax) {
    return static_cast<std::int16_t>(iTek != iMin ? iMin : iMax);
}

int TransparencyPercent(int value) {
    // Integer division drops the fraction: 77 gives 7700 / 255, shown as 30.
    return value * 100 / 255;
}

bool IsPresetKey(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return true;
    // The keypad's digits, operators and decimal point.
    if (!event.modifiers().testFlag(Qt::KeypadModifier))
        return false;
    switch (key) {
    case Qt::Key_Asterisk:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Period:
    case Qt::Key_Comma:
    case Qt::Key_Slash: return true;
    default: return false;
    }
}

QString ElementGenitive(int kind) {
    switch (kind) {
    case 1: return QCoreApplication::translate("ElementGenitive", "Текста");
    case 2: return QCoreApplication::translate("ElementGenitive", "Тени");
    case 4: return QCoreApplication::translate("ElementGenitive", "Каймы");
    default: return {};
    }
}

int ClampToRange(double value, int low, int high) {
    // Infinities go to their own end; NaN fails the comparison and takes `low`.
    if (!std::isfinite(value))
        return value > 0 ? high : low;
    // Limited before the cast, because converting a double outside int's range is undefined.
    return static_cast<int>(std::clamp(std::nearbyint(value), double(low), double(high)));
}
