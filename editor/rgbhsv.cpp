/*
 * Converts colours between channels and hue, saturation and value, and packs channels into one
 * integer. Both conversions limit their input, work on fractions from 0 to 1 and round only at the
 * end. Whole steps lose detail: (255, 1, 0) becomes hue 0 and comes back as (255, 0, 0).
 */
#include "editor/rgbhsv.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

int limited(int v) {
    return std::clamp(v, 0, 255);
}

// Nearest integer, halves to the even neighbour (the default rounding mode of the FPU).
int roundHalfEven(double v) {
    // nearbyint follows the thread's rounding mode, so the mode is set for this call and then put
    // back for the caller. 2.5 gives 2 and 3.5 gives 4.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return static_cast<int>(r);
}

} // namespace

Hsv RgbToHsv(int red, int green, int blue) {
    const double r = limited(red) / 255.0;
    const double g = limited(green) / 255.0;
    const double b = limited(blue) / 255.0;
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    double h = 0;
    double s = 0;
    // Greys keep hue and saturation 0. The test also keeps black, where mx is 0, from dividing by
    // zero.
    if (d != 0) {
        s = d / mx;
        const double dR = ((mx - r) / 6 + d / 2) / d;
        const double dG = ((mx - g) / 6 + d / 2) / d;
        const double dB = ((mx - b) / 6 + d / 2) / d;
        if (r == mx)
            h = dB - dG;
        else if (g == mx)
            h = 1.0 / 3 + dR - dB;
        else
            h = 2.0 / 3 + dG - dR;
        // Hues between magenta and red come out negative: magenta gives -1/6, which becomes 5/6 of
        // a turn.
        if (h < 0)
            h += 1;
        if (h > 1)
            h -= 1;
    }
    return {roundHalfEven(h * 255), roundHalfEven(s * 255), roundHalfEven(mx * 255)};
}

Rgb HsvToRgb(int hue, int saturation, int value) {
    const double h = limited(hue) / 255.0;
    const double s = limited(saturation) / 255.0;
    const double v = limited(value) / 255.0;
    double r = v, g = v, b = v;
    if (s != 0) {
        const double x = 6 * h;
        int i = static_cast<int>(x);
        // Taken before i is reset: at hue 255, x is 6 and f must be 0, not 6.
        const double f = x - i;
        if (i >= 6) // a full turn is the same as none
            i = 0;
        const double p1 = v * (1 - s);
        const double p2 = v * (1 - s * f);
        const double p3 = v * (1 - s * (1 - f));
        switch (i) {
        case 0: r = v, g = p3, b = p1; break;
        case 1: r = p2, g = v, b = p1; break;
        case 2: r = p1, g = v, b = p3; break;
        case 3: r = p1, g = p2, b = v; break;
        case 4: r = p3, g = p1, b = v; break;
        default: r = v, g = p1, b = p2; break;
        }
    }
    return {roundHalfEven(r * 255), roundHalfEven(g * 255), roundHalfEven(b * 255)};
}

Rgb SplitColour(int colour) {
    return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
}

int JoinColour(const Rgb& rgb) {
    // Without the limit, a channel above 255 would spill into its neighbour's bits.
    return limited(rgb.red) | (limited(rgb.green) << 8) | (limited(rgb.blue) << 16);
}
