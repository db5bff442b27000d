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
    if (e.fillMode == FillMode::Texture && !e.textureData.isEmpty())
        return cache.brush(e.textureData, e.textureRotation, e.colourAdjust, e.alpha,
                           e.textureFile);
    // The pixels of a texture no longer shown would keep another's out of the texture memory.
    cache.clear();
    if (e.fillMode == FillMode::Colour)
        return QBrush(QColor::fromRgba(ToArgb(e.colour, e.alpha)));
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

    // The surface: kept from the last pass when its size is the same. Its painters work in
    // device pixels, so it carries the ratio only while it is handed out.
    RenderedLabel out;
    const bool sameSurface = !m_surface.isNull() && m_surface.size() == size;
    const QString& family = metrics.drawnFamily.isEmpty() ? style.fontName : metrics.drawnFamily;
    const bool overlays = context.debugDraw || (context.readingStale && context.progMode == 0);
    // A pass asked to draw exactly what the last one drew (a reading that repeats the one on
    // show, every poll) is answered before the text is laid out again: the same text in the
    // same face measures the box the last pass measured.
    PassInputs inputs{style.labelText, family, fontStyleFor(style, family), metrics.italicShift};
    m_layers.beginPass();
    // A texture that waits for memory is tried again by a pass drawn anew.
    const bool texturesWaiting = m_textCache.waitingForMemory() ||
                                 m_shadowCache.waitingForMemory() ||
                                 m_borderCache.waitingForMemory();
    if (sameSurface && sameAppearance && !texturesWaiting && m_lastInputs == inputs &&
        *m_lastOverlays == Overlays{context.debugDraw, overlays, context.indicatorPos,
                                    context.indicatorSize, m_lastOverlays->box}) {
        out.image = m_surface;
        out.boundingBox = m_lastOverlays->box;
        return out;
    }
    m_lastInputs.reset();
    if (!sameSurface) {
        m_surface = newSurface(size);
        m_lastIncremental = false;
    }
    if (m_surface.isNull())
        return out;
    m_surface.setDevicePixelRatio(1);

    // The font style with its fallback, the pens and brushes, then the text outline; the
    // shadow is the same outline moved by its offset, and italics move both left by the shift.
    const int fontStyle = inputs.fontStyle;
    const LayerPaints paints = paintsFor(style, ratio);
    TextOutline outline =
        OutlineText(style.labelText, family, fontStyle, float(LabelEmSize(style) * ratio),
                    QSizeF(size), style.alignment, style.lineAlignment, m_glyphPaths);
    // Each glyph starts a whole number of (logical) pixels after the line does, half a pixel at
    // most from where its advance puts it: its pictures then serve every place it is shown at,
    // such as a clock's digits.
    for (OutlinePiece& piece : outline.pieces) {
        const qreal after = piece.origin.x() - outline.box.x();
        piece.origin.setX(outline.box.x() + std::round(after / ratio) * ratio);
    }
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
        const std::vector<GlyphLayerCache::Placement> pictures = m_layers.picturesOf(w.request);
        const auto& keys = m_layers.keysOf(w.request);
        const std::vector<int> groupOf = InkGroups(pictures);
        PlacedLayer l{w.layer,
                      w.paint,
                      w.base,
                      placed.size(),
                      pictures.size(),
                      {},
                      PaintsOnThisThread(w.paint->pen, w.paint->brush)};
        // Each group is listed from its first glyph on: InkGroups names groups by that glyph.
        std::vector<size_t> groupNumber(pictures.size(), 0);
        for (size_t i = 0; i < pictures.size(); ++i) {
            placed.push_back(
                {keys[i], QRect(pictures[i].at, pictures[i].layer->image.size()), groupOf[i]});
            if (groupOf[i] < 0)
                continue;
            if (groupOf[i] == int(i)) {
                groupNumber[i] = l.groups.size();
                l.groups.emplace_back();
            }
            l.groups[groupNumber[size_t(groupOf[i])]].push_back(l.first + i);
        }
        layers.push_back(std::move(l));
    }

    // Only the rectangles of glyphs that changed are put together again, as long as nothing
    // else on the surface changed: no overlay on top. A layer drawn from its whole outline (two
    // glyphs sharing ink, such as the fours of ":44") is drawn again within those rectangles
    // only: outside them its pixels are those of the glyphs there, which did not change. Only
    // for paints drawn here, which give the same pixels on any part of the surface.
    bool incremental = !overlays;
    for (const PlacedLayer& l : layers)
        incremental = incremental && !l.whole();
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
    if (m_paintThreads == 0) {
        ReleaseScratchPicture();
        m_groupScratch.clear();
    }

    m_lastPlaced = std::move(placed);
    m_lastOverlays = overlaysNow;
    m_lastInputs = std::move(inputs);
    m_lastIncremental = incremental;
    m_surface.setDevicePixelRatio(ratio);
    out.image = m_surface;
    out.changed = dirty.boundingRect();
    return out;
}

