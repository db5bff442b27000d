#pragma once

#include <QWidget>

// The frame around the palette cell chosen last (`shpBox`). The editor's 300 ms timer makes it
// blink by switching how its pen is drawn (inverted over the cell, or a light pen) and its line
// (solid or dotted), so it stays visible on every cell colour.
class PaletteMarker : public QWidget {
    Q_OBJECT
public:
    /// How the pen meets the cell: 6 inverts the cell's colour, 12 draws light.
    enum DrawMode { Invert = 6, MergeNotPen = 12 };
    /// 1 solid, 3 dotted.
    enum BorderStyle { Solid = 1, Dotted = 3 };

    explicit PaletteMarker(QWidget* parent = nullptr);

    void setLook(int drawMode, int borderStyle);
    int drawMode() const { return m_drawMode; }
    int borderStyle() const { return m_borderStyle; }
    /// The colour of the cell under the marker, for the inverted pen.
    void setCellColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_drawMode = Invert;
    int m_borderStyle = Solid;
    QColor m_cell = Qt::white;
};
