/*
 * Paints a sweep of hue and finds the column of a picture that comes closest to a given colour.
 * HueStripImage colours each column through hueColour, HueTable reads one colour per column back
 * from a picture, and NearestHueColumn searches that table. The table comes from pixels and not
 * from the formula, so its indexes are columns of whatever picture was passed in.
 */
#include "editor/huestrip.h"

#include <cmath>
#include <cstdlib>

namespace {

// Full saturation and value: one channel at 255, one at 0, one ramping, by sixth of the turn.
QRgb hueColour(double turn) {
    const double x = turn * 6;
    // The remainder brings a full turn back to red. For turn 0.75, x is 4.5, so the sixth is 4, up
    // is 128 and the colour is (128, 0, 255).
    const int sixth = static_cast<int>(x) % 6;
    const int up = static_cast<int>(std::lround((x - std::floor(x)) * 255));
    const int down = 255 - up;
    switch (sixth) {
    case 0: return qRgb(255, up, 0);
    case 1: return qRgb(down, 255, 0);
    case 2: return qRgb(0, 255, up);
    case 3: return qRgb(0, down, 255);
    case 4: return qRgb(up, 0, 255);
    default: return qRgb(255, 0, down);
    }
}

} // namespace

QImage HueStripImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const QRgb c = hueColour((x + 0.5) / width);
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, c);
    }
    return image;
}

std::vector<Rgb> HueTable(const QImage& strip) {
    std::vector<Rgb> table;
    const int y = strip.height() / 2;
    table.reserve(strip.width());
    for (int x = 0; x < strip.width(); ++x) {
        const QRgb c = strip.pixel(x, y);
        table.push_back({qRed(c), qGreen(c), qBlue(c)});
    }
    return table;
}

int NearestHueColumn(const std::vector<Rgb>& table, const Rgb& colour) {
    // Above the largest possible distance, 3 * 255 = 765, so the first entry is always taken as
    // the starting best.
    int best = 768;
    int column = 0;
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const Rgb& t = table[i];
        const int distance = std::abs(colour.red - t.red) + std::abs(colour.green - t.green) +
                             std::abs(colour.blue - t.blue);
        // An exact match can end the search: no earlier column was equal, so the rule for ties
        // still holds.
        if (distance == 0)
            return i;
        if (distance < best) {
            best = distance;
            column = i;
        }
    }
    return column;
}