namespace {

// A transparent picture over `rect` of the surface, on pixels of `pixels`, for glyphs that share
// ink drawn together. They are drawn into a picture first and the picture blended on, the steps
// of a glyph picture: their stroke and fill blended onto the surface one after the other would
// round differently from the glyphs around them, put together from their pictures.
QImage MakeGroupPicture(std::vector<quint32>& pixels, const QRect& rect) {
    const size_t count = size_t(rect.width()) * size_t(rect.height());
    if (pixels.size() < count)
        pixels.resize(count);
    std::fill_n(pixels.begin(), count, 0u);
    return QImage(reinterpret_cast<uchar*>(pixels.data()), rect.width(), rect.height(),
                  rect.width() * 4, QImage::Format_ARGB32_Premultiplied);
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

// Clears `dirty` and puts every layer back within it. A layer whose glyphs share ink and that
// the raster engine has to draw is painted from its whole outline, with a painter made when
// first needed and left to the caller.
void LabelRenderer::composeLayers(QPainter*& painter, const std::vector<PlacedLayer>& layers,
                                  const std::vector<Placed>& placed, const TextOutline& outline,
                                  const QRegion& dirty) {
    const std::vector<GroupPicture> groups = drawGroups(layers, placed, outline, dirty);
    // A full redraw is put together in bands of rows side by side, unless a layer drawn from its
    // whole outline needs the raster engine's own stroke or texture fill.
    bool bands = dirty == QRegion(m_surface.rect()) && m_surface.height() >= 64;
    for (const PlacedLayer& l : layers)
        bands = bands && !l.whole();
    if (bands) {
        composeInBands(layers, placed, groups);
        return;
    }
    for (const QRect& r : dirty) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(m_surface.scanLine(y)) + r.left(), r.width(), 0);
    }
    for (const PlacedLayer& l : layers) {
        if (l.whole()) {
            if (!painter) {
                painter = new QPainter(&m_surface);
                painter->setRenderHint(QPainter::Antialiasing);
            }
            l.paint->paint(*painter, outlineOf(outline, l, nullptr));
            continue;
        }
        // Blending bypasses the painter: finish what it has drawn first.
        if (painter) {
            delete painter;
            painter = nullptr;
        }
        for (size_t i = l.first; i < l.first + l.count; ++i) {
            if (placed[i].group >= 0)
                continue;
            const GlyphLayerCache::Layer* picture = m_layers.find(placed[i].key);
            if (!picture || picture->image.isNull())
                continue;
            for (const QRect& r : dirty)
                BlendPicture(m_surface, picture->image, placed[i].rect.topLeft(), picture->colour,
                             r);
        }
        for (const GroupPicture& g : groups) {
            if (g.layer != &l)
                continue;
            for (const QRect& r : dirty)
                BlendPicture(m_surface, g.picture, g.rect.topLeft(), g.colour, r);
        }
    }
}

QRect LabelRenderer::groupRect(const std::vector<Placed>& placed,
                               const std::vector<size_t>& group) {
    QRect r;
    for (size_t i : group)
        r |= placed[i].rect;
    return r;
}

namespace {

// The glyphs of `layer` among `pieces` (indices into the pass's pictures), or all of them.
std::vector<const OutlinePiece*> piecesOf(const TextOutline& outline, size_t first,
                                          const std::vector<size_t>* pieces) {
    std::vector<const OutlinePiece*> chosen;
    for (size_t i = 0; i < outline.pieces.size(); ++i) {
        if (!pieces || std::find(pieces->begin(), pieces->end(), first + i) != pieces->end())
            chosen.push_back(&outline.pieces[i]);
    }
    return chosen;
}

} // namespace

