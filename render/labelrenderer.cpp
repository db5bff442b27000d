#include "render/labelrenderer.h"

#include "render/pathpaint.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum StyleBits { kBold = 1, kItalic = 2, kUnderline = 4 };

// The mitre limit the stored appearances were designed with.
constexpr qreal kMiterLimit = 10;

enum LayerId { kShadowLayer = 0, kBorderLayer = 1, kTextLayer = 2 };

// A paint-device stand-in with the screen's resolution, so that points measure as on screen.
QImage deviceAt(double dpi) {
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dpm = int(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(dpm);
    device.setDotsPerMeterY(dpm);
    return device;
}

bool styleAvailable(const QStringList& styles, const QString& family, int style) {
    const bool wantBold = style & kBold;
    const bool wantItalic = style & kItalic;
    for (const QString& s : styles) {
        const bool bold = QFontDatabase::weight(family, s) >= QFont::DemiBold;
        const bool italic = QFontDatabase::italic(family, s);
        if (bold == wantBold && italic == wantItalic)
            return true;
    }
    return false;
}

// One glyph (or the underline) of the text outline, in its own coordinates, with where it sits.
struct Piece {
    QString key;
    QPainterPath path;
    QPointF origin;
};

struct TextOutline {
    std::vector<Piece> pieces;
    QRectF box; // measured box of the text laid out in (0, 0, W, H)
};

QFont outlineFont(const QString& family, int style, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(style & kBold);
    font.setItalic(style & kItalic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

// Lays out `text` on one line (no wrapping) aligned in the rectangle (0, 0, W, H) as the string
// format asks: 0 near, 1 centre, 2 far, both ways. Glyph outlines come from `paths` when they
// are there (the caller empties it whenever the font changes) and are added to it otherwise.
TextOutline layOut(const QString& text, const QString& family, int style, float emSize,
                   QSizeF window, int alignment, int lineAlignment,
                   QHash<QString, QPainterPath>& paths) {
    TextOutline out;
    const int pixels = std::clamp(int(std::lround(emSize)), 1, 10000);
    const qreal scale = emSize / pixels;
    const QFont font = outlineFont(family, style, pixels);
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e7);
    layout.endLayout();
    const qreal width = line.isValid() ? line.naturalTextWidth() * scale : 0;
    const qreal height = (fm.ascent() + fm.descent()) * scale;
    auto place = [](int how, qreal room, qreal size) {
        return how == 1 ? (room - size) / 2 : how == 2 ? room - size : 0.0;
    };
    const qreal x0 = place(alignment, window.width(), width);
    const qreal y0 = place(lineAlignment, window.height(), height);
    out.box = QRectF(x0, y0, width, height);
    if (!line.isValid())
        return out;
    const QTransform scaling = QTransform::fromScale(scale, scale);
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QString face = raw.familyName() + u'/' + raw.styleName() + u'/';
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QString key = face + QString::number(glyphs[i]);
            auto known = paths.constFind(key);
            if (known == paths.cend()) {
                QPainterPath path = scaling.map(raw.pathForGlyph(glyphs[i]));
                path.setFillRule(Qt::WindingFill);
                // A bound for texts that run through a whole font; a label rarely meets more
                // than a few dozen glyphs.
                if (paths.size() >= 1024)
                    paths.clear();
                known = paths.insert(key, path);
            }
            if (known->isEmpty())
                continue;
            out.pieces.push_back(
                {key, *known,
                 QPointF(x0 + positions[i].x() * scale, y0 + positions[i].y() * scale)});
        }
    }
    if ((style & kUnderline) && width > 0) {
        QPainterPath bar;
        bar.addRect(QRectF(0, 0, width, std::max<qreal>(fm.lineWidth() * scale, 1)));
        out.pieces.push_back({QStringLiteral("underline/") + QString::number(width, 'g', 17), bar,
                              QPointF(x0, y0 + (fm.ascent() + fm.underlinePos()) * scale)});
    }
    return out;
}

