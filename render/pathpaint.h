#pragma once

#include <QBrush>
#include <QPen>

class QPainter;
class QPainterPath;

// Antialiased path painting that stays on the calling thread.
//
// Qt 6.4's raster engine hands any blend of more than about a hundred spans to the global
// thread pool and waits for it, even when that pool has a single thread: a label glyph costs a
// handful of thread hand-offs each time it is drawn. A solid fill in Source composition is
// blended inline, so each stroke and fill is drawn that way into a scratch picture of its own
// (for a texture: an opaque coverage picture, multiplied by the tiles here) and the scratch
// picture is then blended onto the target with a plain image blend, which never goes to the
// pool. The arithmetic is the one the engine uses for a source-over fill, so the pixels are
// the same as those of QPainter::strokePath and QPainter::fillPath.

/// Strokes `path` with `pen` (when it is not Qt::NoPen), then fills it with `brush` (when it is
/// not Qt::NoBrush), antialiased and source-over, onto the image `painter` draws on. Painters
/// moved by anything but whole pixels, other composition modes, an opacity below 1, pens of a
/// pixel or less and brushes other than solid colours and plain tiled textures are drawn by
/// the painter itself.
void PaintPathOnThisThread(QPainter& painter, const QPainterPath& path, const QPen& pen,
                           const QBrush& brush);
