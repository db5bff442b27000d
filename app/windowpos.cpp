/*
 * Formats, saves and restores a window's position; x(), y(), pos() and move() all count the frame,
 * so the values match.
 */
#include "app/windowpos.h"

#include <QWidget>

QString WindowPosText(const QWidget& window) {
    return QStringLiteral("%1|%2").arg(window.x()).arg(window.y());
}

void SaveWindowPos(WindowPosKey key, const QWidget& window) {
    WriteWindowPosSetting(key, window.pos());
}

void RestoreWindowPos(WindowPosKey key, QWidget& window) {
    if (const auto pos = ReadWindowPosSetting(key))
        window.move(*pos);
}
