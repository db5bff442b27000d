#pragma once

#include "render/glyphlayercache.h"
#include "render/labelfont.h"
#include "render/labelstyle.h"
#include "render/paintworkers.h"
#include "render/picturepixels.h"
#include "render/texturepaint.h"
#include "render/windowmeasures.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// Drawing of the label: glyph outlines with shadow, border and fill from the appearance record,
// into a W x H premultiplied ARGB surface. The font, the measuring and the outlines are in
// render/labelfont.h; outlines of unchanged glyphs are kept between redraws as small pictures
// (render/glyphlayercache.h), so a clock tick redraws in a fraction of a millisecond, and a
// redraw of every glyph draws them side by side on a few helper threads.

/// What the renderer reads besides the appearance record. The program fills it from its own
/// state; the renderer never reaches for program-wide values itself.
struct RenderContext {
    bool readingStale = false; ///< the last reading is older than the indicator's limit
    int progMode = 0;          ///< 1 in clock mode
    int indicatorPos = 2;      ///< 0..5, corner or edge of the stale-reading sign
    float indicatorSize = 23;  ///< its diameter in pixels
    bool debugDraw = false;    ///< "/d": layout frames and the sign always
    double screenDpi = 96;     ///< logical dots per inch, turns the font's points into pixels
    /// Device pixels per logical pixel of the screen. The picture is drawn at device resolution
    /// (every length of the appearance scaled alike) and carries the ratio, so that a screen
    /// of scale 2 shows it sharp rather than doubled.
    double pixelRatio = 1;
};

/// Width of the border and shadow outline pens for a border width `b`.
float BorderPenWidth(float b, bool borderUnderText);

/// The stale-reading sign: a red disc with a white rim and a white bar, placed by
/// `indicatorPos` inside `box`.
void DrawStaleIndicator(QPainter& painter, const QRectF& box, int indicatorPos,
                        float indicatorSize);
/// The square of the disc, for tests and callers that need to know where it lands.
QRectF StaleIndicatorSquare(const QRectF& box, int indicatorPos, float indicatorSize);

/// The result of one drawing pass.
struct RenderedLabel {
    /// W x H logical pixels (W x H times the pixel ratio in device pixels, carried as its
    /// devicePixelRatio), QImage::Format_ARGB32_Premultiplied, transparent outside the label
    QImage image;
    QRectF boundingBox; ///< measured box of `labelText` in the window
    /// In device pixels of `image`: where it may differ from the picture of the pass before;
    /// outside it the two are the same. The whole picture after a change of size or appearance.
    QRect changed;
};

/// The drawing pass. One instance lives as long as the window it draws for; it keeps decoded
/// textures and glyph layers, which it drops whenever the appearance changes.
class LabelRenderer {
public:
    LabelRenderer();

    /// Draws `style.labelText` on a surface of `metrics.size`. The renderer keeps the surface
    /// and, when only some glyphs changed since the last pass, puts together again only the
    /// rectangles of those glyphs: a clock tick touches one or two digits.
    RenderedLabel RenderLabel(const LabelStyle& style, const RenderContext& context,
                              const LabelWindowMetrics& metrics);

    /// The picture of the last pass, kept (and changed in place) by the renderer: a window may
    /// read it between passes instead of keeping a copy. Holding a QImage copy of it would make
    /// the next pass copy all of it.
    const QImage& surface() const { return m_surface; }
    /// Where the surface's pixels come from while there are no paint threads: a picture of the
    /// size asked for (ARGB32 premultiplied), or a null one for the renderer's own.
    void setSurfaceAllocator(std::function<QImage(QSize)> allocate) {
        m_allocateSurface = std::move(allocate);
    }

    /// MeasureLabelWindow, remembered for the last few fonts, resolutions and templates, and
    /// made ahead for the next sizes of a font-size drag while there are paint threads
    /// (render/windowmeasures.h).
    LabelWindowMetrics measureWindow(LabelStyle& style, double screenDpi,
                                     const QString& measuringTemplate = kMeasuringTemplate);
    /// How many times measureWindow had to measure on the calling thread (for tests).
    int windowMeasures() const { return m_windowMeasures.measuredHere(); }

    /// Glyph layers drawn anew and reused by the last pass (for tests and the benchmark).
    int layersDrawn() const { return m_layers.drawn(); }
    int layersReused() const { return m_layers.reused(); }
    /// Texture decodes so far over all three elements.
    int textureDecodes() const;

    /// Glyph layers beyond this many bytes are dropped, least recently used first (never those
    /// of the pass being drawn).
    static constexpr qint64 kLayerBudgetBytes = GlyphLayerCache::kBudgetBytes;
    /// Bytes held in glyph layers now.
    qint64 layerBytes() const { return m_layers.bytes(); }

    /// Helper threads for the glyph pictures of a full redraw besides the calling thread (by
    /// default PaintWorkers::DefaultThreads()); 0 draws everything on the calling thread. The
    /// pixels are the same either way. With any, the window is measured ahead for the next sizes
    /// of a font-size drag on a thread of its own as well.
    void setPaintThreads(int threads);
    /// Called before the measure of a redraw: when `style` differs from the last one drawn, every
    /// glyph picture will be drawn again, and the helper threads (if already started) are told
    /// to stay awake for them meanwhile.
    void expectRedraw(const LabelStyle& style);
    /// Whether the helper threads have been started (for tests).
    bool paintThreadsStarted() const { return m_workers && m_workers->started(); }

private:
    /// The three layers' paints, in the order they are drawn.
    struct LayerPaints {
        LayerPaint shadow, border, text;
    };

