/*
 * Paints a two-pixel frame around a see-through middle; the setters only store the look and ask
 * for a repaint, and paintEvent works out the pen.
 */
#include "editor/palettemarker.h"

#include <QPainter>

PaletteMarker::PaletteMarker(QWidget* parent) : QWidget(parent) {
    // Clicks on the marker go through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PaletteMarker::setLook(int drawMode, int borderStyle) {
    if (drawMode == m_drawMode && borderStyle == m_borderStyle)
        return;
    m_drawMode = drawMode;
    m_borderStyle = borderStyle;
    update();
}

void PaletteMarker::setCellColour(const QColor& colour) {
    m_cell = colour;
    update();
}

void PaletteMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Inverting a cell of (200, 30, 0) gives a pen of (55, 225, 255).
    const QColor pen = m_drawMode == Invert
                           ? QColor(255 - m_cell.red(), 255 - m_cell.green(), 255 - m_cell.blue())
                           : QColor(Qt::white);
    QPen line(pen, 2, m_borderStyle == Dotted ? Qt::DotLine : Qt::SolidLine);
    p.setPen(line);
    // The pen is centred on the line, so an inset of 1 keeps both its pixels inside the widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
