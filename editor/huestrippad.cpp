/*
 * Shows the hue strip with its marker and turns mouse events into calls on the colour picker
 * model. The pad stores no marker position: a press goes to the model, the model's controlsChanged
 * asks for a repaint, and paintEvent reads the marker from the model again. The model is held by
 * reference and must outlive the pad.
 */
#include "editor/huestrippad.h"

#include "editor/colourpickermodel.h"
#include "editor/huestrip.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

HueStripPad::HueStripPad(ColourPickerModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_strip(HueStripImage()) {
    setObjectName(QStringLiteral("picHue"));
    // At this fixed size a mouse x in the widget is also a column of the strip, so positions go to
    // the model unscaled.
    setFixedSize(m_strip.size());
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    m_model.setHueStrip(m_strip);
    connect(&m_model, &ColourPickerModel::controlsChanged, this, qOverload<>(&QWidget::update));
}

void HueStripPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, m_strip);
    // A dark and a light outline, so the marker shows on every hue.
    const int left = static_cast<int>(std::floor(m_model.markerLeft()));
    const int width = static_cast<int>(ColourPickerModel::kMarkerWidth);
    const QRect outer(left, 0, width, height());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen paints one pixel beyond the rectangle's width and height, hence the -1; the
    // white outline sits one pixel further in.
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(outer.adjusted(1, 1, -2, -2));
}

void HueStripPad::mousePressEvent(QMouseEvent* event) {
    m_model.picHuePressed(event->position().x());
}

void HueStripPad::mouseMoveEvent(QMouseEvent* event) {
    m_model.picHueMoved(event->position().x());
}

void HueStripPad::mouseReleaseEvent(QMouseEvent* event) {
    // On a release, buttons() holds the buttons still down, without the one just let go.
    m_model.picHueReleased(event->buttons());
}
