/*
 * Draws a fixed-size button filled with one colour, its dark outline turning to the highlight
 * colour while pressed, with a focus frame inside when it has the keyboard.
 */
#include "options/colourpatch.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

ColourPatch::ColourPatch(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColourPatch::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

QSize ColourPatch::sizeHint() const {
    const int h = fontMetrics().height();
    return {h * 2, h + 2};
}

void ColourPatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With a one-pixel pen drawRect reaches one pixel past the right and bottom of its rectangle,
    // hence the shrinking.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, m_colour);
    p.setPen(palette().color(isDown() ? QPalette::Highlight : QPalette::Dark));
    p.drawRect(r);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        option.backgroundColor = m_colour;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}
