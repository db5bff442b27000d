#include "render/labelrenderer.h"

#include "render/layerblend.h"
#include "render/pathpaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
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

LabelRenderer::LabelRenderer() {
    setPaintThreads(m_paintThreads);
}

LabelWindowMetrics LabelRenderer::measureWindow(LabelStyle& style, double screenDpi,
                                                const QString& measuringTemplate) {
    return m_windowMeasures.measure(style, screenDpi, measuringTemplate);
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
    const QSize logical = metrics.size.isValid() ? metrics.size : QSize(1, 1);
    // Device pixels; a ratio that would make the surface unreasonably large draws at scale 1.
    double ratio = context.pixelRatio > 0 ? context.pixelRatio : 1;
    if (qint64(qRound(logical.width() * ratio)) * qRound(logical.height() * ratio) >
        4 * kMaxLabelPixels)
        ratio = 1;
    const QSize size = ratio == 1 ? logical
                                  : QSize(std::max(qRound(logical.width() * ratio), 1),
                                          std::max(qRound(logical.height() * ratio), 1));
    const bool sameAppearance = forgetAppearanceUnlessSame(style, ratio);
    m_layers.beginPass();

    // The surface: kept from the last pass when its size is the same. Its painters work in
    // device pixels, so it carries the ratio only while it is handed out.
    RenderedLabel out;
    const bool sameSurface = !m_surface.isNull() && m_surface.size() == size;
    if (!sameSurface) {
        m_surface = newSurface(size);
        m_lastIncremental = false;
    }
    if (m_surface.isNull())
        return out;
    m_surface.setDevicePixelRatio(1);

    // The font style with its fallback, the pens and brushes, then the text outline; the
    // shadow is the same outline moved by its offset, and italics move both left by the shift.
    const QString& family = metrics.drawnFamily.isEmpty() ? style.fontName : metrics.drawnFamily;
    const int fontStyle = fontStyleFor(style, family);
    const LayerPaints paints = paintsFor(style, ratio);
    const TextOutline outline =
        OutlineText(style.labelText, family, fontStyle, float(LabelEmSize(style) * ratio),
                    QSizeF(size), style.alignment, style.lineAlignment, m_glyphPaths);
    const QRectF logicalBox(outline.box.topLeft() / ratio, outline.box.size() / ratio);
    out.boundingBox = logicalBox;
    const QPointF shift(-metrics.italicShift * ratio, 0);

    // Bottom to top: shadow, border under the text, text fill, border over the text; each
    // layer put together from one cached picture per glyph.
    // The pictures every layer needs are asked for first and drawn together, a glyph a job.
    struct Wanted {
        int layer;
        const LayerPaint* paint;
        QPointF base;
        int request;
    };
    std::vector<Wanted> wanted;
    auto want = [&](int layer, const LayerPaint& paint) {
        if (!paint.active() || outline.pieces.empty())
            return;
        const QPointF base = shift + paint.offset;
        wanted.push_back(
            {layer, &paint, base, m_layers.request(layer, outline.pieces, paint, base, size)});
    };
    want(kShadowLayer, paints.shadow);
    if (style.borderUnderText)
        want(kBorderLayer, paints.border);
    want(kTextLayer, paints.text);
    if (!style.borderUnderText)
        want(kBorderLayer, paints.border);
    m_layers.drawQueued(workers());
    std::vector<PlacedLayer> layers;
    std::vector<Placed> placed;
    for (const Wanted& w : wanted) {
        const std::vector<const GlyphLayerCache::Layer*> pictures = m_layers.picturesOf(w.request);
        const auto& keys = m_layers.keysOf(w.request);
        layers.push_back(
            {w.layer, w.paint, w.base, placed.size(), pictures.size(), InkOverlaps(pictures)});
        for (size_t i = 0; i < pictures.size(); ++i)
            placed.push_back({keys[i], QRect(pictures[i]->at, pictures[i]->image.size())});
    }

    // Only the rectangles of glyphs that changed are put together again, as long as nothing
    // else on the surface changed: no overlay on top, no layer drawn from its whole outline.
    const bool overlays = context.debugDraw || (context.readingStale && context.progMode == 0);
    bool incremental = !overlays;
    for (const PlacedLayer& l : layers)
        incremental = incremental && !l.whole;
    QRegion dirty;
    // A pass that would draw what the last one drew (a reading that repeats the one on show,
    // every poll) leaves the surface alone: nothing is put together, nothing travels to the window.
    const Overlays overlaysNow{context.debugDraw, overlays, context.indicatorPos,
                               context.indicatorSize, logicalBox};
    const bool unchanged = sameSurface && sameAppearance && m_lastOverlays &&
                           *m_lastOverlays == overlaysNow && placed == m_lastPlaced;
    if (unchanged) {
        // dirty stays empty
    } else if (sameSurface && sameAppearance && incremental && m_lastIncremental &&
               placed.size() == m_lastPlaced.size()) {
        for (size_t i = 0; i < placed.size(); ++i) {
            if (placed[i] == m_lastPlaced[i])
                continue;
            dirty += placed[i].rect;
            dirty += m_lastPlaced[i].rect;
        }
        dirty &= m_surface.rect();
    } else {
        dirty = m_surface.rect();
    }

    QPainter* painter = nullptr;
    if (!unchanged)
        composeLayers(painter, layers, placed, outline, dirty);
    m_layers.trim();

    // On top: the debug frames and the stale-reading sign.
    if (overlays && !unchanged) {
        if (!painter) {
            painter = new QPainter(&m_surface);
            painter->setRenderHint(QPainter::Antialiasing);
        }
        // The frames and the sign are laid out in logical pixels, like the appearance.
        painter->save();
        painter->scale(ratio, ratio);
        if (context.debugDraw)
            drawDebugFrames(*painter, logicalBox, logical);
        DrawStaleIndicator(*painter, logicalBox, context.indicatorPos, context.indicatorSize);
        painter->restore();
    }
    delete painter;
    // Without helper threads (the label while the editor is closed) new pictures are rare: the
    // scratch picture of this pass is not kept until the next.
    if (m_paintThreads == 0)
        ReleaseScratchPicture();

    m_lastPlaced = std::move(placed);
    m_lastOverlays = overlaysNow;
    m_lastIncremental = incremental;
    m_surface.setDevicePixelRatio(ratio);
    out.image = m_surface;
    out.changed = dirty.boundingRect();
    return out;
}

