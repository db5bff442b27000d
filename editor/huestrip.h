#pragma once

#include "editor/rgbhsv.h"

#include <QImage>

#include <vector>

// The hue strip of the colour picker (`picHue`): one sweep of hue at full saturation and value,
// red through yellow, green, cyan, blue, magenta back to red, every row alike. The picker works
// from the colours sampled out of the picture (the hue table), so whatever strip is shown is
// what the marker picks.
//
// The form shows HueStripImage() in `picHue` at its own size in logical pixels and hands the same
// picture to the colour picker model, which keeps the hue table and the marker.

inline constexpr int kHueStripWidth = 168;
inline constexpr int kHueStripHeight = 19;

/// The strip picture: column x shows hue (x + 1/2) / width of a full turn.
QImage HueStripImage(int width = kHueStripWidth, int height = kHueStripHeight);

/// The colour of every column of `strip`, read along its middle row.
std::vector<Rgb> HueTable(const QImage& strip);

/// The column whose colour is nearest to `colour` (sum of the channel differences); ties keep the
/// earlier column. 0 for an empty table.
int NearestHueColumn(const std::vector<Rgb>& table, const Rgb& colour);
