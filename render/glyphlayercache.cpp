#include "render/glyphlayercache.h"

#include "render/layerblend.h"
#include "render/pathpaint.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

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

// Whether the picture has ink at surface pixel (x, y), which must lie inside it.
bool inkAt(const GlyphLayerCache::Layer& p, int x, int y) {
    const uchar* line = p.image.constScanLine(y - p.at.y());
    if (p.image.format() == QImage::Format_Alpha8)
        return line[x - p.at.x()] != 0;
    return qAlpha(reinterpret_cast<const QRgb*>(line)[x - p.at.x()]) != 0;
}

bool inkOverlaps(const GlyphLayerCache::Layer& a, const GlyphLayerCache::Layer& b) {
    if (a.image.isNull() || b.image.isNull())
        return false;
    const QRect common = QRect(a.at, a.image.size()).intersected(QRect(b.at, b.image.size()));
    for (int y = common.top(); y <= common.bottom(); ++y) {
        for (int x = common.left(); x <= common.right(); ++x) {
            if (inkAt(a, x, y) && inkAt(b, x, y))
                return true;
        }
    }
    return false;
}

} // namespace

bool LayerPaint::plainColour(QRgb& colour) const {
    const bool stroked = pen.style() != Qt::NoPen;
    const bool filled = brush.style() != Qt::NoBrush;
    if (stroked && pen.brush().style() != Qt::SolidPattern)
        return false;
    if (filled && brush.style() != Qt::SolidPattern)
        return false;
    if (!stroked && !filled)
        return false;
    const QRgb penColour = pen.brush().color().rgb() & 0xffffff;
    const QRgb fillColour = brush.color().rgb() & 0xffffff;
    if (stroked && filled && penColour != fillColour)
        return false;
    colour = stroked ? penColour : fillColour;
    return true;
}

void LayerPaint::paint(QPainter& painter, const QPainterPath& path) const {
    PaintPathOnThisThread(painter, path, pen, brush);
}

size_t qHash(const GlyphLayerCache::Key& key, size_t seed) {
    return qHashMulti(seed, key.layer, key.glyph, key.x, key.y);
}

bool InkOverlaps(const std::vector<const GlyphLayerCache::Layer*>& pictures) {
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            if (inkOverlaps(*pictures[i], *pictures[j]))
                return true;
    return false;
}

void GlyphLayerCache::clear() {
    m_layers.clear();
    m_bytes = 0;
}

void GlyphLayerCache::clearLayer(int layer) {
    for (auto it = m_layers.begin(); it != m_layers.end();) {
        if (it.key().layer == layer) {
            m_bytes -= it->image.sizeInBytes();
            it = m_layers.erase(it);
        } else {
            ++it;
        }
    }
}

void GlyphLayerCache::beginPass() {
    ++m_pass;
    m_drawn = m_reused = 0;
    m_passBytes = 0;
}

const std::vector<const GlyphLayerCache::Layer*>&
GlyphLayerCache::picturesFor(int layer, const std::vector<OutlinePiece>& pieces,
                             const LayerPaint& paint, QPointF shift, QSize surface) {
    // First make sure every picture exists, then take their addresses: an insertion may move
    // the pictures already in the table.
    m_keys.clear();
    for (const OutlinePiece& piece : pieces) {
        const QPointF at = piece.origin + shift;
        const Key key{layer, piece.key, at.x(), at.y()};
        m_keys.push_back(key);
        if (m_layers.contains(key)) {
            ++m_reused;
            continue;
        }
        const QRect r = layerRect(piece.path, paint, at).intersected(QRect(QPoint(0, 0), surface));
        Layer picture;
        picture.at = r.topLeft();
        if (!r.isEmpty()) {
            picture.image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
            picture.image.fill(Qt::transparent);
            QPainter lp(&picture.image);
            lp.setRenderHint(QPainter::Antialiasing);
            // Only the painter moves, so texture tiles stay anchored at the surface origin.
            lp.translate(-r.topLeft());
            paint.paint(lp, piece.path.translated(at));
            lp.end();
            if (paint.plainColour(picture.colour))
                picture.image = CoverageOf(picture.image);
        }
        m_bytes += picture.image.sizeInBytes();
        m_layers.insert(key, std::move(picture));
        ++m_drawn;
    }
    m_pictures.clear();
    for (const Key& key : m_keys) {
        Layer& picture = m_layers[key];
        if (picture.lastUse != m_pass)
            m_passBytes += picture.image.sizeInBytes();
        picture.lastUse = m_pass;
        m_pictures.push_back(&picture);
    }
    return m_pictures;
}

const GlyphLayerCache::Layer* GlyphLayerCache::find(const Key& key) const {
    const auto it = m_layers.constFind(key);
    return it == m_layers.cend() ? nullptr : &*it;
}

void GlyphLayerCache::trim() {
    const qint64 budget = std::min(kBudgetBytes, kPassesKept * m_passBytes);
    if (m_bytes <= budget)
        return;
    std::vector<std::pair<quint64, Key>> byAge;
    byAge.reserve(m_layers.size());
    for (auto it = m_layers.cbegin(); it != m_layers.cend(); ++it) {
        if (it->lastUse != m_pass)
            byAge.emplace_back(it->lastUse, it.key());
    }
    std::sort(byAge.begin(), byAge.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [age, key] : byAge) {
        if (m_bytes <= budget)
            break;
        auto it = m_layers.find(key);
        m_bytes -= it->image.sizeInBytes();
        m_layers.erase(it);
    }
}
