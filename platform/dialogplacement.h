#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the program's dialogs open on the desktop. The editor and the options dialog change the
// label live, so they open where the label's glyphs can still be seen.

/// Where a window of `size` goes beside `anchor` within `available`: to its right, else its left,
/// else below, else above, top edges (or left edges) aligned; failing all, inside `available`.
QPoint PlaceBeside(const QRect& anchor, const QSize& size, const QRect& available);

/// Where a dialog of `size` that should leave `keepClear` (the label's glyphs) in sight opens,
/// asked to open at `wanted` (its stored place, or its default one): there, when the dialog
/// covers nothing of `keepClear` once it is kept within `available`; else beside `keepClear` on
/// the side with room (PlaceBeside). An empty `keepClear` keeps `wanted`.
QPoint PlaceClearOf(const QPoint& wanted, const QSize& size, const QRect& keepClear,
                    const QRect& available);
