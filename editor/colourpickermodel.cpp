/*
 * Keeps one current colour in step with the sliders, boxes, hue strip marker and selected label
 * element. Whole colours enter through RGB2Text and single channels through scrlColorChanged; both
 * end in Text2Color, which moves the marker, writes the element, updates the value slider, then
 * signals and redraws. The value slider takes the same route but suspends the update of the kept
 * hue and saturation. Palette cells are only a source or target of colours and are stored
 * separately.
 */
#include "editor/colourpickermodel.h"

#include "core/settings.h"
#include "editor/huestrip.h"
#include "render/labelstyle.h"

#include <algorithm>
#include <cmath>

int ColourBoxNumber(const QString& text) {
    const double n = LeadingNumber(text);
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0.
    if (!(n > 0)) // negative, zero or not a number
        return 0;
    // Testing the upper limit before the cast keeps huge numbers out of the int conversion.
    return n >= 255 ? 255 : static_cast<int>(std::nearbyint(n));
}

ColourPickerModel::ColourPickerModel(LabelStyle& style, QObject* parent)
    : QObject(parent), m_style(style), m_hueTable(HueTable(HueStripImage())) {}

void ColourPickerModel::setHueStrip(const QImage& strip) {
    m_hueTable = HueTable(strip);
    // The colour is unchanged, but its nearest column may differ in the new table, so only the
    // marker is placed again and no redraw is asked for.
    FindColor();
    emit controlsChanged();
}

int ColourPickerModel::SelectedColor() const {
    const StyleElement* e = m_style.element(m_element);
    return e ? e->colour : 0;
}

void ColourPickerModel::RGB2Text(int colour) {
    const Rgb rgb = SplitColour(colour);
    m_channels = {rgb.red, rgb.green, rgb.blue};
    for (int i = 0; i < 3; ++i)
        m_channelTexts[i] = QString::number(m_channels[i]);
    // Called once all three channels are set, so a whole colour costs one redraw and no mixture of
    // old and new channels reaches the element.
    Text2Color();
}

void ColourPickerModel::Text2Color() {
    m_colour = JoinColour({m_channels[0], m_channels[1], m_channels[2]});
    FindColor();
    if (StyleElement* e = m_style.element(m_element))
        e->colour = m_colour;
    if (m_valueFollow) {
        // Only the slider follows here: re-deriving the colour from the rounded hue and
        // saturation would shift channels the user never touched.
        m_hsv = RgbToHsv(m_channels[0], m_channels[1], m_channels[2]);
        m_luma = m_hsv.value;
        m_lumaText = QString::number(m_luma);
    }
    emit controlsChanged();
    if (m_redraw)
        m_redraw();
}

void ColourPickerModel::FindColor() {
    const int column = NearestHueColumn(m_hueTable, {m_channels[0], m_channels[1], m_channels[2]});
    // Column 0 puts the left edge at -4, half the marker outside the strip; markerColumn adds the
    // half width back.
    m_markerLeft = column - kMarkerWidth / 2;
}

int ColourPickerModel::markerColumn() const {
    const int column = static_cast<int>(std::floor(m_markerLeft + kMarkerWidth / 2));
    // The inner max keeps the bounds in order for an empty table. The result is then 0, which is
    // no valid index, so callers must check for an empty table first.
    return std::clamp(column, 0, std::max(0, stripWidth() - 1));
}

void ColourPickerModel::scrlColorChanged(int i, int value) {
    m_channels.at(i) = std::clamp(value, 0, 255);
    m_channelTexts[i] = QString::number(m_channels[i]);
    Text2Color();
}

QString ColourPickerModel::txtColorChanged(int i, const QString& text) {
    const int n = ColourBoxNumber(text);
    m_channelTexts.at(i) = QString::number(n);
    // An edit that leaves the number alone, such as "12" to "012", only normalises the text and
    // causes no redraw.
    if (n != m_channels[i])
        scrlColorChanged(i, n);
    return m_channelTexts[i];
}

void ColourPickerModel::txtColorDoubleClicked(int i) {
    scrlColorChanged(i, m_channels.at(i) != 0 ? 0 : 255);
}

void ColourPickerModel::scrlLumaChanged(int value) {
    // Keeps Text2Color from deriving hue and saturation again. At value 0 the colour is black and
    // carries neither, so sliding back up relies on the ones kept in m_hsv.
    m_valueFollow = false;
    m_luma = std::clamp(value, 0, 255);
    m_lumaText = QString::number(m_luma);
    RGB2Text(JoinColour(HsvToRgb(m_hsv.hue, m_hsv.saturation, m_luma)));
    m_valueFollow = true;
}

QString ColourPickerModel::txtLumaChanged(const QString& text) {
    const int n = ColourBoxNumber(text);
    m_lumaText = QString::number(n);
    if (n != m_luma)
        scrlLumaChanged(n);
    return m_lumaText;
}

void ColourPickerModel::picColorPressed(int cell, bool modifier) {
    if (cell < 0 || cell >= kPaletteCells)
        return;
    // Restoring a default neither selects the cell nor touches the current colour.
    if (modifier) {
        m_palette.restoreDefault(cell);
        emit cellChanged(cell);
        return;
    }
    RGB2Text(m_palette.cell(cell));
    m_currentCell = cell;
    emit currentCellChanged(cell);
}

void ColourPickerModel::UserColorLoad() {
    m_palette.UserColorLoad();
    for (int i = 0; i < kPaletteCells; ++i)
        emit cellChanged(i);
    m_currentCell = 0;
    emit currentCellChanged(0);
}

void ColourPickerModel::chkAddColorClicked() {
    m_palette.setCell(m_currentCell, m_colour);
    emit cellChanged(m_currentCell);
}

void ColourPickerModel::picHuePressed(double x) {
    // Must be set before the move handler runs, because that one ignores positions while no drag
    // is active.
    m_stripDrag = true;
    picHueMoved(x);
}

void ColourPickerModel::picHueMoved(double x) {
    if (m_stripDrag)
        SetShpColor(x);
}

void ColourPickerModel::picHueReleased(Qt::MouseButtons buttonsStillDown) {
    // Any button starts a drag, so the last one let go ends it; otherwise hovering after a
    // right click would keep picking colours.
    if (buttonsStillDown == Qt::NoButton)
        m_stripDrag = false;
}

void ColourPickerModel::SetShpColor(double x) {
    const double h = kMarkerWidth / 2;
    const double width = stripWidth();
    // Limits the centre to columns 0..width-1. On a strip 200 wide, x = 250 gives left 246, cut to
    // 195, so the centre is column 199; x = -10 gives left -4 and column 0.
    double left = x - h;
    if (left < -h)
        left = -h;
    if (left >= width - h)
        left = width - h - 1;
    m_markerLeft = left;
    if (m_hueTable.empty()) {
        emit controlsChanged();
        return;
    }
    const int picked = JoinColour(m_hueTable[markerColumn()]);
    // Compared with the colour shown rather than the last strip pick, so that the strip still
    // answers after a cell or slider chose another colour.
    if (picked != m_colour)
        RGB2Text(picked);
    else
        emit controlsChanged();
}

void ColourPickerModel::stepMarker(int direction) {
    // Steps from the centre, since SetShpColor expects a centre and stops it at the strip's ends.
    // A direction of 0 counts as right.
    SetShpColor(m_markerLeft + kMarkerWidth / 2 + (direction < 0 ? -1 : 1));
}
