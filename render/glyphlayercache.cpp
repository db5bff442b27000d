/*
 * Keeps pictures of painted glyphs from one pass to the next, so that only glyphs new to a layer
 * or to a subpixel place are drawn. A pass runs in a fixed order: beginPass(), a request() for
 * each layer, drawQueued() to draw on the workers what was missing, picturesOf() to fetch the
 * placed pictures, and trim() to drop old ones. Requests keep pointers to the caller's pieces and
 * paints, which must therefore outlive drawQueued(). The pass number stamped on each picture tells
 * trim() what is in use.
 */
#include "render/glyphlayercache.h"

#include "render/layerblend.h"
#include "render/paintworkers.h"
#include "render/pathpaint.h"
#include "render/picturepixels.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace {

// Where a layer's picture of a glyph at `at` lies: the glyph's box and that of its stroke,
// with a pixel to spare.
QRect layerRect(const QRectF& glyphBox, const QRectF* strokeBox, QPointF at) {
    // A box from 2.3 to 5.2 across gives pixels 1 to 7: the corners passed to QRect are inclusive,
    // and the spare pixel leaves room for antialiased edges.
    QRectF r = glyphBox;
    if (strokeBox)
        r |= *strokeBox;
    r.translate(at);
    const int left = int(std::floor(r.left())) - 1;
    const int top = int(std::floor(r.top())) - 1;
    return QRect(QPoint(left, top),
                 QPoint(int(std::ceil(r.right())) + 1, int(std::ceil(r.bottom())) + 1));
}

// Whether the picture has ink at surface pixel (x, y), which must lie inside it.
bool inkAt(const GlyphLayerCache::Placement& p, int x, int y) {
    // Pictures of one plain colour may be kept as 8-bit coverage, the others as 32-bit pixels, so
    // the alpha is read according to the format.
    const QImage& image = p.layer->image;
    const uchar* line = image.constScanLine(y - p.at.y());
    if (image.format() == QImage::Format_Alpha8)
        return line[x - p.at.x()] != 0;
    return qAlpha(reinterpret_cast<const QRgb*>(line)[x - p.at.x()]) != 0;
}

bool inkOverlaps(const GlyphLayerCache::Placement& a, const GlyphLayerCache::Placement& b) {
    if (a.layer->image.isNull() || b.layer->image.isNull())
        return false;
    // Boxes that do not meet give an empty rectangle, whose bottom lies above its top, so the
    // loops do not run.
    const QRect common =
        QRect(a.at, a.layer->image.size()).intersected(QRect(b.at, b.layer->image.size()));
    for (int y = common.top(); y <= common.bottom(); ++y) {
        for (int x = common.left(); x <= common.right(); ++x) {
            if (inkAt(a, x, y) && inkAt(b, x, y))
                return true;
        }
    }
    return false;
}

} // namespace

// Tells whether the picture can be kept as coverage plus one colour. Alpha is left out of the
// comparison: a solid black stroke with a half-transparent black fill still counts as plain, since
// the difference lies in the coverage. `colour` is written only when the result is true.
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

// A texture is tied to surface coordinates, so moving the glyph by whole pixels would change what
// shows through it. request() then keys the picture by its full position instead of the fraction.
bool LayerPaint::samePixelsAnywhere() const {
    return (pen.style() == Qt::NoPen || pen.brush().style() != Qt::TexturePattern) &&
           brush.style() != Qt::TexturePattern;
}

void LayerPaint::paint(QPainter& painter, const QPainterPath& path) const {
    PaintPathOnThisThread(painter, path, pen, brush);
}

size_t qHash(const GlyphLayerCache::Key& key, size_t seed) {
    return qHashMulti(seed, key.layer, key.glyph, key.x, key.y);
}

