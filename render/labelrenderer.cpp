#include "render/labelrenderer.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <utility>

namespace {

// The mitre limit the stored appearances were designed with.
constexpr qreal kMiterLimit = 10;

enum LayerId { kShadowLayer = 0, kBorderLayer = 1, kTextLayer = 2 };

QPen outlinePen(const QBrush& brush, float width, bool bevel) {
    if (brush.style() == Qt::NoBrush)
        return Qt::NoPen;
    QPen pen(brush, width);
    pen.setJoinStyle(bevel ? Qt::BevelJoin : Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void drawDebugFrames(QPainter& painter, const QRectF& box, QSize surface) {
    QPen frame(QColor::fromRgba(0xFF00FF00), 2);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    frame.setColor(QColor::fromRgba(0xFFFF00FF));
    painter.setPen(frame);
    painter.drawRect(QRectF(0, 0, surface.width(), surface.height()));
}

} // namespace

float BorderPenWidth(float b, bool under) {
    const float w = (0.0119f * b + 0.4811f) * b + 0.507f;
    return under ? 2 * w : w;
}

LabelWindowMetrics LabelRenderer::measureWindow(LabelStyle& style, double screenDpi,
                                                const QString& measuringTemplate) {
    MeasureKey key{style.fontName,      style.fontSize, style.fontBold,   style.fontItalic,
                   style.fontUnderline, screenDpi,      measuringTemplate};
    if (m_measureKey && *m_measureKey == key) {
        style.fontName = m_measuredFontName;
        return m_metrics;
    }
    ++m_windowMeasures;
    m_metrics = MeasureLabelWindow(style, screenDpi, measuringTemplate);
    m_measuredFontName = style.fontName;
    m_measureKey = std::move(key);
    return m_metrics;
}

QRectF StaleIndicatorSquare(const QRectF& box, int pos, float s) {
    const qreal left = box.x() + 3, right = box.x() + box.width() - s - 3,
                centre = box.x() + (box.width() - s) / 2;
    const qreal top = box.y() + 3, bottom = box.y() + box.height() - s - 3;
    qreal x = left, y = top;
    switch (pos) {
    case 0:
        x = left;
        y = top;
        break;
    case 1:
        x = right;
        y = bottom;
        break;
    case 2:
        x = right;
        y = top;
        break;
    case 3:
        x = left;
        y = bottom;
        break;
    case 4:
        x = centre;
        y = top;
        break;
    case 5:
        x = centre;
        y = bottom;
        break;
    default: break;
    }
    return QRectF(x, y, s, s);
}

void DrawStaleIndicator(QPainter& p, const QRectF& box, int pos, float s) {
    const QRectF sq = StaleIndicatorSquare(box, pos, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFF0000));
    p.drawEllipse(sq);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(0xFFFFFFFF), s * 0.0388 + 1.3601));
    p.drawEllipse(sq);
    p.fillRect(QRectF(sq.x() + s / 6.0, sq.y() + 0.375 * s, 0.6667 * s, s / 4.0),
               QColor::fromRgba(0xFFFFFFFF));
    p.restore();
}

QBrush LabelRenderer::elementBrush(const StyleElement& e, TexturePaintCache& cache) {
    if (e.fillMode == FillMode::Colour)
        return QBrush(QColor::fromRgba(ToArgb(e.colour, e.alpha)));
    if (e.fillMode == FillMode::Texture && !e.textureData.isEmpty())
        return cache.brush(e.textureData, e.textureRotation, e.colourAdjust, e.alpha);
    return Qt::NoBrush;
}

int LabelRenderer::textureDecodes() const {
    return m_textCache.decodeCount() + m_shadowCache.decodeCount() + m_borderCache.decodeCount();
}

RenderedLabel LabelRenderer::RenderLabel(const LabelStyle& style, const RenderContext& context,
                                         const LabelWindowMetrics& metrics) {
    forgetAppearanceUnlessSame(style);
    m_layers.beginPass();

    // The surface: W x H, fully transparent.
    RenderedLabel out;
    const QSize size = metrics.size.isValid() ? metrics.size : QSize(1, 1);
    out.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (out.image.isNull())
        return out;
    out.image.fill(Qt::transparent);

    // The font style with its fallback, the pens and brushes, then the text outline; the
    // shadow is the same outline moved by its offset, and italics move both left by the shift.
    const QString& family = metrics.drawnFamily.isEmpty() ? style.fontName : metrics.drawnFamily;
    const int fontStyle = fontStyleFor(style, family);
    const LayerPaints paints = paintsFor(style);
    const TextOutline outline =
        OutlineText(style.labelText, family, fontStyle, LabelEmSize(style), QSizeF(size),
                    style.alignment, style.lineAlignment, m_glyphPaths);
    out.boundingBox = outline.box;
    const QPointF shift(-metrics.italicShift, 0);

    // Bottom to top: shadow, border under the text, text fill, border over the text.
    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawLayer(painter, kShadowLayer, paints.shadow, outline, shift, size);
    if (style.borderUnderText)
        drawLayer(painter, kBorderLayer, paints.border, outline, shift, size);
    drawLayer(painter, kTextLayer, paints.text, outline, shift, size);
    if (!style.borderUnderText)
        drawLayer(painter, kBorderLayer, paints.border, outline, shift, size);
    m_layers.trim();

    // On top: the debug frames and the stale-reading sign.
    if (context.debugDraw)
        drawDebugFrames(painter, outline.box, size);
    if ((context.readingStale && context.progMode == 0) || context.debugDraw)
        DrawStaleIndicator(painter, outline.box, context.indicatorPos, context.indicatorSize);
    return out;
}