QPen outlinePen(const QBrush& brush, float width, bool bevel) {
    if (brush.style() == Qt::NoBrush)
        return Qt::NoPen;
    QPen pen(brush, width);
    pen.setJoinStyle(bevel ? Qt::BevelJoin : Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// What one layer paints: a stroke, a fill, or both (the shadow strokes first, then fills).
struct LayerPaint {
    QPen pen = Qt::NoPen;
    QBrush brush = Qt::NoBrush;
    QPointF offset;
    bool active() const { return pen.style() != Qt::NoPen || brush.style() != Qt::NoBrush; }
};

void paintPath(QPainter& p, const QPainterPath& path, const LayerPaint& paint) {
    PaintPathOnThisThread(p, path, paint.pen, paint.brush);
}

QRect layerRect(const QPainterPath& path, const LayerPaint& paint, QPointF at) {
    QRectF r = path.boundingRect();
    if (paint.pen.style() != Qt::NoPen) {
        QPainterPathStroker stroker(paint.pen);
        r |= stroker.createStroke(path).boundingRect();
    }
    r.translate(at);
    const int left = int(std::floor(r.left())) - 1;
    const int top = int(std::floor(r.top())) - 1;
    return QRect(QPoint(left, top),
                 QPoint(int(std::ceil(r.right())) + 1, int(std::ceil(r.bottom())) + 1));
}

// True when two glyph pictures both have ink on some pixel.
bool inkOverlaps(const LabelRenderer::Layer& a, const LabelRenderer::Layer& b) {
    if (a.image.isNull() || b.image.isNull())
        return false;
    const QRect common = QRect(a.at, a.image.size()).intersected(QRect(b.at, b.image.size()));
    for (int y = common.top(); y <= common.bottom(); ++y) {
        const auto* la =
            reinterpret_cast<const QRgb*>(a.image.constScanLine(y - a.at.y())) - a.at.x();
        const auto* lb =
            reinterpret_cast<const QRgb*>(b.image.constScanLine(y - b.at.y())) - b.at.x();
        for (int x = common.left(); x <= common.right(); ++x) {
            if (qAlpha(la[x]) && qAlpha(lb[x]))
                return true;
        }
    }
    return false;
}

} // namespace

size_t qHash(const LabelRenderer::LayerKey& key, size_t seed) {
    return qHashMulti(seed, key.layer, key.glyph, key.x, key.y);
}

float BorderPenWidth(float b, bool under) {
    const float w = (0.0119f * b + 0.4811f) * b + 0.507f;
    return under ? 2 * w : w;
}

int ResolveFontStyle(const QString& family, int style) {
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.isEmpty() || styleAvailable(styles, family, style))
        return style;
    if (styleAvailable(styles, family, style | kBold))
        return style | kBold;
    return style | kBold | kItalic;
}

