#include "app/labelwindow.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

QRect ChangedPixels(const QImage& before, const QImage& after, const QRect& within) {
    if (before.size() != after.size() || before.format() != after.format() || before.depth() != 32)
        return after.rect();
    const QRect area = within.isValid() ? within.intersected(after.rect()) : after.rect();
    if (area.isEmpty())
        return QRect();
    const size_t rowBytes = size_t(area.width()) * 4;
    int top = -1, bottom = -1, left = area.right() + 1, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(after.constScanLine(y));
        if (std::memcmp(a + area.left(), b + area.left(), rowBytes) == 0)
            continue;
        int first = area.left();
        while (a[first] == b[first])
            ++first;
        int last = area.right();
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

QRegion CoveringCells(const QRegion& region, int cell) {
    QRegion cells;
    for (const QRect& r : region) {
        const int left = r.left() / cell * cell, top = r.top() / cell * cell;
        const int right = (r.right() / cell + 1) * cell, bottom = (r.bottom() / cell + 1) * cell;
        cells += QRect(left, top, right - left, bottom - top);
    }
    return cells;
}

namespace {

// The logical pixels that hold some of the device pixels of `region`.
QRegion toLogical(const QRegion& region, qreal ratio) {
    if (ratio == 1)
        return region;
    QRegion logical;
    for (const QRect& r : region) {
        const int left = int(std::floor(r.left() / ratio));
        const int top = int(std::floor(r.top() / ratio));
        const int right = int(std::ceil((r.right() + 1) / ratio));
        const int bottom = int(std::ceil((r.bottom() + 1) / ratio));
        logical += QRect(left, top, right - left, bottom - top);
    }
    return logical;
}

QRect toLogical(const QRect& rect, qreal ratio) {
    return rect.isEmpty() ? QRect() : toLogical(QRegion(rect), ratio).boundingRect();
}

} // namespace

LabelWindow::LabelWindow(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LabelWindow::present(const QImage& image, int alpha, const QRect& hint) {
    const int newAlpha = qBound(0, alpha, 255);
    const bool sameAlpha = newAlpha == m_alpha;
    const bool resized =
        image.size() != m_image.size() || image.devicePixelRatio() != m_image.devicePixelRatio();
    const bool comparable = !resized && image.format() == m_image.format() && image.depth() == 32;
    const QRect within =
        hint.isValid() && comparable ? hint.intersected(image.rect()) : image.rect();
    const QRect changed =
        !sameAlpha || !comparable ? image.rect() : ChangedPixels(m_image, image, within);
    // A copy of our own, refreshed only where it changed: sharing the caller's picture would
    // make its next change in place copy all of it.
    if (!comparable || m_image.isNull()) {
        m_image = image.copy();
    } else {
        for (int y = changed.top(); y <= changed.bottom(); ++y)
            std::memcpy(m_image.scanLine(y) + changed.left() * 4,
                        image.constScanLine(y) + changed.left() * 4, size_t(changed.width()) * 4);
    }
    m_alpha = newAlpha;
    m_ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    m_image.setDevicePixelRatio(m_ratio);
    // The window is as large as the picture in logical pixels; a picture drawn at the screen's
    // resolution is shown pixel for pixel.
    const QSize logical = image.deviceIndependentSize().toSize().expandedTo(QSize(1, 1));
    QWidget* top = window();
    // resize() keeps the top-left corner where it is, and repaints all of a resized window.
    if (top->size() != logical)
        top->resize(logical);
    resize(logical);
    if (!changed.isEmpty())
        update(toLogical(changed, m_ratio));
    if (resized) {
        m_input = m_deviceInput = QRegion();
        m_shape = m_deviceShape = QRegion();
        m_inputChange.whole = true;
    }
    // The shape follows the shown alpha, so a new constant alpha reshapes all of it.
    if (updateRegions(sameAlpha && !resized ? changed : image.rect()) || resized)
        emit regionsChanged();
}

LabelWindow::InputChange LabelWindow::takeInputChange() {
    InputChange change = m_inputChange;
    m_inputChange = InputChange{false, QRect()};
    return change;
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
    // Worked out in the picture's device pixels, kept for the window system in logical ones.
    bool inputChanged = false, shapeChanged = false;
    const QRegion input = AlphaRegion(m_image, 1, changed);
    if (input != m_deviceInput.intersected(changed)) {
        m_deviceInput = m_deviceInput.subtracted(changed).united(input);
        m_inputChange.area |= toLogical(changed, m_ratio);
        inputChanged = true;
    }
    if (!m_opaque) {
        // With a compositor the shape only keeps a window manager's frame from catching the
        // clicks the label lets through; nothing is blended outside it anyway. Square cells
        // around the visible pixels do that, and a shape that only grows stops changing once
        // every digit has been shown: each change of a window's shape costs the X server and
        // the compositor a repaint of what it uncovers.
        const QRegion cells = CoveringCells(input, kShapeCell).subtracted(m_deviceShape);
        if (!cells.isEmpty()) {
            m_deviceShape += cells;
            shapeChanged = true;
        }
    } else {
        const int threshold = shapeThreshold();
        const QRegion shape =
            threshold > 255 ? QRegion() : AlphaRegion(m_image, threshold, changed);
        if (shape != m_deviceShape.intersected(changed)) {
            m_deviceShape = m_deviceShape.subtracted(changed).united(shape);
            shapeChanged = true;
        }
    }
    if (inputChanged)
        m_input = toLogical(m_deviceInput, m_ratio);
    if (shapeChanged)
        m_shape = toLogical(m_deviceShape, m_ratio);
    return inputChanged || shapeChanged;
}

void LabelWindow::setBackdrop(const QImage& backdrop, const QColor& fallback) {
    const bool opaque = !backdrop.isNull() || fallback.isValid();
    const bool modeChanged = opaque != m_opaque;
    m_backdrop = backdrop;
    m_fallback = fallback;
    m_opaque = opaque;
    if (modeChanged) {
        m_shape = m_deviceShape = QRegion();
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
        p.drawImage(
            QRectF(r), m_image,
            QRectF(r.x() * m_ratio, r.y() * m_ratio, r.width() * m_ratio, r.height() * m_ratio));
}
