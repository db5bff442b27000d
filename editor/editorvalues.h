#pragma once

#include <QString>

#include <cstdint>

class QKeyEvent;

// The small rules the editor's controls share: the two-preset toggle, the percent shown for a
// transparency, the keys that reset a slider, the genitive element names and the controls'
// ranges.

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
inline const QString kRotationNotApplicable = QStringLiteral("Неприменим");

/// Ranges of the editor's bars, as the values they store.
namespace EditorRange {
inline constexpr int kTransparencyMax = 210; ///< element and overall transparency 0..210
inline constexpr int kTransparencyLargeStep = 10;
inline constexpr int kFontSizeMin = 8, kFontSizeMax = 999, kFontSizeLargeStep = 4;
inline constexpr int kBorderMin = 1, kBorderMax = 25, kBorderLargeStep = 4;
inline constexpr int kShadowMax = 15, kShadowLargeStep = 2; ///< offsets -15..15
} // namespace EditorRange

/// `value` rounded to a whole number (halves to even, as the bars take them) and limited to
/// low..high (a NaN gives low).
int ClampToRange(double value, int low, int high);