// Clears `dirty` and puts every layer back within it. A layer whose glyphs share ink is
// painted from its whole outline (a translucent paint would otherwise show the shared pixels
// twice), with a painter made when first needed and left to the caller.
void LabelRenderer::composeLayers(QPainter*& painter, const std::vector<PlacedLayer>& layers,
                                  const std::vector<Placed>& placed, const TextOutline& outline,
                                  const QRegion& dirty) {
    // A full redraw is put together in bands of rows side by side, unless a layer drawn from its
    // whole outline needs the raster engine's own stroke or texture fill.
    bool bands = dirty == QRegion(m_surface.rect()) && m_surface.height() >= 64;
    for (const PlacedLayer& l : layers)
        bands = bands && (!l.whole || PaintsOnThisThread(l.paint->pen, l.paint->brush));
    if (bands) {
        composeInBands(layers, placed, outline);
        return;
    }
    for (const QRect& r : dirty) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(m_surface.scanLine(y)) + r.left(), r.width(), 0);
    }
    for (const PlacedLayer& l : layers) {
        if (l.whole) {
            if (!painter) {
                painter = new QPainter(&m_surface);
                painter->setRenderHint(QPainter::Antialiasing);
            }
            QPainterPath whole;
            whole.setFillRule(Qt::WindingFill);
            for (const OutlinePiece& piece : outline.pieces)
                whole.addPath(piece.path.translated(piece.origin + l.base));
            l.paint->paint(*painter, whole);
            continue;
        }
        // Blending bypasses the painter: finish what it has drawn first.
        if (painter) {
            delete painter;
            painter = nullptr;
        }
        for (size_t i = l.first; i < l.first + l.count; ++i) {
            const GlyphLayerCache::Layer* picture = m_layers.find(placed[i].key);
            if (!picture || picture->image.isNull())
                continue;
            for (const QRect& r : dirty)
                BlendPicture(m_surface, picture->image, picture->at, picture->colour, r);
        }
    }
}

