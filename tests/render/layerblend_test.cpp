#include "render/layerblend.h"

#include <QPainter>

#include <gtest/gtest.h>

// Glyph pictures blended without a painter must give what the raster engine's source-over
// gives, whatever mix of empty, fully inked and edge pixels a row holds.

namespace {

// A coverage picture whose rows mix runs of nothing, of full ink, of edge values and of one
// value in between (a translucent layer's inside), of lengths around the eight pixels the
// blend takes at once.
QImage coveragePattern(int w, int h) {
    QImage coverage(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y) {
        uchar* line = coverage.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int run = (x + y * 3) / (5 + y % 7);
            line[x] = run % 4 == 0   ? 0
                      : run % 4 == 1 ? 255
                      : run % 4 == 2 ? uchar((x * 37 + y * 11) % 256)
                                     : 100;
        }
    }
    return coverage;
}

QImage surfaceUnder(int w, int h, bool empty) {
    QImage surface(w, h, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    if (!empty)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                surface.setPixel(
                    x, y, qPremultiply(qRgba(x * 5 % 256, 90, y * 9 % 256, (x + y) * 7 % 256)));
    return surface;
}

} // namespace

TEST(BlendPicture, CoverageOfAColourBlendsAsThePainterDoes) {
    const QRgb colour = qRgb(200, 60, 240);
    const QImage coverage = coveragePattern(61, 19);
    // The same picture as premultiplied ARGB, for the painter.
    QImage argb(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < coverage.height(); ++y)
        for (int x = 0; x < coverage.width(); ++x)
            argb.setPixel(x, y,
                          qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour),
                                             coverage.constScanLine(y)[x])));
    struct Case {
        bool emptySurface;
        QPoint at;
        QRect clip;
    };
    const Case cases[] = {
        {true, {3, 2}, QRect(0, 0, 70, 30)},   {false, {3, 2}, QRect(0, 0, 70, 30)},
        {false, {-5, 4}, QRect(0, 0, 70, 30)}, // cut by the surface's edge
        {false, {10, 1}, QRect(17, 5, 21, 9)}, // and by the clip
        {true, {20, 12}, QRect(0, 0, 70, 30)},
    };
    for (const Case& c : cases) {
        QImage blended = surfaceUnder(70, 30, c.emptySurface);
        QImage painted = blended;
        BlendPicture(blended, coverage, c.at, colour, c.clip);
        BlendPicture(painted, argb, c.at, 0, c.clip);
        QImage reference = surfaceUnder(70, 30, c.emptySurface);
        {
            QPainter p(&reference);
            p.setClipRect(c.clip);
            p.drawImage(c.at, argb);
        }
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 70; ++x) {
                ASSERT_EQ(blended.pixel(x, y), reference.pixel(x, y))
                    << "coverage at " << x << "," << y << " placed at " << c.at.x();
                ASSERT_EQ(painted.pixel(x, y), reference.pixel(x, y))
                    << "argb at " << x << "," << y << " placed at " << c.at.x();
            }
    }
}
