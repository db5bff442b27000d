/*
 * Reads and writes the colour adjustment and rotation of the current style element. Reading limits
 * the stored values without writing them back; each change stores its value, calls the redraw
 * function and returns what the control should show. With no element, reads give neutral values
 * and nothing is stored, though slider changes and the reset still redraw.
 */
#include "editor/textureadjust.h"

#include "render/labelstyle.h"

#include <algorithm>

TextureAdjustModel::TextureAdjustModel(LabelStyle& style, QObject* parent)
    : QObject(parent), m_style(style) {}

std::array<int, 4> TextureAdjustModel::HSL2Scrol() const {
    std::array<int, 4> v{};
    const StyleElement* e = m_style.element(m_element);
    for (int i = 0; i < 4; ++i) {
        const int stored = e ? e->colourAdjust[i] : kAdjustSliders[i].neutral;
        v[i] = std::clamp(stored, kAdjustSliders[i].minimum, kAdjustSliders[i].maximum);
    }
    return v;
}

int TextureAdjustModel::rotationListIndex(bool textureMode) const {
    const StyleElement* e = m_style.element(m_element);
    if (!textureMode || !e)
        return 0;
    return std::clamp(e->textureRotation, 0, 3);
}

QString TextureAdjustModel::scrlHueChanged(int i, int value) {
    // at() throws for an index outside 0..3, before the element's array is touched.
    const AdjustSlider& s = kAdjustSliders.at(i);
    const int v = std::clamp(value, s.minimum, s.maximum);
    if (StyleElement* e = m_style.element(m_element))
        e->colourAdjust[i] = static_cast<std::int16_t>(v);
    if (m_redraw)
        m_redraw();
    return QString::number(v);
}

std::array<int, 4> TextureAdjustModel::chkResetHSVClicked() {
    std::array<int, 4> v{};
    StyleElement* e = m_style.element(m_element);
    for (int i = 0; i < 4; ++i) {
        v[i] = kAdjustSliders[i].neutral;
        if (e)
            e->colourAdjust[i] = static_cast<std::int16_t>(v[i]);
    }
    if (m_redraw)
        m_redraw();
    return v;
}

int TextureAdjustModel::lstRotateClicked(int index, bool textureMode) {
    if (!textureMode)
        return 0;
    StyleElement* e = m_style.element(m_element);
    // A refused click returns the stored rotation, so the list can jump back to it; nothing is
    // redrawn.
    if (!e || index < 0 || index > 3)
        return rotationListIndex(true);
    e->textureRotation = index;
    if (m_redraw)
        m_redraw();
    return index;
}