LabelWindowMetrics MeasureLabelWindow(LabelStyle& style, double screenDpi,
                                      const QString& measuringTemplate) {
    QFont font(style.fontName.left(255));
    const QString used = QFontInfo(font).family();
    if (!used.isEmpty() && used != style.fontName)
        style.fontName = used;
    const float size = std::clamp(style.fontSize, 0.01f, 10000.0f);
    font = QFont(style.fontName);
    font.setPointSizeF(size);
    font.setBold(style.fontBold);
    font.setItalic(style.fontItalic);
    font.setUnderline(style.fontUnderline);
    const QImage device = deviceAt(screenDpi > 0 ? screenDpi : 96);
    const QFontMetricsF fm(font, &device);
    LabelWindowMetrics m;
    int w = std::clamp(int(std::lround(fm.horizontalAdvance(measuringTemplate))), 1, kMaxLabelSide);
    int h = std::clamp(int(std::lround(fm.height())), 1, kMaxLabelSide);
    if (qint64(w) * h > kMaxLabelPixels)
        h = int(kMaxLabelPixels / w);
    m.size = QSize(w, h);
    m.italicShift = style.fontItalic ? float(fm.horizontalAdvance(QStringLiteral(" "))) : 0;
    return m;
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
    m_layersDrawn = m_layersReused = 0;
    ++m_pass;
    LabelStyle signature = style;
    signature.labelText.clear();
    if (!m_haveSignature || !(signature == m_signature)) {
        m_layers.clear();
        m_layerBytes = 0;
        m_glyphPaths.clear();
        m_fontStyle = -1;
        m_signature = std::move(signature);
        m_haveSignature = true;
    }

    RenderedLabel out;
    const QSize size = metrics.size.isValid() ? metrics.size : QSize(1, 1);
    out.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (out.image.isNull())
        return out;
    out.image.fill(Qt::transparent);

    if (m_fontStyle < 0)
        m_fontStyle = ResolveFontStyle(style.fontName, (style.fontBold ? kBold : 0) |
                                                           (style.fontItalic ? kItalic : 0) |
                                                           (style.fontUnderline ? kUnderline : 0));
    const int fontStyle = m_fontStyle;
    const float penWidth = BorderPenWidth(style.borderWidth, style.borderUnderText);
    const bool bevel = style.smoothCorners != 0;
    const float emSize = std::clamp(style.fontSize, 0.01f, 10000.0f);

    LayerPaint shadow, border, text;
    if (style.text.visible)
        text.brush = elementBrush(style.text, m_textCache);
    if (style.border.visible)
        border.pen = outlinePen(elementBrush(style.border, m_borderCache), penWidth, bevel);
    if (style.shadow.visible) {
        const QBrush b = elementBrush(style.shadow, m_shadowCache);
        shadow.brush = b;
        if (style.border.visible)
            shadow.pen = outlinePen(b, penWidth, bevel);
        shadow.offset = QPointF(style.shadowOffsetX, style.shadowOffsetY);
    }
    const QPointF shift(-metrics.italicShift, 0);

    const TextOutline outline =
        style.labelText.isEmpty()
            ? TextOutline{{}, QRectF()}
            : layOut(style.labelText, style.fontName, fontStyle, emSize, QSizeF(size),
                     style.alignment, style.lineAlignment, m_glyphPaths);
    out.boundingBox = outline.box;

    QPainter painter(&out.image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Each layer is put together from one small cached picture per glyph. That is the same as
    // drawing the whole outline at once as long as no two glyph pictures have ink on the same
    // pixel; where they do (italics, very wide borders, tight pairs) a translucent paint would
    // show the overlap twice, so that layer is drawn from the whole outline instead.
    std::vector<LayerKey> keys;
    std::vector<const Layer*> pictures;
    auto drawLayer = [&](LayerId id, const LayerPaint& paint) {
        if (!paint.active() || outline.pieces.empty())
            return;
        const QPointF base = shift + paint.offset;
        // First make sure every glyph picture exists, then take their addresses: an insertion
        // may move the pictures already in the table.
        keys.clear();
        for (const Piece& piece : outline.pieces) {
            const QPointF at = piece.origin + base;
            const LayerKey key{id, piece.key, at.x(), at.y()};
            keys.push_back(key);
            if (m_layers.contains(key)) {
                ++m_layersReused;
                continue;
            }
            const QRect r = layerRect(piece.path, paint, at).intersected(QRect(QPoint(0, 0), size));
            Layer layer;
            layer.at = r.topLeft();
            if (!r.isEmpty()) {
                layer.image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
                layer.image.fill(Qt::transparent);
                QPainter lp(&layer.image);
                lp.setRenderHint(QPainter::Antialiasing);
                // Only the painter moves, so texture tiles stay anchored at the surface origin.
                lp.translate(-r.topLeft());
                paintPath(lp, piece.path.translated(at), paint);
            }
            m_layerBytes += layer.image.sizeInBytes();
            m_layers.insert(key, std::move(layer));
            ++m_layersDrawn;
        }
        pictures.clear();
        for (const LayerKey& key : keys) {
            Layer& layer = m_layers[key];
            layer.lastUse = m_pass;
            pictures.push_back(&layer);
        }
        bool overlap = false;
        for (size_t i = 0; i < pictures.size() && !overlap; ++i)
            for (size_t j = i + 1; j < pictures.size() && !overlap; ++j)
                overlap = inkOverlaps(*pictures[i], *pictures[j]);
        if (overlap) {
            QPainterPath whole;
            whole.setFillRule(Qt::WindingFill);
            for (const Piece& piece : outline.pieces)
                whole.addPath(piece.path.translated(piece.origin + base));
            paintPath(painter, whole, paint);
            return;
        }
        for (const Layer* layer : pictures) {
            if (!layer->image.isNull())
                painter.drawImage(layer->at, layer->image);
        }
    };

    drawLayer(kShadowLayer, shadow);
    if (style.borderUnderText)
        drawLayer(kBorderLayer, border);
    drawLayer(kTextLayer, text);
    if (!style.borderUnderText)
        drawLayer(kBorderLayer, border);

    trimLayers();

    if (context.debugDraw) {
        QPen frame(QColor::fromRgba(0xFF00FF00), 2);
        painter.setPen(frame);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline.box);
        frame.setColor(QColor::fromRgba(0xFFFF00FF));
        painter.setPen(frame);
        painter.drawRect(QRectF(0, 0, size.width(), size.height()));
    }
    if ((context.readingStale && context.progMode == 0) || context.debugDraw)
        DrawStaleIndicator(painter, outline.box, context.indicatorPos, context.indicatorSize);
    return out;
}

void LabelRenderer::trimLayers() {
    if (m_layerBytes <= kLayerBudgetBytes)
        return;
    std::vector<std::pair<quint64, LayerKey>> byAge;
    byAge.reserve(m_layers.size());
    for (auto it = m_layers.cbegin(); it != m_layers.cend(); ++it) {
        if (it->lastUse != m_pass)
            byAge.emplace_back(it->lastUse, it.key());
    }
    std::sort(byAge.begin(), byAge.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [age, key] : byAge) {
        if (m_layerBytes <= kLayerBudgetBytes * 3 / 4)
            break;
        auto it = m_layers.find(key);
        m_layerBytes -= it->image.sizeInBytes();
        m_layers.erase(it);
    }
}

void UseSingleThreadedRaster() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
