#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

// Putting cached glyph pictures onto the label surface. A picture painted with one plain colour
// is kept as its coverage alone (one byte a pixel instead of four) and blended with that
// colour; other pictures are premultiplied ARGB. Both blend exactly as the raster engine's
// source-over does, without a painter, so the surface can be recomposed one rectangle at a time.

/// Blends `picture`, whose top-left corner lies at `at` on `surface` (premultiplied ARGB), over
/// the surface within `clip`. An Alpha8 `picture` is the coverage of `colour` (opaque RGB);
/// otherwise `picture` is premultiplied ARGB and `colour` is not used.
void BlendPicture(QImage& surface, const QImage& picture, QPoint at, QRgb colour,
                  const QRect& clip);

/// The coverage of a picture painted with the plain colour `colour` (any alpha): its alpha
/// channel as Alpha8. Blended with the colour made opaque, it gives the picture back.
QImage CoverageOf(const QImage& picture);
