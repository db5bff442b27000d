/*
 * Formats a widget's position as text, carries it through the settings, and reports where the
 * window stands.
 */
#include "app/windowpos.h"

#include "platform/x11window.h"

#include <QGuiApplication>
#include <QWidget>

QString WindowPosText(const QWidget& window) {
    return QStringLiteral("%1|%2").arg(window.x()).arg(window.y());
}

void SaveWindowPos(WindowPosKey key, const QWidget& window) {
    // pos() and move() both include any window frame, so restoring adds no frame offset.
    WriteWindowPosSetting(key, window.pos());
}

void RestoreWindowPos(WindowPosKey key, QWidget& window) {
    if (const auto pos = ReadWindowPosSetting(key))
        window.move(*pos);
}

std::optional<QPoint> KnownWindowPos(const QWidget& window) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::nullopt;
    // A hidden window, or one the lookup finds nothing for, falls through to Qt's own position.
    if (window.isVisible())
        if (const std::optional<QPoint> onScreen = X11Window::screenPosition(window.windowHandle()))
            return onScreen;
    return window.pos();
}