namespace {

QPainterPath wholeOutline(const TextOutline& outline, QPointF base) {
    QPainterPath whole;
    whole.setFillRule(Qt::WindingFill);
    for (const OutlinePiece& piece : outline.pieces)
        whole.addPath(piece.path.translated(piece.origin + base));
    return whole;
}

// A copy that shares nothing with `path`: the raster engine keeps a converted form inside the
// path it fills, so no two threads may fill one path.
QPainterPath deepCopy(const QPainterPath& path) {
    QPainterPath copy;
    copy.addPath(path);
    copy.setFillRule(path.fillRule());
    return copy;
}

} // namespace

// The stroke of a layer's whole outline: its glyphs' strokes, made for their pictures, put
// together (the stroker takes each closed piece of a path on its own).
QPainterPath LabelRenderer::wholeStroke(const TextOutline& outline, const PlacedLayer& layer) {
    QPainterPath stroke;
    stroke.setFillRule(Qt::WindingFill);
    for (const OutlinePiece& piece : outline.pieces) {
        const QPainterPath* glyph = m_layers.strokeOf(piece.key, layer.paint->pen);
        if (!glyph)
            return StrokeOutline(wholeOutline(outline, layer.base), layer.paint->pen);
        stroke.addPath(glyph->translated(piece.origin + layer.base));
    }
    return stroke;
}

void LabelRenderer::composeInBands(const std::vector<PlacedLayer>& layers,
                                   const std::vector<Placed>& placed, const TextOutline& outline) {
    const int width = m_surface.width(), height = m_surface.height();
    // The bands depend on the surface alone, never on the number of threads, so that the
    // pixels do not either.
    const int bandHeight = std::max(32, (height + 3) / 4);
    const int bands = (height + bandHeight - 1) / bandHeight;
    // Per layer: its pictures, or its whole outline (and that outline's stroke), one copy a band.
    struct BandLayer {
        const PlacedLayer* layer;
        std::vector<const GlyphLayerCache::Layer*> pictures;
        std::vector<QPainterPath> fills, strokes;
    };
    std::vector<BandLayer> parts;
    for (const PlacedLayer& l : layers) {
        BandLayer part{&l, {}, {}, {}};
        if (l.whole) {
            const QPainterPath whole = wholeOutline(outline, l.base);
            const bool stroked = l.paint->pen.style() != Qt::NoPen;
            const QPainterPath stroke = stroked ? wholeStroke(outline, l) : QPainterPath();
            for (int b = 0; b < bands; ++b) {
                part.fills.push_back(deepCopy(whole));
                if (stroked)
                    part.strokes.push_back(deepCopy(stroke));
            }
        } else {
            for (size_t i = l.first; i < l.first + l.count; ++i) {
                const GlyphLayerCache::Layer* picture = m_layers.find(placed[i].key);
                if (picture && !picture->image.isNull())
                    part.pictures.push_back(picture);
            }
        }
        parts.push_back(std::move(part));
    }
    // Each band is an image of its own over the surface's rows, so that no two threads touch
    // the same image (even reading a shared one's lines counts its detaching). The rasteriser
    // works row by row, so a band gets the pixels the whole surface would.
    uchar* bits = m_surface.bits();
    const qsizetype stride = m_surface.bytesPerLine();
    auto bandOf = [&](int b) {
        const int top = b * bandHeight, bottom = std::min(height, top + bandHeight);
        QImage band(bits + top * stride, width, bottom - top, stride,
                    QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < band.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(band.scanLine(y)), width, 0);
        return band;
    };
    auto blendPictures = [](QImage& band, int top, const BandLayer& part) {
        for (const GlyphLayerCache::Layer* picture : part.pictures)
            BlendPicture(band, picture->image, picture->at - QPoint(0, top), picture->colour,
                         band.rect());
    };
    PaintWorkers& threads = workers();
    if (threads.threads() == 0) {
        for (int b = 0; b < bands; ++b) {
            QImage band = bandOf(b);
            const int top = b * bandHeight;
            for (const BandLayer& part : parts) {
                if (!part.layer->whole) {
                    blendPictures(band, top, part);
                    continue;
                }
                const LayerPaint& paint = *part.layer->paint;
                PaintPathIntoPicture(band, QPoint(0, top), part.fills[b], QPointF(0, 0), paint.pen,
                                     paint.brush, part.strokes.empty() ? nullptr : &part.strokes[b],
                                     false);
            }
        }
        return;
    }
    // With helpers, every stroke and fill of a layer drawn from its whole outline is drawn for
    // each band as a job of its own, and the bands then blend them on in order: the steps of
    // PaintPathIntoPicture on each band, spread over three times as many jobs.
    struct WholePaint {
        size_t part;
        bool stroke;
    };
    std::vector<WholePaint> paints;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i].layer->whole)
            continue;
        if (!parts[i].strokes.empty())
            paints.push_back({i, true});
        if (parts[i].layer->paint->brush.style() != Qt::NoBrush)
            paints.push_back({i, false});
    }
    const size_t count = size_t(bands) * paints.size();
    if (m_bandFills.size() < count)
        m_bandFills.resize(count);
    std::vector<PictureFill> drawn(count);
    threads.run(int(count), [&](int k) {
        const int b = int(k / paints.size());
        const WholePaint& w = paints[k % paints.size()];
        const BandLayer& part = parts[w.part];
        const LayerPaint& paint = *part.layer->paint;
        const int top = b * bandHeight, bottom = std::min(height, top + bandHeight);
        drawn[k] = FillOfPictureInto(m_bandFills[k], QSize(width, bottom - top), QPoint(0, top),
                                     w.stroke ? part.strokes[b] : part.fills[b], QPointF(0, 0),
                                     w.stroke ? paint.pen.brush() : paint.brush);
    });
    threads.run(bands, [&](int b) {
        QImage band = bandOf(b);
        const int top = b * bandHeight;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].layer->whole) {
                blendPictures(band, top, parts[i]);
                continue;
            }
            for (size_t j = 0; j < paints.size(); ++j) {
                if (paints[j].part == i)
                    BlendOntoPicture(band, drawn[size_t(b) * paints.size() + j]);
            }
        }
    });
}

