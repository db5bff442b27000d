#pragma once

#include "render/styleranges.h"

#include <QString>

#include <cstdint>

class QKeyEvent;

// The small rules the editor's controls share: the two-preset toggle, the percent shown for a
// transparency, the keys that reset a slider, the genitive element names and the bars' steps.

/// `iMin` unless the value `iTek` already is `iMin`, then `iMax`: clicking a value label toggles
/// its control between two presets.
std::int16_t GetVal(int iMin, int iTek, int iMax);

/// The whole percent a transparency of 0..255 stands for (155 shows 60).
int TransparencyPercent(int value);

/// The space bar, a digit or a numeric-keypad key: the keys that put a slider on its preset.
bool IsPresetKey(const QKeyEvent& event);

/// "Текста", "Тени", "Каймы" for element 1, 2, 4; empty for any other number.
QString ElementGenitive(int kind);

/// The caption the rotation label shows in colour mode.
inline constexpr const char* kRotationNotApplicable = QT_TRANSLATE_NOOP("frmVid", "Неприменим");

/// Steps of the editor's bars on a page key or a click beside the handle. Their ranges are the
/// appearance's own (render/styleranges.h).
namespace EditorRange {
inline constexpr int kTransparencyLargeStep = 10;
inline constexpr int kFontSizeLargeStep = 4;
inline constexpr int kBorderLargeStep = 4;
inline constexpr int kShadowLargeStep = 2;
} // namespace EditorRange

/// The element transparency bar shows 255 - alpha: 0..210.
inline constexpr int kElementTransparencyMax = StyleRange::kAlphaMax - StyleRange::kAlphaMin;

/// `value` rounded to a whole number (halves to even, as the bars take them) and limited to
/// low..high (a NaN gives low).
int ClampToRange(double value, int low, int high);
