#pragma once

// Conversion between red/green/blue and hue/saturation/value on the 0..255 scale the colour
// picker's sliders use (hue 255 is one full turn). Results are taken to the nearest integer with
// halves going to the even neighbour, so the picker's numbers stay the same from run to run.
//
// The colour picker model keeps hue and saturation from RgbToHsv while only the value slider
// moves, and gets the colour back through HsvToRgb.

struct Hsv {
    int hue = 0;
    int saturation = 0;
    int value = 0;
    bool operator==(const Hsv&) const = default;
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

/// Channels 0..255 to hue, saturation, value 0..255. Inputs outside 0..255 are limited to it.
Hsv RgbToHsv(int red, int green, int blue);

/// Hue, saturation, value 0..255 to channels 0..255. Hue 255 (a full turn) gives the same colour
/// as hue 0. Inputs outside 0..255 are limited to it.
Rgb HsvToRgb(int hue, int saturation, int value);

/// A colour 0x00BBGGRR split into its channels, and back.
Rgb SplitColour(int colour);
int JoinColour(const Rgb& rgb);