    /// One glyph picture of the pass, in drawing order.
    struct Placed {
        GlyphLayerCache::Key key;
        QRect rect;
        int group; ///< the first glyph of the layer's group it shares ink with, or -1
        bool operator==(const Placed&) const = default;
    };
    /// One layer of the pass: its pictures are `placed[first .. first + count)`.
    struct PlacedLayer {
        int layer;
        const LayerPaint* paint;
        QPointF base;
        size_t first, count;
        /// Its glyphs that share ink, a group each (indices into the pass's pictures): a group
        /// is drawn from the outline of its glyphs together, or a translucent paint would show
        /// the shared pixels twice. The other glyphs come from their pictures.
        std::vector<std::vector<size_t>> groups;
        /// Whether its paint is one drawn here. A layer with a group whose paint is not is
        /// drawn from its whole outline by the raster engine, and only in a full redraw.
        bool own;
        bool whole() const { return !own && !groups.empty(); }
    };

    /// True when the appearance is the one of the last pass; otherwise forgets everything.
    bool forgetAppearanceUnlessSame(const LabelStyle& style, double ratio);
    void composeLayers(QPainter*& painter, const std::vector<PlacedLayer>& layers,
                       const std::vector<Placed>& placed, const TextOutline& outline,
                       const QRegion& dirty);
    /// The picture of a group of glyphs sharing ink, over `rect` of the surface: premultiplied
    /// ARGB, or (once drawn) the coverage of `colour` as a glyph picture would be.
    struct GroupPicture {
        const PlacedLayer* layer;
        QRect rect;
        QImage picture;
        QRgb colour;
    };
    /// A group's picture kept from an earlier pass, found again by its glyphs and places.
    struct KeptGroup {
        int layer;
        std::vector<Placed> members;
        QImage picture;
        QRgb colour;
        quint64 lastUse;
    };
    static constexpr quint64 kGroupPassesKept = 64;
    static constexpr size_t kGroupsKept = 6;
    std::vector<GroupPicture> drawGroups(const std::vector<PlacedLayer>& layers,
                                         const std::vector<Placed>& placed,
                                         const TextOutline& outline, const QRegion& region);
    void composeInBands(const std::vector<PlacedLayer>& layers, const std::vector<Placed>& placed,
                        const std::vector<GroupPicture>& groups);
    static QRect groupRect(const std::vector<Placed>& placed, const std::vector<size_t>& group);
    static QPainterPath outlineOf(const TextOutline& outline, const PlacedLayer& layer,
                                  const std::vector<size_t>* pieces);
    QPainterPath strokeOf(const TextOutline& outline, const PlacedLayer& layer,
                          const std::vector<size_t>* pieces);
    PaintWorkers& workers();
    QImage newSurface(QSize size);
    int fontStyleFor(const LabelStyle& style, const QString& family);
    LayerPaints paintsFor(const LabelStyle& style, double ratio);
    QBrush elementBrush(const StyleElement& e, TexturePaintCache& cache);

    TexturePaintCache m_textCache, m_shadowCache, m_borderCache;
    LabelStyle m_signature;
    bool m_haveSignature = false;
    double m_ratio = 1; // the pixel ratio the kept pictures were drawn at

    WindowMeasures m_windowMeasures;
    int m_fontStyle = -1;         // resolved font style bits of the current appearance, -1 not yet
    QString m_fontStyleFamily;    // the face m_fontStyle was resolved for...
    int m_fontStyleRequested = 0; // ...and the style bits asked for

    GlyphLayerCache m_layers;
    QImage m_surface; // the last pass's picture, changed in place by the next
    struct SurfacePixels;
    std::shared_ptr<SurfacePixels> m_surfacePixels; // its pixels, while kept for reuse
    std::function<QImage(QSize)> m_allocateSurface;
    /// What the last pass drew over the glyphs, and where.
    struct Overlays {
        bool debugDraw, staleSign;
        int indicatorPos;
        float indicatorSize;
        QRectF box;
        bool operator==(const Overlays&) const = default;
    };
    std::optional<Overlays> m_lastOverlays; // none until a pass has drawn the whole surface
    /// What the last pass laid its text out from besides the appearance and the surface size.
    struct PassInputs {
        QString text, family;
        int fontStyle;
        double italicShift;
        bool operator==(const PassInputs&) const = default;
    };
    std::optional<PassInputs> m_lastInputs; // none after a pass that did not finish
    std::vector<Placed> m_lastPlaced;
    bool m_lastIncremental = false; // the last pass can be changed glyph by glyph
    GlyphOutlines m_glyphPaths;     // outlines of the glyphs met since the font changed
    int m_paintThreads = PaintWorkers::DefaultThreads();
    std::unique_ptr<PaintWorkers> m_workers; // made on the first redraw that needs them
    // Pixels of the pictures of glyphs that share ink, drawn together, one per group: a
    // border-width drag draws them on every step.
    std::vector<std::vector<quint32>> m_groupScratch;
    std::vector<quint32>& scratchOf(int group) {
        if (m_groupScratch.size() <= size_t(group))
            m_groupScratch.resize(size_t(group) + 1);
        return m_groupScratch[size_t(group)];
    }
    std::unique_ptr<PicturePixels> m_picturePixels; // while there are helpers
    std::vector<KeptGroup> m_groupCache;            // dropped with the appearance
    quint64 m_groupPass = 0;
};

/// Lets Qt's raster engine blend on the calling thread only; spreading one small label over the
/// global thread pool costs far more in wake-ups than it saves. Call once at start-up.
void UseSingleThreadedRaster();
