#pragma once

#include <QImage>
#include <QWidget>

// Shows the drawn label on its top-level window: the picture's own per-pixel alpha on a
// translucent frameless window, with a constant alpha over it, keeping the window's position.
// The constant alpha is applied while painting rather than as window opacity: compositors
// differ in how (and whether) they honour opacity on windows that have per-pixel alpha.
/// The smallest rectangle holding every pixel in which two pictures of the same size and format
/// differ; empty when they are equal, the whole picture when their sizes or formats differ.
QRect ChangedPixels(const QImage& before, const QImage& after);

class LabelWindow : public QWidget {
    Q_OBJECT
public:
    /// Covers `window`, which must be a top-level widget with Qt::WA_TranslucentBackground.
    explicit LabelWindow(QWidget* window);

    /// Sizes the window to `image` (premultiplied ARGB) and shows it with constant `alpha` 0..255.
    /// Only the pixels that changed since the last picture are repainted: a clock tick changes a
    /// glyph or two, and the rest of the window need not travel to the window system again.
    void present(const QImage& image, int alpha);

    const QImage& image() const { return m_image; }
    int alpha() const { return m_alpha; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_alpha = 255;
};