// Returns for each picture the index of the first one in its group, or -1 where its ink touches no
// other. If 0 meets 2 and 1 meets 2, the first join makes 2 point to 0 and the second makes 1
// point to 0, so all three get 0.
std::vector<int> InkGroups(const std::vector<GlyphLayerCache::Placement>& pictures) {
    // Each group is named by its first picture; joining two keeps the smaller name.
    std::vector<int> first(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        first[i] = int(i);
    auto root = [&](int i) {
        while (first[size_t(i)] != i)
            i = first[size_t(i)];
        return i;
    };
    std::vector<bool> shares(pictures.size(), false);
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            if (!inkOverlaps(pictures[i], pictures[j]))
                continue;
            shares[i] = shares[j] = true;
            const int a = root(int(i)), b = root(int(j));
            first[size_t(std::max(a, b))] = std::min(a, b);
        }
    }
    std::vector<int> groups(pictures.size(), -1);
    // Names are read only after all pairs are joined, as a later join can still rename a group.
    for (size_t i = 0; i < pictures.size(); ++i)
        if (shares[i])
            groups[i] = root(int(i));
    return groups;
}

size_t qHash(const GlyphLayerCache::StrokeKey& key, size_t seed) {
    return qHashMulti(seed, key.glyph, key.width, key.miterLimit, key.join, key.cap);
}

void GlyphLayerCache::clear() {
    m_layers.clear();
    m_strokes.clear();
    m_bytes = 0;
}

// A key holds the layer's number but not its paint, so a layer whose paint changes must be cleared
// before its next request, or the old pictures are found again. The same goes for the surface size
// where pictures are clipped to it.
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

// The queue of the pass before must have been drawn by now: an entry dropped here would leave its
// empty placeholder in m_layers, where later requests take it for a finished picture.
void GlyphLayerCache::beginPass() {
    ++m_pass;
    m_drawn = m_reused = 0;
    m_passBytes = 0;
    m_requests.clear();
    m_queued.clear();
}

// Colour and brush are left out on purpose, so that a shadow and a border with equally shaped pens
// share one outline.
GlyphLayerCache::StrokeKey GlyphLayerCache::strokeKey(const QString& glyph, const QPen& pen) {
    return {glyph, pen.widthF(), pen.miterLimit(), int(pen.joinStyle()), int(pen.capStyle())};
}

int GlyphLayerCache::request(int layer, const std::vector<OutlinePiece>& pieces,
                             const LayerPaint& paint, QPointF shift, QSize surface) {
    Request req{layer, &paint, surface, {}, {}};
    req.keys.reserve(pieces.size());
    const int number = int(m_requests.size());
    const bool anywhere = paint.samePixelsAnywhere();
    for (const OutlinePiece& piece : pieces) {
        QPointF at = piece.origin + shift;
        QPoint whole;
        // A glyph at (12.25, -3.5) splits into the whole pixel (12, -4) and the fraction (0.25,
        // 0.5), and only the fraction enters the key. The same glyph at (40.25, 7.5) then reuses
        // the picture. Floor, unlike truncation, keeps the fraction positive left of and above the
        // origin.
        if (anywhere) {
            whole = QPoint(int(std::floor(at.x())), int(std::floor(at.y())));
            at -= QPointF(whole);
        }
        const Key key{layer, piece.key, at.x(), at.y()};
        req.keys.push_back(key);
        req.shifts.push_back(whole);
        auto found = m_layers.find(key);
        if (found != m_layers.end()) {
            // Counted once per pass, however often the glyph occurs; trim() derives its budget
            // from this sum.
            if (found->lastUse != m_pass)
                m_passBytes += found->image.sizeInBytes();
            // A picture last used in pass 7 and met again in pass 9 starts a new run; one used in
            // pass 8 continues its run.
            if (found->lastUse + 1 < m_pass)
                found->shownSince = m_pass;
            found->lastUse = m_pass;
            ++m_reused;
            continue;
        }
        // A place is kept for it now, so that the same glyph met again in this pass is not
        // drawn twice; its picture comes with drawQueued.
        Layer placeholder;
        placeholder.lastUse = placeholder.shownSince = m_pass;
        m_layers.insert(key, std::move(placeholder));
        m_queued.push_back({number, &piece, at, !anywhere});
        ++m_drawn;
    }
    m_requests.push_back(std::move(req));
    return number;
}

