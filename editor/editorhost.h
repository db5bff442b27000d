#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

struct LabelStyle;

// What the appearance editor needs of the program around it. The editor sits below the main
// window in the layers, so the main window hands it this interface instead of itself: the one
// appearance record, the redraw, the client-state code and the loading progress window.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    /// The one appearance record the editor changes in place.
    virtual LabelStyle& labelStyle() = 0;
    /// The texture folders in lookup order, each ending with "/".
    virtual QStringList textureFolders() const = 0;
    /// Draws the label anew from the record (`RedrawLabel(false)`).
    virtual void redrawLabel() = 0;
    /// Recomputes the client-state code, part of which follows the appearance.
    virtual void changeZapros() = 0;
    /// Presents the current reading or time again with a fresh label text (`clockDrawn` =
    /// false, then `SetProgMode`).
    virtual void presentAgain() = 0;
    /// The program-wide `editorOpen` flag, which disables the template paste.
    virtual void setEditorOpen(bool open) = 0;
    /// Where the label's glyphs are on the desktop, which the editor opens clear of so that its
    /// changes can be seen; empty where that is not known.
    virtual QRect labelGlyphs() const { return {}; }

    /// The progress window, shown centred over `over` (screen pixels) with `message`.
    virtual void showProgress(const QRect& over, const QString& message) = 0;
    /// Moves its bar to `percent`.
    virtual void setProgress(float percent) = 0;
    /// Closes it.
    virtual void stopProgress() = 0;
};
