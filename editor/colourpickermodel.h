#pragma once

#include "editor/colourpalette.h"
#include "editor/rgbhsv.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct LabelStyle;

// The state behind the editor's colour area (`framColor`(0)): the current colour shown by the
// sliders `scrlColor`(0..2) with their boxes `txtColor`(0..2), the value slider `scrlLuma` with
// `txtLuma`, the swatch `picClrSet`, the hue strip marker `shpColor` in `picHue`, the 81 cells
// `picColor`(i) with the chosen-cell frame `shpBox`, and "В набор" (`chkAddColor`).
//
// How the form uses it: every control event calls the handler of the same name below; after a
// handler the form sets its controls from the getters (with their signals blocked, so that
// nothing comes back here). controlsChanged() says the sliders, boxes, swatch and marker moved;
// cellChanged() and currentCellChanged() concern the cells. Each change of the colour writes the
// selected element's `colour` in the record and calls the redraw function once; the form's
// redraw function draws only while its `livePreview` is set.
//
// Positions on the strip are in its logical pixels, with the strip at its own size
// (kHueStripWidth x kHueStripHeight); the marker is kMarkerWidth wide.
class ColourPickerModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kMarkerWidth = 8;

    explicit ColourPickerModel(LabelStyle& style, QObject* parent = nullptr);

    /// Called once per change of the element's colour (the form's RedrawLabel while livePreview).
    void setRedraw(std::function<void()> redraw) { m_redraw = std::move(redraw); }
    /// Samples the hue table from the strip as shown (while the editor opens).
    void setHueStrip(const QImage& strip);
    /// The element whose colour the picker sets (`ElementKind` number).
    void setCurrentElement(int kind) { m_element = kind; }
    int currentElement() const { return m_element; }

    /// The colour of the selected element, or 0 when no element is selected.
    int SelectedColor() const;
    /// Shows a colour in the sliders and boxes and applies it to the element.
    void RGB2Text(int colour);

    // What the controls show.
    int channel(int i) const { return m_channels.at(i); } ///< `scrlColor`(i), 0 red .. 2 blue
    QString channelText(int i) const { return m_channelTexts.at(i); } ///< `txtColor`(i)
    int colour() const { return m_colour; }                           ///< `picClrSet`
    int luma() const { return m_luma; }                               ///< `scrlLuma`
    QString lumaText() const { return m_lumaText; }                   ///< `txtLuma`
    Hsv keptHsv() const { return m_hsv; }
    double markerLeft() const { return m_markerLeft; } ///< `shpColor` left edge
    int markerColumn() const;                          ///< strip column under its centre
    int stripWidth() const { return static_cast<int>(m_hueTable.size()); }
    const ColourPalette& palette() const { return m_palette; }
    ColourPalette& palette() { return m_palette; }
    int currentCell() const { return m_currentCell; } ///< cell holding `shpBox`

    /// Reads the user's set from "Colors" (cellChanged for every cell) and puts `shpBox` back
    /// into cell 0, as each opening of the editor starts.
    void UserColorLoad();
    /// Writes the set to "Colors"; called whenever the editor closes.
    void UserColorSave() const { m_palette.UserColorSave(); }

    // Control events.
    void scrlColorChanged(int i, int value);
    /// A box edit; returns the text the box must show (the number limited to 0..255).
    QString txtColorChanged(int i, const QString& text);
    /// Toggles the slider between 0 and 255.
    void txtColorDoubleClicked(int i);
    void scrlLumaChanged(int value);
    QString txtLumaChanged(const QString& text);
    /// A press on cell `cell`; `modifier` is Shift, Ctrl or Alt held.
    void picColorPressed(int cell, bool modifier);
    /// "В набор": the chosen cell takes the swatch's colour.
    void chkAddColorClicked();
    void picHuePressed(double x);
    void picHueMoved(double x);
    /// `buttonsStillDown` are the buttons held after the release.
    void picHueReleased(Qt::MouseButtons buttonsStillDown);
    /// Moves the marker's centre to `x` and picks the strip colour there.
    void SetShpColor(double x);
    /// The mouse wheel over the strip or the swatch: one pixel right (+1) or left (-1).
    void stepMarker(int direction);

signals:
    void controlsChanged();
    void cellChanged(int index);
    void currentCellChanged(int index);

private:
    void Text2Color();
    void FindColor();

    LabelStyle& m_style;
    std::function<void()> m_redraw;
    int m_element = 1;
    std::array<int, 3> m_channels{255, 255, 255};
    std::array<QString, 3> m_channelTexts{QStringLiteral("255"), QStringLiteral("255"),
                                          QStringLiteral("255")};
    int m_colour = 0xFFFFFF;
    int m_luma = 255;
    QString m_lumaText = QStringLiteral("255");
    Hsv m_hsv{0, 0, 255};
    bool m_valueFollow = true;
    std::vector<Rgb> m_hueTable;
    double m_markerLeft = -kMarkerWidth / 2;
    bool m_stripDrag = false;
    ColourPalette m_palette;
    int m_currentCell = 0;
};

/// A number box's text as the picker reads it: the leading number to the nearest integer (an
/// empty or non-numeric text is 0), limited to 0..255.
int ColourBoxNumber(const QString& text);
