#pragma once

#include <QBrush>
#include <QPen>

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>

#include <vector>

class QPainter;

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

/// The outline of `path` stroked with `pen` (width, joins, caps, mitre limit) as the raster
/// engine makes it when it strokes: filled with the pen's brush it gives strokePath's pixels.
QPainterPath StrokeOutline(const QPainterPath& path, const QPen& pen);

/// Draws `path` moved by `at` onto `picture`, a premultiplied ARGB picture (transparent when
/// `empty`) whose top-left pixel is pixel `origin` of the surface: its stroke with `pen`, then
/// its fill with `brush`, texture tiles anchored at the surface origin. The pixels are those
/// PaintPathOnThisThread gives on a painter of the picture moved by -`origin`, with fewer
/// scratch pictures. `stroke`, when given, is StrokeOutline(path, pen), made once for the
/// pictures of one glyph that share a pen (the shadow is the border's outline moved). Safe on
/// any thread as long as no other thread uses the same path objects (the engine keeps a
/// converted form inside a path it fills) and no thread changes the pen or the brush.
void PaintPathIntoPicture(QImage& picture, QPoint origin, const QPainterPath& path, QPointF at,
                          const QPen& pen, const QBrush& brush,
                          const QPainterPath* stroke = nullptr, bool empty = true);

/// The fill of a picture that is also stroked, drawn on its own so that it can be drawn beside
/// the stroke: PaintPathIntoPicture with the pen alone, then BlendOntoPicture of this fill,
/// gives the pixels of PaintPathIntoPicture with both. `pictureSize` and `origin` are those of
/// the picture; the fill is drawn as PaintPathIntoPicture would, so only for a pen and brush
/// PaintsOnThisThread takes.
struct PictureFill {
    QImage image; ///< null when the fill touches none of the picture
    QPoint at;    ///< its top-left pixel in the picture
};
PictureFill FillOfPicture(QSize pictureSize, QPoint origin, const QPainterPath& path, QPointF at,
                          const QBrush& brush);
void BlendOntoPicture(QImage& picture, const PictureFill& fill);
/// FillOfPicture drawn into `buffer` (grown when too small; the caller keeps it between calls
/// and must not change it while the fill is in use) instead of pixels of its own.
PictureFill FillOfPictureInto(std::vector<quint32>& buffer, QSize pictureSize, QPoint origin,
                              const QPainterPath& path, QPointF at, const QBrush& brush);

/// Frees the scratch picture the calling thread keeps from one paint to the next (up to a quarter
/// of a megabyte, for a band of a whole label): for a caller that paints seldom, such as a
/// clock that draws a new digit once a minute, which would hold it for good otherwise.
void ReleaseScratchPicture();

/// While on, the fills of pictures on the calling thread are painted on a canvas the thread
/// keeps (one raster engine for all of them) and copied out, the same pixels: for threads that
/// paint side by side, which would otherwise queue at the allocator's lock for the buffers of an
/// engine made per picture. Off by default; ReleaseScratchPicture frees the canvas.
void PaintOnKeptCanvas(bool on);

/// Whether PaintPathIntoPicture draws this pen and brush by itself, without the raster engine's
/// own stroke and texture fill (which may wait for Qt's global thread pool).
bool PaintsOnThisThread(const QPen& pen, const QBrush& brush);
