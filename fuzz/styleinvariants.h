#pragma once

// What every appearance read from a file or a clipboard must hold, for the fuzzers: each field
// within the editor's range, so that nothing drawn or sent from it can overflow.
#include "app/clientsetup.h"
#include "core/programstate.h"
#include "render/labelstyle.h"
#include "render/styleranges.h"

#include <cstdlib>

inline void CheckElement(const StyleElement& e) {
    using namespace StyleRange;
    if (e.fillMode < 0 || e.fillMode > kFillModeMax || e.alpha < kAlphaMin ||
        e.textureRotation < 0 || e.textureRotation > kRotationMax)
        std::abort();
    for (int i = 0; i < 4; ++i)
        if (e.colourAdjust[i] < kAdjustMin[i] || e.colourAdjust[i] > kAdjustMax[i])
            std::abort();
}

inline void CheckStyle(const LabelStyle& s) {
    using namespace StyleRange;
    CheckElement(s.text);
    CheckElement(s.shadow);
    CheckElement(s.border);
    if (!(s.fontSize >= kFontSizeMin && s.fontSize <= kFontSizeMax) ||
        !(s.borderWidth >= kBorderWidthMin && s.borderWidth <= kBorderWidthMax) ||
        !(std::abs(s.shadowOffsetX) <= kShadowOffsetMax) ||
        !(std::abs(s.shadowOffsetY) <= kShadowOffsetMax) ||
        s.overallTransparency > kOverallTransparencyMax || s.lineAlignment < 0 ||
        s.lineAlignment > kAlignmentMax || s.alignment < 0 || s.alignment > kAlignmentMax)
        std::abort();
    // What the server is told of it: the tag and one digit for each of the four groups.
    auto element = [](const StyleElement& e) { return ElementState{e.visible, e.fillMode}; };
    LabelState state;
    state.fontSize = s.fontSize;
    state.text = element(s.text);
    state.shadow = element(s.shadow);
    state.border = element(s.border);
    const QString tag = ProgramTagForVersion(2, 4);
    if (ClientStateCode(tag, state).size() != tag.size() + 4)
        std::abort();
}
