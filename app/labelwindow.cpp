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
    m_alpha = qBound(0, alpha, 255);
    update();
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
