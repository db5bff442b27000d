#include "render/labelredraw.h"
#include "render/labelrenderer.h"

#include "tests/support/tempfolder.h"

#include <QFile>

#include <cstdlib>

#include <gtest/gtest.h>

// The label on a screen of scale 2: drawn at device resolution, with the look of scale 1.

namespace {

LabelStyle styled(bool border, bool shadow, bool italic) {
    LabelStyle s;
    s.labelText = QStringLiteral("+8°");
    s.fontSize = 40;
    s.fontItalic = italic;
    s.text.colour = 0x0000FF;
    s.border.visible = border;
    s.border.colour = 0x00FF00;
    s.borderWidth = 4;
    s.shadow.visible = shadow;
    s.shadow.colour = 0xFF0000;
    s.shadow.alpha = 255;
    s.shadowOffsetX = 6;
    s.shadowOffsetY = 4;
    return s;
}

RenderedLabel draw(LabelRenderer& renderer, LabelStyle s, double ratio, bool stale = false) {
    RenderContext c;
    c.pixelRatio = ratio;
    c.readingStale = stale;
    const LabelWindowMetrics m = renderer.measureWindow(s, 96);
    return renderer.RenderLabel(s, c, m);
}

// Each logical pixel of a picture of ratio 2: the mean of its four device pixels.
QImage averaged(const QImage& fine) {
    QImage coarse(fine.width() / 2, fine.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < coarse.height(); ++y) {
        for (int x = 0; x < coarse.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int d = 0; d < 4; ++d) {
                const QRgb p = fine.pixel(2 * x + d % 2, 2 * y + d / 2);
                sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
            }
            coarse.setPixel(
                x, y,
                qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4));
        }
    }
    return coarse;
}

// Mean difference of all channels over the pixels either picture draws on.
double meanDifference(const QImage& a, const QImage& b) {
    qint64 total = 0, pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            ++pixels;
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                     std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return pixels ? double(total) / (4.0 * pixels) : 0;
}

// Of the 2 x 2 blocks holding a glyph edge (a partly covered pixel), the share whose four
// pixels are all the same: 1 for a picture doubled from scale 1.
double uniformEdgeBlocks(const QImage& image) {
    int edges = 0, uniform = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0 || qAlpha(p) == 255)
                continue;
            ++edges;
            uniform += p == image.pixel(x + 1, y) && p == image.pixel(x, y + 1) &&
                       p == image.pixel(x + 1, y + 1);
        }
    }
    return edges ? double(uniform) / edges : 1;
}

} // namespace

TEST(LabelRendererScale, DrawsAtDeviceResolutionWithTheLookOfScaleOne) {
    struct Case {
        const char* what;
        bool border, shadow, italic, stale;
    };
    for (const Case c : {Case{"plain", false, false, false, false},
                         Case{"border and shadow", true, true, false, false},
                         Case{"italic with shadow", false, true, true, false},
                         Case{"stale-reading sign", true, false, false, true}}) {
        SCOPED_TRACE(c.what);
        LabelRenderer one, two;
        const LabelStyle s = styled(c.border, c.shadow, c.italic);
        const RenderedLabel coarse = draw(one, s, 1, c.stale);
        const RenderedLabel fine = draw(two, s, 2, c.stale);
        ASSERT_EQ(fine.image.size(), coarse.image.size() * 2);
        EXPECT_EQ(fine.image.devicePixelRatio(), 2);
        EXPECT_EQ(fine.image.deviceIndependentSize(), QSizeF(coarse.image.size()));
        EXPECT_EQ(fine.changed, fine.image.rect());
        EXPECT_NEAR(fine.boundingBox.x(), coarse.boundingBox.x(), 0.75);
        EXPECT_NEAR(fine.boundingBox.width(), coarse.boundingBox.width(), 1.5);
        // Shadow offset, border width, italic shift and the sign scale with the glyphs: put back
        // to scale 1 the picture is the same but for rounding at the edges. A shadow left at
        // its scale-1 offset differs by more than 10.
        EXPECT_LT(meanDifference(averaged(fine.image), coarse.image), 4.0);
        // And it is sharp: its edges are not made of doubled pixels.
        EXPECT_EQ(uniformEdgeBlocks(coarse.image.scaled(fine.image.size())), 1.0);
        EXPECT_LT(uniformEdgeBlocks(fine.image), 0.15);
    }
}

TEST(LabelRendererScale, AClockTickRedrawsOnlyTheChangedGlyphAtScaleTwo) {
    LabelRenderer renderer, fresh;
    LabelStyle s = styled(false, false, false);
    draw(renderer, s, 2);
    s.labelText = QStringLiteral("+9°");
    const RenderedLabel tick = draw(renderer, s, 2);
    EXPECT_GT(renderer.layersReused(), 0);
    EXPECT_LT(tick.changed.width(), tick.image.width() / 2);
    EXPECT_FALSE(tick.changed.isEmpty());
    const QImage expected = draw(fresh, s, 2).image;
    EXPECT_EQ(tick.image, expected);
    // Back at scale 1 (another screen) nothing drawn at scale 2 is reused.
    const RenderedLabel moved = draw(renderer, s, 1);
    LabelRenderer single;
    EXPECT_EQ(moved.image, draw(single, s, 1).image);
    EXPECT_EQ(moved.image.devicePixelRatio(), 1);
}

TEST(LabelRendererScale, SnapshotsAreTheSameOnEveryScale) {
    TempFolder dir;
    auto snapshot = [&](double ratio, const QString& name) {
        LabelRenderer renderer;
        LabelStyle s = styled(true, true, false);
        RenderContext c;
        c.pixelRatio = ratio;
        SnapshotTarget target;
        target.folder = dir.path();
        target.nextName = [name] { return name; };
        const RedrawOutcome out = RedrawLabel(true, s, c, renderer, target);
        QFile file(out.snapshot.path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << out.snapshot.path.toStdString();
        return file.readAll();
    };
    const QByteArray one = snapshot(1, QStringLiteral("one.png"));
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(snapshot(2, QStringLiteral("two.png")), one);
}
