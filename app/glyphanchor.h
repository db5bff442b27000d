#pragma once

#include <QPoint>
#include <QRect>

// Where the label window goes when the editor changes its size: the user put the glyphs where
// they are, and the point the alignment holds them by (the right edge of right-aligned text, the
// middle of centred text, the left edge of left-aligned text; the same for the lines' top,
// middle or bottom) stays on that spot of the desktop, while the window grows or shrinks around
// it.

/// How far the window's corner moves so that glyphs drawn at `after` (in the resized window)
/// keep the anchor they had at `before` (in the window as it was): `alignment` 0 left, 1 centre,
/// 2 right; `lineAlignment` 0 top, 1 centre, 2 bottom. Nothing when either is empty.
QPoint GlyphAnchorShift(const QRect& before, const QRect& after, int alignment, int lineAlignment);
