#pragma once

#include "core/generalsettings.h"

#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

// Window positions in the settings file: left and top in pixels joined by "|". (The forms runtime
// kept positions in twips and divided by twips per pixel; pixels are what remains of that.)

/// The window's left and top in pixels, as "left|top".
QString WindowPosText(const QWidget& window);

/// Writes the window's position to its key of section "General".
void SaveWindowPos(WindowPosKey key, const QWidget& window);

/// Moves the window to the position stored in its key; the size is not changed. A missing key
/// leaves the window where it is, and so does a value whose first two fields are not whole
/// numbers. A position outside the visible desktop is restored unchanged.
void RestoreWindowPos(WindowPosKey key, QWidget& window);

/// Where the window is, where the program can know it: on X where the X server has its corner
/// (Qt's own idea may still be the corner of a frame the window manager reparented it into),
/// and where no window system stands between, its own position. Empty on native Wayland, where
/// the compositor places windows and tells them nothing: a position stored from there would
/// be made up.
std::optional<QPoint> KnownWindowPos(const QWidget& window);
