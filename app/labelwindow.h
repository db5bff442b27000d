#pragma once

#include "app/alphacells.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>

namespace X11Window {
class PixelUpload;
}

// Shows the drawn label on its top-level window: the picture's own per-pixel alpha on a
// translucent frameless window, with a constant alpha over it, keeping the window's position.
// The constant alpha is applied while painting rather than as window opacity: compositors
// differ in how (and whether) they honour opacity on windows that have per-pixel alpha.
//
// On X, once it is told where the renderer keeps its picture (showFrom), the window's pixels are
// put straight from that picture: the changed rectangle of each frame and, on an expose, all of
// it. Qt's widget backing store would hold a second copy of the label and repaint it through a
// painter every frame; the top-level window therefore paints nothing the Qt way (its updates
// are off: it must not hold child windows of its own). Elsewhere (Wayland without XWayland, the
// offscreen platform of the tests) the widget paints as any other.
//
// It also keeps the regions the window system needs: the pixels that take the pointer (the
// cells of a fine grid that hold a pixel with some alpha, so that clicks on the empty parts reach
// what lies below) and the pixels the window consists of (where no compositor blends the window
// over the desktop, those shown strongly enough; there the label is painted opaque, blended over
// a picture of the desktop behind it, the backdrop). The regions are looked at again only inside
// the pixels that changed, and announced only when they did change: a clock tick that redraws a
// glyph in the same cells costs no trip to the window system.

/// The smallest rectangle holding every pixel in which two pictures of the same size and format
/// differ; empty when they are equal, the whole picture when their sizes or formats differ.
/// Only pixels inside `within` are compared when it is given (the others are known to be equal).
QRect ChangedPixels(const QImage& before, const QImage& after, const QRect& within = QRect());

/// The pixels of `image` (premultiplied ARGB32) inside `within` whose alpha is at least
/// `minAlpha` (1..255).
QRegion AlphaRegion(const QImage& image, int minAlpha, const QRect& within);

/// Without a compositor, pixels whose shown alpha is below this are left out of the window.
inline constexpr int kShapeMinAlpha = 48;

class LabelWindow : public QWidget {
    Q_OBJECT
public:
    /// Covers `window`, which must be a top-level widget with Qt::WA_TranslucentBackground.
    explicit LabelWindow(QWidget* window);
    ~LabelWindow() override;

    /// Sizes the window to `image` (premultiplied ARGB; its devicePixelRatio says how many of
    /// its pixels make one logical pixel, so that a picture drawn at the screen's resolution is
    /// shown 1:1) and shows it with constant `alpha` 0..255.
    /// Only the pixels that changed since the last picture are repainted: a clock tick changes a
    /// glyph or two, and the rest of the window need not travel to the window system again.
    /// `changed`, when given, bounds the pixels that may differ from the last picture. Unless
    /// the window shows from a surface (showFrom), it keeps a copy of its own, so the caller's
    /// picture may change in place afterwards. A window that changes its size moves its
    /// top-left corner by `resizeShift` (logical pixels) as it does.
    void present(const QImage& image, int alpha, const QRect& changed = QRect(),
                 QPoint resizeShift = QPoint());

    /// Reads the picture from `surface` from now on, whenever the window needs its pixels (the
    /// renderer's own surface, which must outlive this window; every present() then hands over
    /// that same picture). The window keeps no copy, and on X puts its pixels directly.
    void showFrom(const QImage* surface);
    /// True while the window's pixels go to the X server straight from the picture.
    bool paintsDirectly() const { return m_direct; }

    /// Paints the label opaque over `backdrop` (what lies behind the window, in device pixels;
    /// where it is null, `fallback`), for a desktop without a compositor. A null backdrop with an
    /// invalid fallback returns to per-pixel transparency.
    void setBackdrop(const QImage& backdrop, const QColor& fallback);
    bool opaque() const { return m_opaque; }

    /// The picture shown (device pixels).
    const QImage& image() const { return m_source ? *m_source : m_image; }
    int alpha() const { return m_alpha; }
    /// The regions below are in logical pixels of the window: a logical pixel belongs to them
    /// when any of its device pixels does.
    /// The pixels that take the pointer: the cells of `kInputCell` device pixels that hold a
    /// pixel of the picture with some alpha.
    const QRegion& inputRegion() const;
    /// inputRegion() within `area` alone, without making the whole region (a clock tick
    /// changes a digit's cells).
    QRegion inputRegionWithin(const QRect& area) const;
    static constexpr int kInputCell = 4;
    /// Where the input region changed since the last call (all of it: `whole`), for a window
    /// system that can be told of a part.
    struct InputChange {
        bool whole = true;
        QRect area;
    };
    InputChange takeInputChange();
    /// The pixels the window consists of: without a compositor those shown strongly enough;
    /// with one, square cells of `kShapeCell` pixels around every visible pixel shown since
    /// the window last changed its size or way of showing.
    const QRegion& shapeRegion() const { return m_shape; }
    static constexpr int kShapeCell = 16;
    /// Where the glyphs are: the bounds of the pixels with some alpha.
    QRect visibleBounds() const;

signals:
    /// The input region or the shape region changed.
    void regionsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int shapeThreshold() const;
    struct RegionChange {
        bool input = false, shape = false;
    };
    RegionChange updateRegions(const QRect& changed);
    void watchNativeWindow();
    void setDirect(bool direct);
    void repaintPixels(const QRect& deviceRect);
    void putPixels(const QRect& deviceRect);

    QImage m_image; // the window's own copy, while it shows from no surface
    const QImage* m_source = nullptr;
    QSize m_size; // of the last picture, in device pixels
    QImage::Format m_format = QImage::Format_Invalid;
    int m_alpha = 255;
    qreal m_ratio = 1; // device pixels of the picture per logical pixel
    AlphaCells m_inputCells, m_shapeCells;
    mutable QRegion m_input;           // made when asked for
    mutable bool m_inputStale = false; // the cells changed since
    InputChange m_inputChange;
    QRegion m_shape, m_deviceShape;
    bool m_opaque = false;
    QImage m_backdrop;
    QColor m_fallback;
    std::unique_ptr<X11Window::PixelUpload> m_upload;
    QPointer<QWindow> m_native; // the top-level's native window, watched for exposes
    bool m_direct = false;
};
