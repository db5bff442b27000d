#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Keeps top-level windows (the label, the editor, the options dialog) where the user can see
// them: after start-up from a stored position, and when screens come, go or change size or scale.

/// Moves `window` so that `visiblePart` lies whole on some screen's available area (onto the
/// nearest one). `visiblePart` is in the window's own coordinates; an empty one stands for the
/// whole window with its frame. Nothing is written to the settings. Returns whether it moved.
bool KeepOnScreen(QWidget& window, const QRect& visiblePart = {});

/// Keeps the shown `window` on screen once more when it is first exposed: a window manager puts
/// its frame (a title bar, say) around a window only after it was shown, and the frame must be
/// on screen too.
void KeepOnScreenOnceFramed(QWidget& window);

/// Calls `changed` whenever a screen is added or removed, or one changes its geometry, available
/// area or scale, for as long as `context` lives.
void WatchScreens(QObject* context, std::function<void()> changed);
