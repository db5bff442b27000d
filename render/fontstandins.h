#pragma once

#include <QString>

// Which font families stand in for each other with the same metrics. Linux desktops do not
// carry the Windows core fonts; fontconfig draws a request for one of them with a free face made
// to the same advance widths (Arial with Liberation Sans or Arimo, Times New Roman with
// Liberation Serif or Tinos, ...). Such a face lays the label out exactly as the requested one,
// so the name the user chose can stay in the appearance, the settings file and the templates.
// The groups follow fontconfig's metric aliases (30-metric-aliases.conf).

/// Whether `a` and `b` name the same family or metric-compatible ones (case ignored).
bool AreMetricCompatible(const QString& a, const QString& b);

/// The name to keep in the appearance when `requested` is drawn with the face `drawn`: the
/// requested name while that family is installed or `drawn` is a metric-compatible stand-in for
/// it; otherwise `drawn`, since the user then sees another face.
QString RecordedFontName(const QString& requested, const QString& drawn, bool requestedInstalled);
