#include "render/pathpaint.h"

#include "render/layerblend.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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

// Turns the white coverage within `area` of `image` into texture pixels: coverage times the
// texel, the tiles starting at the surface origin, which lies at -`origin` of the image.
void multiplyByTiles(QImage& image, const QRect& area, QPoint origin, const QImage& texture) {
    const QImage tile = texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int tw = tile.width(), th = tile.height();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        int ty = (origin.y() + y) % th;
        if (ty < 0)
            ty += th;
        const auto* texels = reinterpret_cast<const quint32*>(tile.constScanLine(ty));
        int tx = (origin.x() + area.left()) % tw;
        if (tx < 0)
            tx += tw;
        int x = area.left();
        while (x <= area.right()) {
            // Most of a glyph's box is empty or fully covered: step over runs of either.
            if (line[x] == 0) {
                const int start = x;
                while (x <= area.right() && line[x] == 0)
                    ++x;
                tx = (tx + (x - start)) % tw;
                continue;
            }
            const quint32 coverage = line[x] >> 24;
            line[x] = coverage == 255 ? texels[tx] : byteMul(texels[tx], coverage);
            ++x;
            if (++tx == tw)
                tx = 0;
        }
    }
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
    if (texture)
        multiplyByTiles(scratch, scratch.rect(), area.topLeft() - shift, paint.textureImage());
    painter.drawImage(QPointF(area.left() - shift.x(), area.top() - shift.y()), scratch);
}

// The area of a target of `size` a fill of `path` may touch on a painter moved by `shift`.
QRect fillArea(const QPainterPath& path, QPoint shift, QSize size) {
    return path.controlPointRect()
        .translated(shift)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1)
        .intersected(QRect(QPoint(0, 0), size));
}

std::vector<quint32>& keptScratch() {
    thread_local std::vector<quint32> buffer;
    return buffer;
}

// A scratch picture per thread, kept between glyphs: a full redraw needs dozens of them. Only
// those of ordinary glyph sizes are kept, so that an idle program holds little for it.
QImage scratchPicture(QSize size) {
    constexpr size_t kKeptPixels = 64 * 1024;
    std::vector<quint32>& buffer = keptScratch();
    const size_t pixels = size_t(size.width()) * size_t(size.height());
    if (pixels > kKeptPixels) {
        QImage own(size, QImage::Format_ARGB32_Premultiplied);
        own.fill(Qt::transparent);
        return own;
    }
    if (buffer.size() < pixels)
        buffer.resize(pixels);
    std::fill_n(buffer.begin(), pixels, 0u);
    return QImage(reinterpret_cast<uchar*>(buffer.data()), size.width(), size.height(),
                  size.width() * 4, QImage::Format_ARGB32_Premultiplied);
}

// A picture of a thread's own that stays painted on between fills. A raster engine is made for
// each picture painted and starts with empty outline buffers, which a large glyph grows by a
// long run of reallocations; with several threads painting the pictures of a step that is a
// queue at the allocator's lock (one heap for all threads). The canvas keeps one engine, its
// buffers and its painter; the pixels are copied out.
struct Canvas {
    QImage image;
    QPainter painter;
};

std::unique_ptr<Canvas>& keptCanvas() {
    thread_local std::unique_ptr<Canvas> canvas;
    return canvas;
}

bool& canvasOn() {
    thread_local bool on = false;
    return on;
}

// The kept canvas, at least `size` large, its painter active: antialiased, Source composition.
Canvas* canvasFor(QSize size) {
    std::unique_ptr<Canvas>& canvas = keptCanvas();
    if (canvas && canvas->image.width() >= size.width() && canvas->image.height() >= size.height())
        return canvas.get();
    // A quarter to spare: the next glyph or size of a drag is a little larger.
    QSize grown(size.width() + size.width() / 4, size.height() + size.height() / 4);
    if (canvas)
        grown = grown.expandedTo(canvas->image.size());
    canvas.reset();
    auto made = std::make_unique<Canvas>();
    made->image = QImage(grown, QImage::Format_ARGB32_Premultiplied);
    if (made->image.isNull() || !made->painter.begin(&made->image))
        return nullptr;
    made->painter.setRenderHint(QPainter::Antialiasing);
    made->painter.setCompositionMode(QPainter::CompositionMode_Source);
    canvas = std::move(made);
    return canvas.get();
}

// Fills `path` in Source composition onto `target` (transparent where the fill may touch it)
// moved by `shift`: the coverage of white for a texture (multiplied by the tiles afterwards),
// else the solid colour.
void fillSource(QImage& target, QPoint shift, const QPainterPath& path, const QBrush& paint) {
    const QBrush& colour = paint.style() == Qt::TexturePattern ? QBrush(Qt::white) : paint;
    const QRect area = fillArea(path, shift, target.size());
    if (area.isEmpty())
        return;
    Canvas* canvas = canvasOn() ? canvasFor(area.size()) : nullptr;
    if (!canvas) {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.translate(shift);
        p.fillPath(path, colour);
        return;
    }
    // The same pixels as on the target: the canvas is the target's area moved by whole pixels.
    QImage& pixels = canvas->image;
    const size_t rowBytes = size_t(area.width()) * 4;
    for (int y = 0; y < area.height(); ++y)
        std::memset(pixels.scanLine(y), 0, rowBytes);
    canvas->painter.setTransform(
        QTransform::fromTranslate(shift.x() - area.left(), shift.y() - area.top()));
    canvas->painter.fillPath(path, colour);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(target.scanLine(area.top() + y) + size_t(area.left()) * 4,
                    pixels.constScanLine(y), rowBytes);
}