void GlyphLayerCache::drawQueued(PaintWorkers& workers) {
    if (m_queued.empty())
        return;
    // Strokes are kept for the pens of this pass only: a drag of the border width makes new
    // ones on every step.
    std::vector<StrokeKey> pens;
    for (const Request& r : m_requests) {
        if (r.paint->pen.style() != Qt::NoPen)
            pens.push_back(strokeKey({}, r.paint->pen));
    }
    // One stored stroke is taken as a sample. Its glyph is cleared so that only the pen's fields
    // are compared, and if no request uses that pen the whole table goes. This must come before
    // the pointers into m_strokes are taken below.
    if (!m_strokes.isEmpty()) {
        StrokeKey any = m_strokes.constBegin().key();
        any.glyph.clear();
        if (m_strokes.size() >= 1024 || std::find(pens.begin(), pens.end(), any) == pens.end())
            m_strokes.clear();
    }

    // What the jobs read is made ready here, on this thread: outlines are shared between
    // pieces and passes, and even asking a path for its box writes into it.
    struct Drawing {
        QRectF glyphBox, strokeBox;
        const QPainterPath* stroke = nullptr;
        QRect rect;         // on the surface
        bool split = false; // stroke and fill drawn as two jobs
        PictureFill fill;   // of a split picture, until blended
        Layer picture;
    };
    std::vector<Drawing> drawings(m_queued.size());
    struct Making {
        StrokeKey key;
        const QPainterPath* path;
        const QPen* pen;
        QPainterPath stroke;
        QRectF box;
    };
    std::vector<Making> making;
    for (const Queued& q : m_queued) {
        const QPen& pen = m_requests[q.request].paint->pen;
        if (pen.style() == Qt::NoPen)
            continue;
        const StrokeKey sk = strokeKey(q.piece->key, pen);
        // The shadow and the border usually ask for the same outline, so those already in the list
        // are skipped as well as those in the table.
        if (m_strokes.contains(sk) ||
            std::any_of(making.begin(), making.end(), [&](const Making& m) { return m.key == sk; }))
            continue;
        making.push_back({sk, &q.piece->path, &pen, {}, {}});
    }
    QHash<QString, QRectF> glyphBoxes;
    for (const Queued& q : m_queued) {
        if (!glyphBoxes.contains(q.piece->key))
            glyphBoxes.insert(q.piece->key, q.piece->path.boundingRect());
    }

    // Pens and brushes the raster engine would draw itself stay on this thread.
    bool ownPaint = true;
    for (const Request& r : m_requests)
        ownPaint = ownPaint && PaintsOnThisThread(r.paint->pen, r.paint->brush);
    // One unsuitable pen or brush keeps the whole pass on this thread. The code after each run
    // reads what its jobs wrote, so workers.run must return only when all of them are done.
    auto run = [&](int count, const std::function<void(int)>& job) {
        if (ownPaint) {
            workers.run(count, job);
        } else {
            for (int i = 0; i < count; ++i)
                job(i);
        }
    };

    // First the strokes, one per glyph and pen, each shared by the shadow and the border...
    run(int(making.size()), [&](int i) {
        making[i].stroke = StrokeOutline(*making[i].path, *making[i].pen);
        making[i].box = making[i].stroke.boundingRect();
    });
    QHash<StrokeKey, QRectF> strokeBoxes;
    for (Making& m : making) {
        strokeBoxes.insert(m.key, m.box);
        m_strokes.insert(m.key, std::move(m.stroke));
    }
    // Pointers into m_strokes are taken only now that all insertions are done, since growing a
    // QHash can move its values.
    for (size_t i = 0; i < m_queued.size(); ++i) {
        const Queued& q = m_queued[i];
        Drawing& d = drawings[i];
        d.glyphBox = glyphBoxes.value(q.piece->key);
        const QPen& pen = m_requests[q.request].paint->pen;
        if (pen.style() == Qt::NoPen)
            continue;
        const StrokeKey sk = strokeKey(q.piece->key, pen);
        d.stroke = &*m_strokes.constFind(sk);
        auto box = strokeBoxes.constFind(sk);
        // A stroke kept from an earlier pass has no box in this table yet; it is asked for here,
        // before the jobs share the path.
        if (box == strokeBoxes.cend())
            box = strokeBoxes.insert(sk, d.stroke->boundingRect());
        d.strokeBox = *box;
    }

    // ...then every picture, the largest first so that the helpers finish together. A picture
    // both stroked and filled (the shadow, the longest of them) is two jobs, its fill drawn on
    // its own and blended onto the stroke once both are done: the same steps as in one job.
    struct Job {
        int drawing;
        bool fillPart;
        qreal work;
    };
    std::vector<Job> jobs;
    std::vector<int> split;
    jobs.reserve(m_queued.size() + 4);
    for (size_t i = 0; i < m_queued.size(); ++i) {
        const Queued& q = m_queued[i];
        Drawing& d = drawings[i];
        const LayerPaint& paint = *m_requests[q.request].paint;
        // A clipped picture wholly outside the surface gets an empty rectangle. It is then not
        // split, stays a null image and is cached like that, at no cost in bytes.
        d.rect = layerRect(d.glyphBox, d.stroke ? &d.strokeBox : nullptr, q.at);
        if (q.clipped)
            d.rect &= QRect(QPoint(0, 0), m_requests[q.request].surface);
        const QRectF box = d.stroke ? d.strokeBox : d.glyphBox;
        const qreal area = box.width() * box.height();
        d.split = d.stroke && paint.brush.style() != Qt::NoBrush && !d.rect.isEmpty() &&
                  PaintsOnThisThread(paint.pen, paint.brush);
        // With a stroke box of 20 by 30 and a glyph box of 18 by 28, a split picture gives jobs of
        // 600 and 504; unsplit it counts as 1200, for its two paintings.
        if (d.split) {
            split.push_back(int(i));
            jobs.push_back({int(i), false, area});
            jobs.push_back({int(i), true, d.glyphBox.width() * d.glyphBox.height()});
        } else {
            const bool both = d.stroke && paint.brush.style() != Qt::NoBrush;
            jobs.push_back({int(i), false, area * (both ? 2 : 1)});
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const Job& a, const Job& b) { return a.work > b.work; });
    run(int(jobs.size()), [&](int n) {
        const Job& job = jobs[n];
        const Queued& q = m_queued[job.drawing];
        const LayerPaint& paint = *m_requests[q.request].paint;
        Drawing& d = drawings[job.drawing];
        const QRect& r = d.rect;
        // The two jobs of a split picture may run at the same time: this one writes only d.fill,
        // the other only d.picture.
        if (job.fillPart) {
            d.fill = FillOfPicture(r.size(), r.topLeft(), q.piece->path, q.at, paint.brush);
            return;
        }
        Layer& picture = d.picture;
        picture.at = r.topLeft();
        if (r.isEmpty())
            return;
        picture.image = m_pixels ? m_pixels->picture(r.size())
                                 : QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
        if (picture.image.isNull())
            return;
        // A new QImage holds undefined pixels, and the painting blends onto what is there.
        picture.image.fill(Qt::transparent);
        PaintPathIntoPicture(picture.image, r.topLeft(), q.piece->path, q.at, paint.pen,
                             d.split ? QBrush(Qt::NoBrush) : paint.brush, d.stroke);
        // A split picture must keep its 32-bit pixels until the fill is blended in, so its
        // coverage is taken in the next run.
        if (!d.split && paint.plainColour(picture.colour))
            picture.image = CoverageOf(picture.image);
    });
    run(int(split.size()), [&](int n) {
        const Queued& q = m_queued[split[n]];
        const LayerPaint& paint = *m_requests[q.request].paint;
        Drawing& d = drawings[split[n]];
        if (!d.picture.image.isNull())
            BlendOntoPicture(d.picture.image, d.fill);
        // Released even where the picture could not be allocated, so that no fill outlasts its
        // use.
        d.fill = {};
        if (!d.picture.image.isNull() && paint.plainColour(d.picture.colour))
            d.picture.image = CoverageOf(d.picture.image);
    });

    for (size_t i = 0; i < m_queued.size(); ++i) {
        const Queued& q = m_queued[i];
        // The same layer, glyph and position as in request() lead back to the placeholder. It held
        // no bytes, so the new picture's size is simply added to both sums.
        Layer& slot = m_layers[Key{m_requests[q.request].layer, q.piece->key, q.at.x(), q.at.y()}];
        Layer& drawn = drawings[i].picture;
        drawn.lastUse = drawn.shownSince = m_pass;
        drawn.anywhere = !q.clipped;
        m_bytes += drawn.image.sizeInBytes();
        m_passBytes += drawn.image.sizeInBytes();
        slot = std::move(drawn);
    }
    m_queued.clear();
}

