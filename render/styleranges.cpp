/*
 * Brings a style into the StyleRange bounds in place: the text, shadow and border elements go
 * through one shared helper, then the fields that belong to the label as a whole are clamped. No
 * clamp reads another field, so their order is free and a second pass changes nothing.
 */
#include "render/styleranges.h"

#include <algorithm>

namespace {

void clampElement(StyleElement& e) {
    using namespace StyleRange;
    e.alpha = static_cast<std::uint8_t>(std::clamp<int>(e.alpha, kAlphaMin, kAlphaMax));
    // Bounds differ by index: -200 becomes -180 at index 0 but 0 at index 1.
    for (int i = 0; i < 4; ++i)
        e.colourAdjust[i] = static_cast<std::int16_t>(
            std::clamp<int>(e.colourAdjust[i], kAdjustMin[i], kAdjustMax[i]));
    e.textureRotation = std::clamp(e.textureRotation, 0, kRotationMax);
    e.fillMode = std::clamp(e.fillMode, 0, kFillModeMax);
}

} // namespace

void ClampToEditorRanges(LabelStyle& s) {
    using namespace StyleRange;
    clampElement(s.text);
    clampElement(s.shadow);
    clampElement(s.border);
    s.fontSize = std::clamp(s.fontSize, kFontSizeMin, kFontSizeMax);
    s.borderWidth = std::clamp(s.borderWidth, kBorderWidthMin, kBorderWidthMax);
    s.shadowOffsetX = std::clamp(s.shadowOffsetX, -kShadowOffsetMax, kShadowOffsetMax);
    s.shadowOffsetY = std::clamp(s.shadowOffsetY, -kShadowOffsetMax, kShadowOffsetMax);
    s.overallTransparency = static_cast<std::uint8_t>(
        std::clamp<int>(s.overallTransparency, 0, kOverallTransparencyMax));
    s.lineAlignment = std::clamp(s.lineAlignment, 0, kAlignmentMax);
    s.alignment = std::clamp(s.alignment, 0, kAlignmentMax);
}
