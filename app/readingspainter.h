#pragma once

#include "readings/readingsgraph.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The picture of the graph: a plain function of the range's data, so that tests paint it into an
// image and look at its pixels. It draws in logical pixels; the painter's device carries the
// screen's pixel ratio, so that lines and texts are crisp at scale 2.

/// The graph's colours: the label's own text colour on a neutral grey that sets it off.
struct GraphColours {
    QColor ink;
    QColor background;
};

/// `ink` on a light grey when it is dark, on a dark grey when it is light.
GraphColours GraphColoursFor(const QColor& ink);

/// Where the curve goes within a picture of `size`: below the texts of the current value and the
/// extremes, beside the scale's labels, above the time labels.
QRectF GraphPlotRect(const QSizeF& size);

/// Paints the whole picture of `data` into (0, 0, size).
void PaintReadingsGraph(QPainter& painter, const QSizeF& size, const GraphData& data,
                        const GraphColours& colours);

/// The text shown when the range holds no reading.
QString NoReadingsText();