// Pixels of the surface, reused for the next size while nobody holds a picture on them.
struct LabelRenderer::SurfacePixels {
    std::unique_ptr<uchar[]> bytes;
    size_t size = 0;
    std::atomic<bool> shown{false}; // a picture on them is alive
};

// While there are helpers (the editor open) a font-size drag makes a surface of a new size on
// every step: one with room to grow is kept, so that each step does not map and fault in fresh
// pages for it. Without them the surface is made to measure as any picture.
QImage LabelRenderer::newSurface(QSize size) {
    m_surface = QImage(); // frees the pixels for reuse, unless the window holds a copy
    if (m_paintThreads == 0) {
        m_surfacePixels.reset();
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    const qsizetype stride = qsizetype(size.width()) * 4;
    const size_t bytes = size_t(stride) * size_t(size.height());
    auto& kept = m_surfacePixels;
    if (!kept || kept->shown || kept->size < bytes || kept->size > 2 * bytes) {
        kept = std::make_shared<SurfacePixels>();
        kept->size = bytes + bytes / 4;
        kept->bytes.reset(new (std::nothrow) uchar[kept->size]);
        if (!kept->bytes) {
            kept.reset();
            return QImage(size, QImage::Format_ARGB32_Premultiplied);
        }
    }
    kept->shown = true;
    auto* holder = new std::shared_ptr<SurfacePixels>(kept);
    return QImage(
        kept->bytes.get(), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            auto* pixels = static_cast<std::shared_ptr<SurfacePixels>*>(info);
            (*pixels)->shown = false;
            delete pixels;
        },
        holder);
}

void LabelRenderer::expectRedraw(const LabelStyle& style) {
    if (!paintThreadsStarted() || !m_haveSignature)
        return;
    LabelStyle signature = style;
    signature.labelText.clear();
    if (!(signature == m_signature))
        m_workers->expectWork();
}

