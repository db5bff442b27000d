#pragma once

#include "render/labelstyle.h"

// The ranges the appearance editor offers for each numeric field of the appearance. A look
// made in the editor is always inside them; a pasted template or a stored "Vid" line is brought
// into them when it is read, so that no file or clipboard can ask for a border a thousand pixels
// wide or a window of gigabytes.
namespace StyleRange {
inline constexpr float kFontSizeMin = 8, kFontSizeMax = 999;
inline constexpr float kBorderWidthMin = 1, kBorderWidthMax = 25;
inline constexpr float kShadowOffsetMax = 15; ///< both offsets -15..15
inline constexpr int kOverallTransparencyMax = 210;
inline constexpr int kAlphaMin = 45, kAlphaMax = 255; ///< element transparency 0..210
/// Hue, saturation, value and brightness of the colour adjustment.
inline constexpr int kAdjustMin[4] = {-180, 0, 0, -100};
inline constexpr int kAdjustMax[4] = {180, 200, 200, 100};
inline constexpr int kRotationMax = 3;
inline constexpr int kFillModeMax = 1;  ///< colour 0 or texture 1
inline constexpr int kAlignmentMax = 2; ///< alignment and line alignment 0..2
} // namespace StyleRange

/// Limits every numeric field of `style` to the editor's range, the fill mode to colour or
/// texture among them. Flags, colours, names, the character set and `smoothCorners` (any
/// non-zero value bevels) keep what they hold.
void ClampToEditorRanges(LabelStyle& style);