const QPainterPath* GlyphLayerCache::strokeOf(const QString& glyph, const QPen& pen) const {
    const auto it = m_strokes.constFind(strokeKey(glyph, pen));
    return it == m_strokes.cend() ? nullptr : &*it;
}

// Call it after drawQueued() and before anything else changes m_layers: each key is taken to be
// present, and the placements point into the table. A picture drawn for the fraction (0.25, 0.5)
// with its corner at (-1, -9) and a shift of (12, -4) lands at (11, -13); a clipped one has no
// shift.
std::vector<GlyphLayerCache::Placement> GlyphLayerCache::picturesOf(int request) {
    const Request& r = m_requests[request];
    std::vector<Placement> pictures;
    pictures.reserve(r.keys.size());
    for (size_t i = 0; i < r.keys.size(); ++i) {
        const Layer* layer = &*m_layers.constFind(r.keys[i]);
        pictures.push_back({layer, layer->at + r.shifts[i]});
    }
    return pictures;
}

const GlyphLayerCache::Layer* GlyphLayerCache::find(const Key& key) const {
    const auto it = m_layers.constFind(key);
    return it == m_layers.cend() ? nullptr : &*it;
}

// Belongs at the end of a pass, when m_passBytes is complete; earlier the budget would come out
// too small. Pictures of this pass are never dropped, even if they alone exceed it.
void GlyphLayerCache::trim() {
    const qint64 budget = std::min(kBudgetBytes, kPassesKept * m_passBytes);
    if (m_bytes <= budget)
        return;
    // Least recently used first; those likely to come back soon (see kRecentPasses) after all
    // the others, and only while the cache holds more than its bytes.
    std::vector<std::tuple<bool, quint64, Key>> byAge;
    byAge.reserve(m_layers.size());
    for (auto it = m_layers.cbegin(); it != m_layers.cend(); ++it) {
        if (it->lastUse == m_pass)
            continue;
        // A picture tied to its position counts as likely to return only if its last run was
        // short; one usable anywhere needs only to be recent.
        const bool comesBack = m_pass - it->lastUse <= kRecentPasses &&
                               (it->anywhere || it->lastUse - it->shownSince < kLongShowPasses);
        byAge.emplace_back(comesBack, it->lastUse, it.key());
    }
    // Puts false before true and then the older before the newer; the key takes no part, so it
    // needs no ordering.
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (const auto& [comesBack, age, key] : byAge) {
        // Say the ceiling is 100, the budget 30 and the cache holds 80. Pictures unlikely to
        // return are dropped until 30 is reached; if they run out at 60, the loop stops at the
        // first likely one, since 60 is within the ceiling.
        if (m_bytes <= budget || (comesBack && m_bytes <= kBudgetBytes))
            break;
        auto it = m_layers.find(key);
        m_bytes -= it->image.sizeInBytes();
        m_layers.erase(it);
    }
}