// The outline of the glyphs `pieces` of `layer`, or of all of them, together.
QPainterPath LabelRenderer::outlineOf(const TextOutline& outline, const PlacedLayer& layer,
                                      const std::vector<size_t>* pieces) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const OutlinePiece* piece : piecesOf(outline, layer.first, pieces))
        path.addPath(piece->path.translated(piece->origin + layer.base));
    return path;
}

// Their stroke: the glyphs' strokes, made for their pictures, put together (the stroker takes
// each closed piece of a path on its own).
QPainterPath LabelRenderer::strokeOf(const TextOutline& outline, const PlacedLayer& layer,
                                     const std::vector<size_t>* pieces) {
    QPainterPath stroke;
    stroke.setFillRule(Qt::WindingFill);
    for (const OutlinePiece* piece : piecesOf(outline, layer.first, pieces)) {
        const QPainterPath* glyph = m_layers.strokeOf(piece->key, layer.paint->pen);
        if (!glyph)
            return StrokeOutline(outlineOf(outline, layer, pieces), layer.paint->pen);
        stroke.addPath(glyph->translated(piece->origin + layer.base));
    }
    return stroke;
}

// The pictures of the pass's groups of glyphs sharing ink that touch `region`, each over its
// group's whole rectangle whatever part of it is needed, so that a group's pixels do not depend
// on what else changed. A picture is drawn in strips of rows, a job each, and kept for a while
// in the form it is blended in: a clock meets the same group again (the fours of ":44") a
// minute later.
std::vector<LabelRenderer::GroupPicture>
LabelRenderer::drawGroups(const std::vector<PlacedLayer>& layers, const std::vector<Placed>& placed,
                          const TextOutline& outline, const QRegion& region) {
    ++m_groupPass;
    std::vector<GroupPicture> groups;
    struct Fresh {
        size_t group;
        std::vector<Placed> members;
    };
    std::vector<Fresh> fresh;
    struct Strip {
        size_t group;
        int top, height;
        QPainterPath fill, stroke;
    };
    std::vector<Strip> strips;
    for (const PlacedLayer& l : layers) {
        if (l.whole())
            continue;
        const bool stroked = l.paint->pen.style() != Qt::NoPen;
        for (const std::vector<size_t>& members : l.groups) {
            const QRect rect = groupRect(placed, members) & m_surface.rect();
            if (rect.isEmpty() || !region.intersects(rect))
                continue;
            std::vector<Placed> signature;
            for (size_t i : members)
                signature.push_back(placed[i]);
            auto kept =
                std::find_if(m_groupCache.begin(), m_groupCache.end(), [&](const KeptGroup& k) {
                    return k.layer == l.layer && k.members == signature;
                });
            if (kept != m_groupCache.end()) {
                kept->lastUse = m_groupPass;
                groups.push_back({&l, rect, kept->picture, kept->colour});
                continue;
            }
            const size_t n = groups.size();
            groups.push_back({&l, rect, MakeGroupPicture(scratchOf(int(n)), rect), 0});
            fresh.push_back({n, std::move(signature)});
            // Each strip fills copies of its own: the raster engine writes into a path it fills.
            const QPainterPath fill = outlineOf(outline, l, &members);
            const QPainterPath stroke = stroked ? strokeOf(outline, l, &members) : QPainterPath();
            const int stripHeight = std::max(32, (rect.height() + 3) / 4);
            for (int top = 0; top < rect.height(); top += stripHeight)
                strips.push_back({n, top, std::min(stripHeight, rect.height() - top),
                                  deepCopy(fill), stroked ? deepCopy(stroke) : QPainterPath()});
        }
    }
    auto draw = [&](int i) {
        Strip& s = strips[size_t(i)];
        GroupPicture& g = groups[s.group];
        const LayerPaint& paint = *g.layer->paint;
        QImage rows(g.picture.bits() + s.top * g.picture.bytesPerLine(), g.rect.width(), s.height,
                    g.picture.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        PaintPathIntoPicture(rows, g.rect.topLeft() + QPoint(0, s.top), s.fill, QPointF(0, 0),
                             paint.pen, paint.brush,
                             paint.pen.style() != Qt::NoPen ? &s.stroke : nullptr);
    };
    if (strips.size() > 1) {
        workers().run(int(strips.size()), draw);
    } else {
        for (size_t i = 0; i < strips.size(); ++i)
            draw(int(i));
    }
    // Pictures of one plain colour are kept and blended as their coverage, as glyph pictures
    // are; the others leave the scratch pixels for pixels of their own.
    for (Fresh& f : fresh) {
        GroupPicture& g = groups[f.group];
        if (g.layer->paint->plainColour(g.colour))
            g.picture = CoverageOf(g.picture);
        else
            g.picture = g.picture.copy();
        m_groupCache.push_back(
            {g.layer->layer, std::move(f.members), g.picture, g.colour, m_groupPass});
    }
    // Kept while they may come back within a minute of passes, a few at most.
    std::erase_if(m_groupCache,
                  [&](const KeptGroup& k) { return m_groupPass - k.lastUse > kGroupPassesKept; });
    while (m_groupCache.size() > kGroupsKept) {
        m_groupCache.erase(std::min_element(
            m_groupCache.begin(), m_groupCache.end(),
            [](const KeptGroup& a, const KeptGroup& b) { return a.lastUse < b.lastUse; }));
    }
    return groups;
}

void LabelRenderer::composeInBands(const std::vector<PlacedLayer>& layers,
                                   const std::vector<Placed>& placed,
                                   const std::vector<GroupPicture>& groups) {
    const int width = m_surface.width(), height = m_surface.height();
    // The bands depend on the surface alone, never on the number of threads, so that the
    // pixels do not either.
    const int bandHeight = std::max(32, (height + 3) / 4);
    const int bands = (height + bandHeight - 1) / bandHeight;
    // Per layer: the pictures of its glyphs alone and those of its groups.
    struct BandLayer {
        const PlacedLayer* layer;
        std::vector<GlyphLayerCache::Placement> pictures;
        std::vector<const GroupPicture*> groups;
    };
    std::vector<BandLayer> parts;
    for (const PlacedLayer& l : layers) {
        BandLayer part{&l, {}, {}};
        for (size_t i = l.first; i < l.first + l.count; ++i) {
            if (placed[i].group >= 0)
                continue;
            const GlyphLayerCache::Layer* picture = m_layers.find(placed[i].key);
            if (picture && !picture->image.isNull())
                part.pictures.push_back({picture, placed[i].rect.topLeft()});
        }
        for (const GroupPicture& g : groups) {
            if (g.layer == &l)
                part.groups.push_back(&g);
        }
        parts.push_back(std::move(part));
    }
    // Each band is an image of its own over the surface's rows, so that no two threads touch
    // the same image (even reading a shared one's lines counts its detaching).
    uchar* bits = m_surface.bits();
    const qsizetype stride = m_surface.bytesPerLine();
    auto compose = [&](int b) {
        const int top = b * bandHeight, bottom = std::min(height, top + bandHeight);
        QImage band(bits + top * stride, width, bottom - top, stride,
                    QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < band.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(band.scanLine(y)), width, 0);
        for (const BandLayer& part : parts) {
            for (const GlyphLayerCache::Placement& picture : part.pictures)
                BlendPicture(band, picture.layer->image, picture.at - QPoint(0, top),
                             picture.layer->colour, band.rect());
            for (const GroupPicture* g : part.groups)
                BlendPicture(band, g->picture, g->rect.topLeft() - QPoint(0, top), g->colour,
                             band.rect());
        }
    };
    PaintWorkers& threads = workers();
    if (threads.threads() == 0) {
        for (int b = 0; b < bands; ++b)
            compose(b);
        return;
    }
    threads.run(bands, compose);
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
        if (m_allocateSurface) {
            QImage given = m_allocateSurface(size);
            if (given.size() == size && given.format() == QImage::Format_ARGB32_Premultiplied)
                return given;
        }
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
    m_groupScratch.clear();
    // Pictures on kept pixels (a little larger than they need) leave with the helpers; the next
    // pass draws them again on pixels of their own.
    if (m_picturePixels && m_paintThreads == 0) {
        m_layers.clear();
        m_groupCache.clear();
    }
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
    m_groupCache.clear();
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
    // A hidden element gives its texture's pixels back, as one painted with a colour does.
    for (auto [visible, cache] : {std::pair{style.text.visible, &m_textCache},
                                  std::pair{style.border.visible, &m_borderCache},
                                  std::pair{style.shadow.visible, &m_shadowCache}})
        if (!visible)
            cache->clear();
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
