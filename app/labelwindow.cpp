#include "app/labelwindow.h"

#include <QPaintEvent>
#include <QPainter>

LabelWindow::LabelWindow(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void LabelWindow::present(const QImage& image, int alpha) {
    m_image = image;
    QWidget* top = window();
    // resize() keeps the top-left corner where it is.
    if (top->size() != image.size())
        top->resize(image.size());
    resize(image.size());
    const qreal opacity = qBound(0, alpha, 255) / 255.0;
    if (!qFuzzyCompare(top->windowOpacity(), opacity))
        top->setWindowOpacity(opacity);
    update();
}

void LabelWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Replace, not blend: the backing store must carry exactly the label's alpha.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : event->region())
        p.drawImage(r.topLeft(), m_image, r);
}
