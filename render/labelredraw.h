#pragma once

#include "render/labelrenderer.h"
#include "render/labelsnapshot.h"

// The single entry to all drawing of the label: one call per change of reading, clock,
// appearance or indicator state.

/// What a redraw leaves for the window.
struct RedrawOutcome {
    bool started = false;       ///< false: the 2D library could not start (the user was told)
    LabelWindowMetrics metrics; ///< the window's new size
    QImage image;               ///< premultiplied W x H picture to show; null for a snapshot
    QRect changed;           ///< where the picture may differ from the one the renderer drew before
    SnapshotResult snapshot; ///< what became of a snapshot
    bool clockDrawn = false; ///< the redraw ran in clock mode
};

/// Sizes the window from the label font (correcting `style.fontName` when the system
/// substitutes another face) and draws the label. With `snapshot` the picture goes to a PNG file
/// through `target` and nothing is returned to show.
RedrawOutcome RedrawLabel(bool snapshot, LabelStyle& style, const RenderContext& context,
                          LabelRenderer& renderer, const SnapshotTarget& target = {},
                          const QString& measuringTemplate = kMeasuringTemplate);

/// The constant alpha the label window is shown with.
inline int LabelWindowAlpha(const LabelStyle& style) {
    return 255 - style.overallTransparency;
}