// The outlines depend on the font; each layer's pictures on its own paint as well. A slider of
// the editor changes one of them at a time, so only what it touched is drawn again (pictures
// are keyed by place too, so a moved shadow or another alignment never reuses a wrong one).
void LabelRenderer::forgetAppearanceUnlessSame(const LabelStyle& style) {
    LabelStyle signature = style;
    signature.labelText.clear();
    if (m_haveSignature && signature == m_signature)
        return;
    const LabelStyle& old = m_signature;
    const bool sameFont =
        m_haveSignature && signature.fontName == old.fontName &&
        signature.fontSize == old.fontSize && signature.fontBold == old.fontBold &&
        signature.fontItalic == old.fontItalic && signature.fontUnderline == old.fontUnderline &&
        signature.fontCharset == old.fontCharset;
    if (!sameFont) {
        m_layers.clear();
        m_glyphPaths.clear();
        m_fontStyle = -1;
    } else {
        // The outline pens of border and shadow.
        const bool samePens = signature.borderWidth == old.borderWidth &&
                              signature.borderUnderText == old.borderUnderText &&
                              signature.smoothCorners == old.smoothCorners &&
                              signature.border.visible == old.border.visible;
        if (!(signature.text == old.text))
            m_layers.clearLayer(kTextLayer);
        if (!samePens || !(signature.border == old.border))
            m_layers.clearLayer(kBorderLayer);
        if (!samePens || !(signature.shadow == old.shadow))
            m_layers.clearLayer(kShadowLayer);
    }
    m_signature = std::move(signature);
    m_haveSignature = true;
}

int LabelRenderer::fontStyleFor(const LabelStyle& style, const QString& family) {
    if (m_fontStyle < 0 || m_fontStyleFamily != family) {
        m_fontStyle = ResolveFontStyle(family, RequestedFontStyle(style));
        m_fontStyleFamily = family;
    }
    return m_fontStyle;
}

LabelRenderer::LayerPaints LabelRenderer::paintsFor(const LabelStyle& style) {
    const float penWidth = BorderPenWidth(style.borderWidth, style.borderUnderText);
    const bool bevel = style.smoothCorners != 0;
    LayerPaints p;
    if (style.text.visible)
        p.text.brush = elementBrush(style.text, m_textCache);
    if (style.border.visible)
        p.border.pen = outlinePen(elementBrush(style.border, m_borderCache), penWidth, bevel);
    if (style.shadow.visible) {
        const QBrush b = elementBrush(style.shadow, m_shadowCache);
        p.shadow.brush = b;
        if (style.border.visible)
            p.shadow.pen = outlinePen(b, penWidth, bevel);
        p.shadow.offset = QPointF(style.shadowOffsetX, style.shadowOffsetY);
    }
    return p;
}

// A layer is put together from one small cached picture per glyph. That is the same as drawing
// the whole outline at once as long as no two glyph pictures have ink on the same pixel; where
// they do (italics, very wide borders, tight pairs) a translucent paint would show the overlap
// twice, so that layer is drawn from the whole outline instead.
void LabelRenderer::drawLayer(QPainter& painter, int layer, const LayerPaint& paint,
                              const TextOutline& outline, QPointF shift, QSize surface) {
    if (!paint.active() || outline.pieces.empty())
        return;
    const QPointF base = shift + paint.offset;
    const std::vector<const GlyphLayerCache::Layer*>& pictures =
        m_layers.picturesFor(layer, outline.pieces, paint, base, surface);
    if (InkOverlaps(pictures)) {
        QPainterPath whole;
        whole.setFillRule(Qt::WindingFill);
        for (const OutlinePiece& piece : outline.pieces)
            whole.addPath(piece.path.translated(piece.origin + base));
        paint.paint(painter, whole);
        return;
    }
    for (const GlyphLayerCache::Layer* picture : pictures) {
        if (!picture->image.isNull())
            painter.drawImage(picture->at, picture->image);
    }
}

void UseSingleThreadedRaster() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
