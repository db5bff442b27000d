#include "render/pathpaint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The raster engine's product of a premultiplied pixel and an 8-bit factor, with its rounding.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

bool wholePixels(qreal v) {
    return v == std::floor(v) && std::abs(v) < (1 << 24);
}

bool plainTexture(const QBrush& brush) {
    return brush.style() == Qt::TexturePattern && brush.transform().isIdentity() &&
           !brush.textureImage().isNull();
}

bool paintable(const QBrush& brush) {
    return brush.style() == Qt::SolidPattern || plainTexture(brush);
}

// Pens up to a pixel wide are drawn by the engine's cosmetic stroker, which may touch a pixel
// twice; in Source composition the second touch would replace the first instead of adding to it.
bool paintablePen(const QPen& pen) {
    return pen.style() == Qt::SolidLine && !pen.isCosmetic() && pen.widthF() > 1.0001 &&
           paintable(pen.brush());
}

// One stroke or fill drawn into a scratch picture and blended onto the painter's image.
void paintOne(QPainter& painter, const QImage& target, QPoint shift, const QPainterPath& path,
              const QPen& pen, const QBrush& brush) {
    const QBrush& paint = pen.style() != Qt::NoPen ? pen.brush() : brush;
    QRectF bounds = path.controlPointRect();
    if (pen.style() != Qt::NoPen) {
        // Far enough for any join: a mitre reaches at most its limit in pen widths out.
        const bool mitre = pen.joinStyle() == Qt::MiterJoin || pen.joinStyle() == Qt::SvgMiterJoin;
        const qreal reach = pen.widthF() * (mitre ? std::max<qreal>(pen.miterLimit(), 1) : 1) + 1;
        bounds.adjust(-reach, -reach, reach, reach);
    }
    const QRect area =
        bounds.translated(shift).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(target.rect());
    if (area.isEmpty())
        return;

    QImage scratch(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull())
        return;
    scratch.fill(Qt::transparent);
    const bool texture = paint.style() == Qt::TexturePattern;
    {
        QPainter sp(&scratch);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.translate(shift.x() - area.left(), shift.y() - area.top());
        if (pen.style() != Qt::NoPen) {
            QPen coverage = pen;
            if (texture)
                coverage.setBrush(Qt::white);
            sp.strokePath(path, coverage);
        } else {
            sp.fillPath(path, texture ? QBrush(Qt::white) : brush);
        }
    }
    if (texture) {
        // The scratch picture holds the coverage; the tiles start at the painter's origin.
        const QImage tile =
            paint.textureImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int tw = tile.width(), th = tile.height();
        const int sw = scratch.width(), sh = scratch.height();
        for (int y = 0; y < sh; ++y) {
            auto* line = reinterpret_cast<quint32*>(scratch.scanLine(y));
            int ty = (area.top() + y - shift.y()) % th;
            if (ty < 0)
                ty += th;
            const auto* texels = reinterpret_cast<const quint32*>(tile.constScanLine(ty));
            int tx = (area.left() - shift.x()) % tw;
            if (tx < 0)
                tx += tw;
            for (int x = 0; x < sw; ++x) {
                const quint32 coverage = line[x] >> 24;
                line[x] = coverage ? byteMul(texels[tx], coverage) : 0;
                if (++tx == tw)
                    tx = 0;
            }
        }
    }
    painter.drawImage(QPointF(area.left() - shift.x(), area.top() - shift.y()), scratch);
}

} // namespace

void PaintPathOnThisThread(QPainter& painter, const QPainterPath& path, const QPen& pen,
                           const QBrush& brush) {
    const bool stroke = pen.style() != Qt::NoPen;
    const bool fill = brush.style() != Qt::NoBrush;
    if (!stroke && !fill)
        return;
    const QPaintDevice* device = painter.device();
    const auto* target = device && device->devType() == QInternal::Image
                             ? static_cast<const QImage*>(device)
                             : nullptr;
    const QTransform m = painter.deviceTransform();
    const bool own =
        target && target->format() == QImage::Format_ARGB32_Premultiplied &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
        painter.opacity() == 1.0 && !painter.hasClipping() &&
        painter.testRenderHint(QPainter::Antialiasing) && painter.brushOrigin() == QPointF(0, 0) &&
        m.type() <= QTransform::TxTranslate && wholePixels(m.dx()) && wholePixels(m.dy()) &&
        (!stroke || paintablePen(pen)) && (!fill || paintable(brush));
    if (!own) {
        if (stroke)
            painter.strokePath(path, pen);
        if (fill)
            painter.fillPath(path, brush);
        return;
    }
    const QPoint shift(int(m.dx()), int(m.dy()));
    if (stroke)
        paintOne(painter, *target, shift, path, pen, Qt::NoBrush);
    if (fill)
        paintOne(painter, *target, shift, path, Qt::NoPen, brush);
}
