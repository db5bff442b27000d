#pragma once

#include "render/labelfont.h"

#include <QBrush>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <vector>

class PaintWorkers;
class PicturePixels;
class QPainter;

// The renderer's memory between redraws: one small premultiplied picture per glyph and layer
// (shadow, border, text) at the place it was drawn, so that a clock tick draws only the digits
// that changed. Pictures are looked up by layer, glyph and position, drawn when missing, and
// trimmed, least recently used first, to a few times what one pass uses or what the passes of
// about the last minute used, whichever is more (within a byte budget): enough for a clock's
// seconds to find every digit they need again, while the pictures of minutes and hours gone by
// leave instead of piling up over the hours. The owner empties the cache whenever the
// appearance changes, since every picture depends on it. Missing pictures of a pass are drawn
// together, side by side, each glyph's stroke made once for all its layers. A picture without a
// texture is looked up by the fraction of a pixel its glyph lies at rather than by its place, so
// that a digit drawn once serves every place that shows it (the glyphs of a line lie on whole
// pixels from the line's start).

/// What one layer paints: a stroke, a fill, or both (the shadow strokes first, then fills).
struct LayerPaint {
    QPen pen = Qt::NoPen;
    QBrush brush = Qt::NoBrush;
    QPointF offset;

    bool active() const { return pen.style() != Qt::NoPen || brush.style() != Qt::NoBrush; }
    /// True when the layer paints with one plain colour only, given in `colour` (its RGB).
    bool plainColour(QRgb& colour) const;
    /// True when a glyph's picture is the same wherever it lies on the surface, but for the
    /// fraction of a pixel it is moved by (textures are anchored at the surface's origin).
    bool samePixelsAnywhere() const;
    /// Strokes, then fills `path` on `painter` (on the calling thread).
    void paint(QPainter& painter, const QPainterPath& path) const;
};

class GlyphLayerCache {
public:
    /// A picture's layer and glyph, and where the glyph lies: on the surface for a textured
    /// picture, within its pixel (from 0 to 1) for the others.
    struct Key {
        int layer;
        QString glyph;
        double x, y;
        bool operator==(const Key&) const = default;
    };
    struct Layer {
        /// Null when a textured glyph falls outside the surface. Alpha8 when the layer paints
        /// with one plain colour: then it is the coverage of `colour`, a quarter of the bytes.
        QImage image;
        QPoint at;       ///< top-left corner of `image` from the whole pixel of its key's place
        QRgb colour = 0; ///< the opaque colour of an Alpha8 `image`
        bool anywhere = false; ///< serves every place (see Key), not one
        quint64 lastUse = 0;
        quint64 shownSince = 0; ///< the first pass of the passes in a row that used it
    };

    /// Pictures beyond this many bytes are dropped, least recently used first (never those of
    /// the pass being drawn).
    static constexpr qint64 kBudgetBytes = 3 * 1024 * 1024;
    /// Within the budget, the cache keeps this many times the bytes of the last pass...
    static constexpr int kPassesKept = 3;
    /// ...and every picture used in one of this many passes before the current one, unless it
    /// belongs to one place and was used in kLongShowPasses passes in a row before it left. A
    /// clock with seconds comes back to each digit once a minute (its tens of seconds 51 ticks
    /// apart at most); trimmed to a few passes' worth alone, least recently used first, the
    /// cache would throw away just the digit the next ticks ask for again. A textured minute
    /// or hour digit gone by, shown for half a minute or more without a break, is not part of
    /// such a round and leaves first; a digit without a texture is the seconds' digit too.
    static constexpr quint64 kRecentPasses = 64;
    static constexpr quint64 kLongShowPasses = 30;

    /// Drops every picture.
    void clear();
    /// Drops the pictures of one layer (its paint changed; the others still hold).
    void clearLayer(int layer);
    /// Starts a drawing pass: pictures used from now on belong to it, the counters start again.
    void beginPass();

    /// Asks for the pictures of layer `layer` for every piece of an outline moved by `shift`, on
    /// a surface of `surface` pixels: those drawn before at the same place are reused, the
    /// others are queued to be drawn with `paint` by drawQueued. `pieces` and `paint` must live
    /// until then. Returns the number of the request for picturesOf and keysOf.
    int request(int layer, const std::vector<OutlinePiece>& pieces, const LayerPaint& paint,
                QPointF shift, QSize surface);
    /// Draws what the requests since beginPass queued on `workers`: first each glyph's stroke,
    /// once for the shadow and the border, then every picture as a job of its own.
    void drawQueued(PaintWorkers& workers);
    /// A picture and where its top-left corner lies on the surface.
    struct Placement {
        const Layer* layer;
        QPoint at;
    };
    /// The pictures of request `request`, in the order of its pieces; valid until the next
    /// drawQueued or change of the cache.
    std::vector<Placement> picturesOf(int request);
    /// The keys of the pictures of request `request`, in the same order.
    const std::vector<Key>& keysOf(int request) const { return m_requests[request].keys; }
    /// A picture already in the cache, or null.
    const Layer* find(const Key& key) const;
    /// The outline of `glyph` stroked with `pen` in the glyph's own coordinates, when a picture
    /// drawn with that pen made it; null otherwise. Valid until the next drawQueued.
    const QPainterPath* strokeOf(const QString& glyph, const QPen& pen) const;

    /// Where new pictures get their pixels (kept for reuse while a drag goes on), or null for
    /// pixels of their own.
    void setPixels(PicturePixels* pixels) { m_pixels = pixels; }

    /// Trims the cache to its budget, keeping the pictures of the current pass.
    void trim();

    /// Bytes held in pictures now, and in those of the current pass.
    qint64 bytes() const { return m_bytes; }
    qint64 passBytes() const { return m_passBytes; }
    /// Pictures drawn anew and reused in the current pass.
    int drawn() const { return m_drawn; }
    int reused() const { return m_reused; }

private:
    struct Request {
        int layer;
        const LayerPaint* paint;
        QSize surface;
        std::vector<Key> keys;
        std::vector<QPoint> shifts; // from a key's place to the surface
    };
    /// A picture to draw: piece `piece` of the pass's outline in `request`.
    struct Queued {
        int request;
        const OutlinePiece* piece;
        QPointF at;   // the key's place
        bool clipped; // to the surface, for a textured picture
    };
    /// A glyph outline stroked with one pen, in the glyph's own coordinates.
    struct StrokeKey {
        QString glyph;
        double width, miterLimit;
        int join, cap;
        bool operator==(const StrokeKey&) const = default;
    };
    friend size_t qHash(const StrokeKey& key, size_t seed);
    static StrokeKey strokeKey(const QString& glyph, const QPen& pen);

    QHash<Key, Layer> m_layers;
    PicturePixels* m_pixels = nullptr;
    std::vector<Request> m_requests;
    std::vector<Queued> m_queued;
    QHash<StrokeKey, QPainterPath> m_strokes; // of the current pens; dropped with the pictures
    qint64 m_bytes = 0;
    qint64 m_passBytes = 0;
    quint64 m_pass = 0;
    int m_drawn = 0;
    int m_reused = 0;
};

size_t qHash(const GlyphLayerCache::Key& key, size_t seed = 0);

/// The pictures that have ink on a pixel of another (put together from them, a translucent
/// layer would show that pixel twice), in groups linked by such pixels: for each picture the
/// index of the first picture of its group, or -1 when it shares ink with none.
std::vector<int> InkGroups(const std::vector<GlyphLayerCache::Placement>& pictures);
