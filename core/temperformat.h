#pragma once

#include <QDateTime>
#include <QString>

// Texts of a reading: the label in one of the ten temperature formats, the tray tooltip and the
// digits of the tray icon. The decimal separator is always ".", whatever the user's locale.

/// Number of temperature formats (menu items of the format submenu).
inline constexpr int kTemperFormatCount = 10;

/// The temperature text of format `nFormat` (0..9): one decimal for 0..4, whole for 5..9, halves
/// rounded away from zero, the sign taken from the unrounded value, then the unit suffix.
QString GetTemperFormat(double t, int nFormat);

/// What the label shows in format `nFormat` before any reading was received: the format's unit
/// with "--" in place of the signed number («--°C» for format 3).
QString NoReadingText(int nFormat);

/// The tray tooltip before any reading was received.
QString NoReadingTrayTip();

/// The text with its first "," replaced by ".".
QString DotDecimal(const QString& text);

/// The tray tooltip of a reading: its text, " °C" for the formats without a unit, CR LF, then
/// the time of the reading as "d.mm.yyyy в hh:nn".
QString TrayTipText(const QString& temperText, int temperFormat, const QDateTime& readingTime);

/// The text drawn into the digital tray icon: the whole absolute value, a leading space below
/// ten, and "°" unless bold digits leave no room for it (« 7°», «12°», «12» when bold).
QString TrayDigitsText(double t, bool bold);

/// `value` rounded half away from zero to `decimals` (0 or 1) places, as a whole number of
/// tenths or units. Readings carry at most a few decimals, so a tiny allowance absorbs binary
/// representation error (0.15 is stored as 0.1499999...).
qint64 RoundHalfAwayScaled(double value, int decimals);
