#pragma once

#include <QAbstractButton>
#include <QColor>

// A small colour patch that is pressed like a button (mouse, or Space with the focus on it).
class ColourPatch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColourPatch(QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};
