#include "render/glyphlayercache.h"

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

bool inkOverlaps(const GlyphLayerCache::Layer& a, const GlyphLayerCache::Layer& b) {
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
        }
        m_bytes += picture.image.sizeInBytes();
        m_layers.insert(key, std::move(picture));
        ++m_drawn;
    }
    m_pictures.clear();
    for (const Key& key : m_keys) {
        Layer& picture = m_layers[key];
        picture.lastUse = m_pass;
        m_pictures.push_back(&picture);
    }
    return m_pictures;
}

void GlyphLayerCache::trim() {
    if (m_bytes <= kBudgetBytes)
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
        if (m_bytes <= kBudgetBytes * 3 / 4)
            break;
        auto it = m_layers.find(key);
        m_bytes -= it->image.sizeInBytes();
        m_layers.erase(it);
    }
}
