#include "app/labelwindow.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

QRect ChangedPixels(const QImage& before, const QImage& after) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    const int width = after.width();
    const int height = after.height();
    const size_t rowBytes = size_t(width) * 4;
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (std::memcmp(a, b, rowBytes) == 0)
            continue;
        int first = 0;
        while (a[first] == b[first])
            ++first;
        int last = width - 1;
        while (a[last] == b[last])
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRegion AlphaRegion(const QImage& image, int minAlpha, const QRect& within) {
    const QRect area = within.intersected(image.rect());
    if (area.isEmpty() || image.depth() != 32)
        return {};
    const quint32 threshold = quint32(std::clamp(minAlpha, 1, 255)) << 24;
    // Runs of one row each; a row with the same runs as the one above only makes those taller,
    // which keeps the rectangle count near the number of distinct outlines rather than rows.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previous, current;
    size_t previousStart = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        current.clear();
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right();) {
            if ((line[x] & 0xFF000000u) < threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= area.right() && (line[x] & 0xFF000000u) >= threshold)
                ++x;
            current.emplace_back(start, x - start);
        }
        if (!current.empty() && current == previous) {
            for (size_t i = previousStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        previousStart = rects.size();
        for (const auto& [start, length] : current)
            rects.emplace_back(start, y, length, 1);
        previous.swap(current);
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

LabelWindow::LabelWindow(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LabelWindow::present(const QImage& image, int alpha) {
    const int newAlpha = qBound(0, alpha, 255);
    const bool sameAlpha = newAlpha == m_alpha;
    const QRect changed = sameAlpha ? ChangedPixels(m_image, image) : image.rect();
    const bool resized = image.size() != m_image.size();
    m_image = image;
    m_alpha = newAlpha;
    QWidget* top = window();
    // resize() keeps the top-left corner where it is, and repaints all of a resized window.
    if (top->size() != image.size())
        top->resize(image.size());
    resize(image.size());
    if (!changed.isEmpty())
        update(changed);
    if (resized) {
        m_input = QRegion();
        m_shape = QRegion();
    }
    // The shape follows the shown alpha, so a new constant alpha reshapes all of it.
    if (updateRegions(sameAlpha && !resized ? changed : image.rect()) || resized)
        emit regionsChanged();
}

int LabelWindow::shapeThreshold() const {
    // The shown alpha is the pixel's own times the constant one.
    if (m_alpha <= 0)
        return 256;
    // Above 255 no pixel is shown strongly enough to be kept.
    return std::max((kShapeMinAlpha * 255 + m_alpha - 1) / m_alpha, 1);
}

bool LabelWindow::updateRegions(const QRect& changed) {
    if (changed.isEmpty())
        return false;
    bool any = false;
    const QRegion input = AlphaRegion(m_image, 1, changed);
    if (input != m_input.intersected(changed)) {
        m_input = m_input.subtracted(changed).united(input);
        any = true;
    }
    // With a compositor the shape is the input region: nothing visible is lost, and a window
    // manager that frames the label shapes its frame the same, so that the frame does not
    // catch the clicks that the label lets through.
    const int threshold = m_opaque ? shapeThreshold() : 1;
    const QRegion shape = threshold > 255 ? QRegion() : AlphaRegion(m_image, threshold, changed);
    if (shape != m_shape.intersected(changed)) {
        m_shape = m_shape.subtracted(changed).united(shape);
        any = true;
    }
    return any;
}

void LabelWindow::setBackdrop(const QImage& backdrop, const QColor& fallback) {
    const bool opaque = !backdrop.isNull() || fallback.isValid();
    const bool modeChanged = opaque != m_opaque;
    m_backdrop = backdrop;
    m_fallback = fallback;
    m_opaque = opaque;
    if (modeChanged) {
        m_shape = QRegion();
        updateRegions(m_image.rect());
        emit regionsChanged();
    }
    update();
}

void LabelWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The backing store must carry exactly the label's alpha: clear (or lay the desktop down),
    // then blend the picture with the constant alpha on top of its own.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal ratio = devicePixelRatioF();
    for (const QRect& r : event->region()) {
        if (!m_opaque) {
            p.fillRect(r, Qt::transparent);
            continue;
        }
        p.fillRect(r, m_fallback.isValid() ? m_fallback : QColor(Qt::black));
        if (!m_backdrop.isNull())
            p.drawImage(
                QRectF(r), m_backdrop,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    for (const QRect& r : event->region())
        p.drawImage(r.topLeft(), m_image, r);
}