PaintWorkers& LabelRenderer::workers() {
    if (!m_workers)
        m_workers = std::make_unique<PaintWorkers>(m_paintThreads);
    return *m_workers;
}

void LabelRenderer::setPaintThreads(int threads) {
    m_paintThreads = std::max(threads, 0);
    m_workers.reset();
    m_bandFills.clear();
    // Pictures on kept pixels (a little larger than they need) leave with the helpers; the next
    // pass draws them again on pixels of their own.
    if (m_picturePixels && m_paintThreads == 0)
        m_layers.clear();
    m_picturePixels.reset();
    if (m_paintThreads > 0)
        m_picturePixels = std::make_unique<PicturePixels>();
    m_layers.setPixels(m_picturePixels.get());
    // The kept surface pixels go with the helpers; the picture moves to pixels of its own size.
    if (m_paintThreads == 0 && m_surfacePixels) {
        m_surface = m_surface.copy();
        m_surfacePixels.reset();
    }
    m_windowMeasures.setMeasureAhead(m_paintThreads > 0);
}

// The outlines depend on the font; each layer's pictures on its own paint as well. A slider of
// the editor changes one of them at a time, so only what it touched is drawn again (pictures
// are keyed by place too, so a moved shadow or another alignment never reuses a wrong one).
bool LabelRenderer::forgetAppearanceUnlessSame(const LabelStyle& style, double ratio) {
    LabelStyle signature = style;
    signature.labelText.clear();
    if (m_haveSignature && ratio == m_ratio && signature == m_signature)
        return true;
    const LabelStyle& old = m_signature;
    // Outlines and pictures at another ratio are of another size.
    const bool sameFont =
        m_haveSignature && ratio == m_ratio && signature.fontName == old.fontName &&
        signature.fontSize == old.fontSize && signature.fontBold == old.fontBold &&
        signature.fontItalic == old.fontItalic && signature.fontUnderline == old.fontUnderline &&
        signature.fontCharset == old.fontCharset;
    if (!sameFont) {
        m_layers.clear();
        m_glyphPaths.clear();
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
    m_ratio = ratio;
    return false;
}

int LabelRenderer::fontStyleFor(const LabelStyle& style, const QString& family) {
    // Kept over changes of size: asking the font database waits for its lock, which a window
    // measured ahead holds while the font system matches a font.
    const int requested = RequestedFontStyle(style);
    if (m_fontStyle < 0 || m_fontStyleFamily != family || m_fontStyleRequested != requested) {
        m_fontStyle = ResolveFontStyle(family, requested);
        m_fontStyleFamily = family;
        m_fontStyleRequested = requested;
    }
    return m_fontStyle;
}

// Widths, offsets and texture tiles are in logical pixels of the appearance: at another pixel
// ratio they scale with it, so the label looks the same, only sharper.
LabelRenderer::LayerPaints LabelRenderer::paintsFor(const LabelStyle& style, double ratio) {
    const float penWidth = float(BorderPenWidth(style.borderWidth, style.borderUnderText) * ratio);
    const bool bevel = style.smoothCorners != 0;
    auto scaled = [ratio](QBrush brush) {
        if (ratio != 1 && brush.style() == Qt::TexturePattern)
            brush.setTransform(brush.transform() * QTransform::fromScale(ratio, ratio));
        return brush;
    };
    LayerPaints p;
    if (style.text.visible)
        p.text.brush = scaled(elementBrush(style.text, m_textCache));
    if (style.border.visible)
        p.border.pen =
            outlinePen(scaled(elementBrush(style.border, m_borderCache)), penWidth, bevel);
    if (style.shadow.visible) {
        const QBrush b = scaled(elementBrush(style.shadow, m_shadowCache));
        p.shadow.brush = b;
        if (style.border.visible)
            p.shadow.pen = outlinePen(b, penWidth, bevel);
        p.shadow.offset = QPointF(style.shadowOffsetX, style.shadowOffsetY) * ratio;
    }
    return p;
}

void UseSingleThreadedRaster() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
