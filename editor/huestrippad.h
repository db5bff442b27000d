#pragma once

#include <QImage>
#include <QWidget>

class ColourPickerModel;

// The hue strip `picHue` with its marker `shpColor`, drawn by itself: the strip picture at its own
// size and the marker where the colour picker model has it. Presses, drags and releases go to the
// model, which picks the colour; the pad repaints whenever the model's controls change.
//
// How the form uses it: `auto* picHue = new HueStripPad(model, framColor0);` and place it. It
// hands its picture to the model (the hue table is read from what is shown). Focus following the
// mouse and the wheel stay with the form and EditorWheelFilter.
class HueStripPad : public QWidget {
    Q_OBJECT
public:
    explicit HueStripPad(ColourPickerModel& model, QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_strip.size(); }
    QSize minimumSizeHint() const override { return m_strip.size(); }
    const QImage& strip() const { return m_strip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ColourPickerModel& m_model;
    QImage m_strip;
};