// The fill of `path` on a picture moved by `shift` into `scratch`, transparent and of the size
// of `area` (the part of the picture the fill may touch).
void fillScratch(QImage& scratch, const QRect& area, QPoint shift, const QPainterPath& path,
                 const QBrush& paint) {
    fillSource(scratch, shift - area.topLeft(), path, paint);
    if (paint.style() == Qt::TexturePattern)
        multiplyByTiles(scratch, scratch.rect(), area.topLeft() - shift, paint.textureImage());
}

void blendScratch(QImage& picture, QPoint at, const QImage& scratch) {
    // The raster engine blends one image onto another on the calling thread.
    QPainter p(&picture);
    p.drawImage(at, scratch);
}

// One fill of a picture of its own: straight onto the picture while it is still empty (the
// blend of a picture over nothing is that picture), through a scratch picture otherwise.
void fillIntoPicture(QImage& picture, QPoint shift, const QPainterPath& path, const QBrush& paint,
                     bool empty) {
    const QRect area = fillArea(path, shift, picture.size());
    if (area.isEmpty())
        return;
    const bool texture = paint.style() == Qt::TexturePattern;
    if (empty) {
        fillSource(picture, shift, path, paint);
        if (texture)
            multiplyByTiles(picture, area, -shift, paint.textureImage());
        return;
    }
    QImage scratch = scratchPicture(area.size());
    fillScratch(scratch, area, shift, path, paint);
    blendScratch(picture, area.topLeft(), scratch);
}

} // namespace

void ReleaseScratchPicture() {
    std::vector<quint32>().swap(keptScratch());
    keptCanvas().reset();
}

void PaintOnKeptCanvas(bool on) {
    canvasOn() = on;
}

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

QPainterPath StrokeOutline(const QPainterPath& path, const QPen& pen) {
    QPainterPathStroker stroker(pen);
    return stroker.createStroke(path);
}

void PaintPathIntoPicture(QImage& picture, QPoint origin, const QPainterPath& path, QPointF at,
                          const QPen& pen, const QBrush& brush, const QPainterPath* stroke,
                          bool empty) {
    const bool stroked = pen.style() != Qt::NoPen;
    const bool filled = brush.style() != Qt::NoBrush;
    if (!stroked && !filled)
        return;
    const bool own = picture.format() == QImage::Format_ARGB32_Premultiplied &&
                     (!stroked || paintablePen(pen)) && (!filled || paintable(brush));
    if (!own) {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-origin);
        PaintPathOnThisThread(p, path.translated(at), pen, brush);
        return;
    }
    // The engine strokes a wide pen by filling the outline of the stroke with the pen's brush.
    if (stroked)
        fillIntoPicture(picture, -origin,
                        (stroke ? *stroke : StrokeOutline(path, pen)).translated(at), pen.brush(),
                        empty);
    if (filled)
        fillIntoPicture(picture, -origin, path.translated(at), brush, empty && !stroked);
}

namespace {

PictureFill fillOfPicture(std::vector<quint32>* buffer, QSize pictureSize, QPoint origin,
                          const QPainterPath& path, QPointF at, const QBrush& brush) {
    PictureFill fill;
    const QPainterPath moved = path.translated(at);
    const QRect area = fillArea(moved, -origin, pictureSize);
    if (area.isEmpty())
        return fill;
    if (buffer) {
        const size_t pixels = size_t(area.width()) * size_t(area.height());
        if (buffer->size() < pixels)
            buffer->resize(pixels);
        std::fill_n(buffer->begin(), pixels, 0u);
        fill.image = QImage(reinterpret_cast<uchar*>(buffer->data()), area.width(), area.height(),
                            area.width() * 4, QImage::Format_ARGB32_Premultiplied);
    } else {
        fill.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        if (fill.image.isNull())
            return fill;
        fill.image.fill(Qt::transparent);
    }
    fill.at = area.topLeft();
    fillScratch(fill.image, area, -origin, moved, brush);
    return fill;
}

} // namespace

PictureFill FillOfPicture(QSize pictureSize, QPoint origin, const QPainterPath& path, QPointF at,
                          const QBrush& brush) {
    return fillOfPicture(nullptr, pictureSize, origin, path, at, brush);
}

PictureFill FillOfPictureInto(std::vector<quint32>& buffer, QSize pictureSize, QPoint origin,
                              const QPainterPath& path, QPointF at, const QBrush& brush) {
    return fillOfPicture(&buffer, pictureSize, origin, path, at, brush);
}

void BlendOntoPicture(QImage& picture, const PictureFill& fill) {
    if (!fill.image.isNull())
        blendScratch(picture, fill.at, fill.image);
}

bool PaintsOnThisThread(const QPen& pen, const QBrush& brush) {
    return (pen.style() == Qt::NoPen || paintablePen(pen)) &&
           (brush.style() == Qt::NoBrush || paintable(brush));
}
