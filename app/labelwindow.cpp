#include "app/labelwindow.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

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

LabelWindow::LabelWindow(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LabelWindow::present(const QImage& image, int alpha) {
    const int newAlpha = qBound(0, alpha, 255);
    const QRect changed = newAlpha == m_alpha ? ChangedPixels(m_image, image) : image.rect();
    m_image = image;
    m_alpha = newAlpha;
    QWidget* top = window();
    // resize() keeps the top-left corner where it is, and repaints all of a resized window.
    if (top->size() != image.size())
        top->resize(image.size());
    resize(image.size());
    if (!changed.isEmpty())
        update(changed);
}

void LabelWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The backing store must carry exactly the label's alpha: clear, then blend the picture
    // with the constant alpha on top of its own.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region())
        p.fillRect(r, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(m_alpha / 255.0);
    for (const QRect& r : event->region())
        p.drawImage(r.topLeft(), m_image, r);
}
