/*
 * Measures labels, draws them with LabelRenderer and reads the pixels back. MeasureLabelWindow
 * comes first: it may replace the style's font name, and its metrics give RenderLabel the size of
 * the picture. The first tests check the look, such as alignment, border, shadow, textures and the
 * stale sign. The later ones keep one renderer over many passes and compare its picture with that
 * of a fresh renderer, while counters tell how many glyph layers the last pass drew or took from
 * the cache.
 */
#include "render/labelrenderer.h"
#include "tests/support/pngbytes.h"

#include <QPainter>
#include <QTime>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A style with only the elements a test looks at.
LabelStyle only(bool text, bool border, bool shadow) {
    LabelStyle s;
    s.labelText = QStringLiteral("+8");
    s.text.visible = text;
    s.border.visible = border;
    s.shadow.visible = shadow;
    // Style colours keep red in the lowest byte, image pixels keep blue there: 0x0000FF here reads
    // back as 0xFFFF0000.
    s.text.colour = 0x0000FF;   // red
    s.border.colour = 0x00FF00; // green
    s.shadow.colour = 0xFF0000; // blue
    // An opaque shadow lets its pixels be compared with an exact colour.
    s.shadow.alpha = 255;
    return s;
}

// Each test gets its own fixture and so starts with an empty cache; within one test the cache
// carries over from pass to pass.
class LabelRendererTest : public ::testing::Test {
protected:
    // Takes the style by value because measuring may change its font name, which the caller's
    // style should not see.
    RenderedLabel render(LabelStyle s, RenderContext c = {}) {
        const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
        return renderer.RenderLabel(s, c, m);
    }
    LabelRenderer renderer;
};

// Fully covered pixels of `image` that have an uncovered neighbour: just inside the glyph edge.
std::vector<QPoint> innerEdge(const QImage& image) {
    std::vector<QPoint> points;
    // The outermost rows and columns are left out so that all four neighbours exist.
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            if (qAlpha(image.pixel(x, y)) != 255)
                continue;
            if (qAlpha(image.pixel(x - 1, y)) < 255 || qAlpha(image.pixel(x + 1, y)) < 255 ||
                qAlpha(image.pixel(x, y - 1)) < 255 || qAlpha(image.pixel(x, y + 1)) < 255)
                points.push_back({x, y});
        }
    }
    return points;
}

QRect contentRect(const QImage& image) {
    // Starts as a null rectangle, which the union ignores, and stays null for a picture without
    // any ink. Callers use isEmpty() on the result to see that nothing was painted.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                r |= QRect(x, y, 1, 1);
    return r;
}

// Outside `out.changed` nothing moved since `before`.
void expectSameOutsideChanged(const RenderedLabel& out, const QImage& before, const QString& text) {
    for (int y = 0; y < out.image.height(); ++y) {
        for (int x = 0; x < out.image.width(); ++x) {
            if (!out.changed.contains(x, y) && out.image.pixel(x, y) != before.pixel(x, y)) {
                // Reports the first differing pixel and stops, or one misplaced glyph would give
                // thousands of failures.
                ADD_FAILURE() << text.toStdString() << " at " << x << "," << y;
                return;
            }
        }
    }
}

} // namespace

TEST(BorderPenWidthTest, FollowsTheQuadraticFormula) {
    struct Case {
        float b;
        float over;
    };
    // With the flag set the pen is twice as wide, since the fill then hides its inner half: a
    // width of 6 gives 3.8218 without the flag and 7.6436 with it. The tolerance doubles along
    // with the value.
    for (Case c : {Case{1, 1.0f}, Case{6, 3.8218f}, Case{25, 19.9715f}}) {
        EXPECT_NEAR(BorderPenWidth(c.b, false), c.over, 1e-3) << c.b;
        EXPECT_NEAR(BorderPenWidth(c.b, true), 2 * c.over, 2e-3) << c.b;
    }
}

TEST(StaleIndicatorTest, SquareFollowsPosition) {
    const QRectF box(100, 20, 300, 180);
    struct Case {
        int pos;
        QRectF square;
    };
    // The square keeps 3 pixels from the edges of the box. Position 1 is at the bottom right, x =
    // 100 + 300 - 3 - 14 = 383 and y = 20 + 180 - 3 - 14 = 183; position 4 is centred, x = 100 +
    // (300 - 14) / 2 = 243.
    const Case cases[] = {
        {0, {103, 23, 14, 14}},  {1, {383, 183, 14, 14}}, {2, {383, 23, 14, 14}},
        {3, {103, 183, 14, 14}}, {4, {243, 23, 14, 14}},  {5, {243, 183, 14, 14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StaleIndicatorSquare(box, c.pos, 14), c.square) << c.pos;
}

TEST(StaleIndicatorTest, RedDiscWithWhiteBar) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawStaleIndicator(p, QRectF(0, 0, 60, 60), 0, 42);
    p.end();
    // Disc square (3, 3, 42, 42): the bar spans y 18.75..29.25 and x 10..38.
    EXPECT_EQ(image.pixel(24, 12), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(24, 24), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(24, 36), 0xFFFF0000u);
    // The disc's square ends at 45, so this point must have stayed transparent.
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);
}

TEST_F(LabelRendererTest, DefaultStyleIsRightAlignedAtTheTopWithRoomBelowAndLeft) {
    LabelStyle s;
    s.labelText = QStringLiteral("+0°");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    EXPECT_EQ(s.fontName, "Arial") << "drawn by its metric twin, the name stays";
    EXPECT_EQ(m.drawnFamily, "Liberation Sans");
    EXPECT_NEAR(m.size.width(), 778, 2); // «000000::» at 150 pt = 200 px
    EXPECT_NEAR(m.size.height(), 223, 2);
    const RenderedLabel out = renderer.RenderLabel(s, {}, m);
    ASSERT_EQ(out.image.size(), m.size);
    const QRect content = contentRect(out.image);
    // The ink begins in the right half and ends close to the right edge, while its bottom stays
    // well above the window's height of about 223.
    EXPECT_GT(content.left(), m.size.width() / 2);
    EXPECT_GE(content.right(), m.size.width() - 6);
    EXPECT_LT(content.top(), 40);
    EXPECT_LT(content.bottom(), 175);
    // The layout box touches the right edge exactly; the ink may end a few pixels before it, which
    // is why the check on content allows 6.
    EXPECT_NEAR(out.boundingBox.right(), m.size.width(), 0.01);
    EXPECT_NEAR(out.boundingBox.height(), 167.6, 0.5);
}

TEST_F(LabelRendererTest, AlignmentBothWays) {
    struct Case {
        int alignment, lineAlignment;
        bool left, top;
    };
    // For both settings 0 is left or top and 2 is right or bottom. The last pair mixes them, which
    // would show the two being swapped.
    for (Case c : {Case{0, 0, true, true}, Case{2, 2, false, false}, Case{0, 2, true, false}}) {
        LabelStyle s = only(true, false, false);
        s.alignment = c.alignment;
        s.lineAlignment = c.lineAlignment;
        const RenderedLabel out = render(s);
        const QRect content = contentRect(out.image);
        const QSize size = out.image.size();
        // Comparing two truth values lets one line check both that the ink is at the left and that
        // it is not.
        EXPECT_EQ(content.left() < size.width() / 4, c.left) << c.alignment;
        EXPECT_EQ(content.bottom() > size.height() - 60, !c.top) << c.lineAlignment;
    }
    LabelStyle s = only(true, false, false);
    s.alignment = 1;
    s.lineAlignment = 1;
    const RenderedLabel out = render(s);
    // Centring is checked on the layout box, because the ink of a glyph need not lie in the middle
    // of its own advance.
    EXPECT_NEAR(out.boundingBox.center().x(), out.image.width() / 2.0, 0.01);
    EXPECT_NEAR(out.boundingBox.center().y(), out.image.height() / 2.0, 0.01);
}

TEST_F(LabelRendererTest, BorderUnderTextIsCoveredByTheFillOverTextIsNot) {
    // The plain fill tells where the glyph edges are; the same points are then looked up in both
    // bordered pictures, which works because the glyphs stand at the same place in all three.
    const QImage fill = render(only(true, false, false)).image;
    const std::vector<QPoint> edge = innerEdge(fill);
    ASSERT_GT(edge.size(), 50u);

    LabelStyle under = only(true, true, false);
    under.borderUnderText = true;
    LabelStyle over = under;
    over.borderUnderText = false;
    const QImage u = render(under).image;
    const QImage o = render(over).image;
    int underRed = 0, overGreen = 0;
    for (QPoint p : edge) {
        // The fill is painted last here, so a fully covered pixel must be pure red with no trace
        // of the border.
        underRed += u.pixel(p) == 0xFFFF0000u;
        // Over the text the border may be blended with the red below it near its own rim, so green
        // only has to outweigh red by more than two to one.
        overGreen += qGreen(o.pixel(p)) > 2 * qRed(o.pixel(p));
    }
    EXPECT_EQ(underRed, int(edge.size()));
    EXPECT_EQ(overGreen, int(edge.size()));
    // Outside the glyphs both show the border, the one under the text twice as wide.
    EXPECT_GT(contentRect(u).width(), contentRect(o).width());
}

TEST_F(LabelRendererTest, ShadowWithoutBorderIsTheFillMovedByTheOffset) {
    LabelStyle textOnly = only(true, false, false);
    LabelStyle shadowOnly = only(false, false, true);
    shadowOnly.shadowOffsetX = 5;
    shadowOnly.shadowOffsetY = 3;
    const QImage t = render(textOnly).image;
    const QImage s = render(shadowOnly).image;
    int compared = 0, mismatched = 0;
    // The bounds stop 3 rows and 5 columns early, so that the shifted pixel is still inside the
    // picture.
    for (int y = 0; y + 3 < t.height(); ++y) {
        for (int x = 0; x + 5 < t.width(); ++x) {
            const int a = qAlpha(t.pixel(x, y));
            if (a == 0)
                continue;
            ++compared;
            // Compares coverage alone, as the colours differ; a difference of one level is allowed
            // for rounding.
            mismatched += std::abs(qAlpha(s.pixel(x + 5, y + 3)) - a) > 1;
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(mismatched, 0);
    int blue = 0;
    // Inside the shadow's edge the colour must be opaque blue, which the comparison of alpha above
    // cannot tell.
    for (QPoint p : innerEdge(s))
        blue += s.pixel(p) == 0xFF0000FFu;
    EXPECT_EQ(blue, int(innerEdge(s).size()));
}

TEST_F(LabelRendererTest, ShadowGetsTheBorderOutlineWhenTheBorderIsVisible) {
    LabelStyle a = only(false, false, true);
    LabelStyle b = only(false, true, true);
    b.border.alpha = 0; // the border itself invisible to the eye, the shadow outline remains
    // A border of alpha 0 leaves no ink itself, so the additional width can only come from the
    // shadow following the border's outline.
    EXPECT_GT(contentRect(render(b).image).width(), contentRect(render(a).image).width() + 4);
}

TEST_F(LabelRendererTest, InvisibleTextLeavesOnlyTheOutline) {
    const QImage fill = render(only(true, false, false)).image;
    LabelStyle outlineOnly = only(false, true, false);
    // Over the text the pen has its single width; under the text it would be doubled and reach
    // further into the glyph.
    outlineOnly.borderUnderText = false;
    const QImage outline = render(outlineOnly).image;
    // Deep inside the glyph the border does not reach.
    int inside = 0;
    // The margin of 5 keeps the 11 x 11 neighbourhood inside the picture.
    for (int y = 5; y < fill.height() - 5; ++y)
        for (int x = 5; x < fill.width() - 5; ++x) {
            // A pixel is deep if all of its neighbourhood is fully covered, so it is more than 5
            // pixels from any edge of the glyph.
            bool deep = true;
            for (int dy = -5; dy <= 5 && deep; ++dy)
                for (int dx = -5; dx <= 5 && deep; ++dx)
                    deep = qAlpha(fill.pixel(x + dx, y + dy)) == 255;
            if (deep) {
                ++inside;
                ASSERT_LT(qAlpha(outline.pixel(x, y)), 16) << x << "," << y;
            }
        }
    // Guards against a glyph too thin to have deep pixels, for which the loop would check nothing.
    EXPECT_GT(inside, 50);
}

TEST_F(LabelRendererTest, ItalicMovesTheGlyphsLeftButNotTheBox) {
    LabelStyle s = only(true, false, false);
    s.alignment = 1;
    s.fontItalic = true;
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    EXPECT_GT(m.italicShift, 40); // one space at 200 px
    // The renderer takes the shift from the metrics, so setting it to zero in a copy gives the
    // same italic label unshifted, and the two pictures differ by the shift alone.
    LabelWindowMetrics unshifted = m;
    unshifted.italicShift = 0;
    const RenderedLabel shifted = renderer.RenderLabel(s, {}, m);
    const RenderedLabel plain = renderer.RenderLabel(s, {}, unshifted);
    EXPECT_EQ(shifted.boundingBox, plain.boundingBox);
    // The unshifted ink starts further right, so the difference is positive; 1.5 pixels are
    // allowed for rounding to whole pixels.
    EXPECT_NEAR(contentRect(plain.image).left() - contentRect(shifted.image).left(), m.italicShift,
                1.5);
}

TEST_F(LabelRendererTest, IndicatorAndDebugFrames) {
    LabelStyle s = only(true, false, false);
    RenderContext c;
    c.readingStale = true;
    c.indicatorPos = 1;
    c.indicatorSize = 30;
    RenderedLabel out = render(s, c);
    const QRectF sq = StaleIndicatorSquare(out.boundingBox, 1, 30);
    // Ten pixels above the centre is clear of the white bar but still inside the disc, whose
    // radius is 15.
    EXPECT_EQ(out.image.pixel(sq.center().toPoint() + QPoint(0, -10)), 0xFFFF0000u);

    c.progMode = 1; // clock mode: no sign
    out = render(s, c);
    // The renderer is the one that has just drawn the sign, so this also shows that the old sign
    // was wiped away.
    EXPECT_NE(out.image.pixel(sq.center().toPoint() + QPoint(0, -10)), 0xFFFF0000u);

    c.debugDraw = true; // the sign always, plus the frames
    out = render(s, c);
    EXPECT_EQ(out.image.pixel(sq.center().toPoint() + QPoint(0, -10)), 0xFFFF0000u);
    // The magenta frame runs along the edge of the window and the green one along the layout box.
    EXPECT_EQ(out.image.pixel(0, out.image.height() / 2), 0xFFFF00FFu);
    EXPECT_EQ(out.image.pixel(out.boundingBox.left(), out.boundingBox.center().y()), 0xFF00FF00u);
}

TEST_F(LabelRendererTest, TextureTilesAnchoredAtTheSurfaceOrigin) {
    // Four red columns followed by four blue ones, so the colour of a pixel tells its column
    // within the tile.
    QImage tile(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, x < 4 ? 0xFFFF0000 : 0xFF0000FF);
    LabelStyle s = only(true, false, false);
    s.text.fillMode = FillMode::Texture;
    s.text.textureData = pngOf(tile);
    const QImage image = render(s).image;
    int checked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                // Only fully covered pixels count, as edge pixels are blended. The column is taken
                // from the picture and not from the glyph: x = 21 is column 5 of its tile and must
                // be blue wherever the glyph begins.
                ++checked;
                ASSERT_EQ(image.pixel(x, y), (x % 8) < 4 ? 0xFFFF0000u : 0xFF0000FFu)
                    << x << "," << y;
            }
    EXPECT_GT(checked, 1000);
}

TEST_F(LabelRendererTest, UndecodableTextureOrEmptyBytesLeaveTheElementUnpainted) {
    for (const QByteArray& bytes : {QByteArray("garbage"), QByteArray()}) {
        LabelStyle s = only(true, false, false);
        s.text.fillMode = FillMode::Texture;
        s.text.textureData = bytes;
        EXPECT_TRUE(contentRect(render(s).image).isEmpty());
        // The same style with fill mode 5 is left unpainted too, instead of falling back to the
        // plain colour.
        s.text.fillMode = 5;
        EXPECT_TRUE(contentRect(render(s).image).isEmpty());
    }
}

TEST_F(LabelRendererTest, EmptyTextDrawsNothing) {
    LabelStyle s;
    const RenderedLabel out = render(s);
    // The window's size comes from the font and not from the text, so an empty label still has a
    // picture, fully transparent.
    EXPECT_FALSE(out.image.isNull());
    EXPECT_TRUE(contentRect(out.image).isEmpty());
}

TEST_F(LabelRendererTest, StrangeFontsStayBounded) {
    LabelStyle s;
    s.labelText = QStringLiteral("+1");
    s.fontName = QString(300, u'x');
    // Measuring puts the name of the face really used into the style, and the same style is drawn
    // afterwards.
    LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    EXPECT_NE(s.fontName, QString(300, u'x')) << "a fallback face took its place";
    EXPECT_FALSE(contentRect(renderer.RenderLabel(s, {}, m).image).isEmpty());

    // A huge size is cut down by two limits, one for the side and one for the area.
    s.fontSize = 10000;
    m = MeasureLabelWindow(s, 96);
    EXPECT_LE(m.size.width(), kMaxLabelSide);
    // Multiplied in 64 bits, since the product of two large sides could overflow an int.
    EXPECT_LE(qint64(m.size.width()) * m.size.height(), kMaxLabelPixels);
}

TEST_F(LabelRendererTest, CachedGlyphLayersMatchAFreshDrawing) {
    LabelStyle s;
    s.labelText = QStringLiteral("12:34");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    const QImage first = renderer.RenderLabel(s, {}, m).image;
    EXPECT_GT(renderer.layersDrawn(), 0);
    const QImage again = renderer.RenderLabel(s, {}, m).image;
    // The second pass has the same text and style, so not a single layer is drawn.
    EXPECT_EQ(renderer.layersDrawn(), 0);
    EXPECT_EQ(again, first);

    s.labelText = QStringLiteral("12:35");
    const QImage next = renderer.RenderLabel(s, {}, m).image;
    EXPECT_EQ(renderer.layersDrawn(), 3) << "only the last digit's shadow, border and fill";
    // A renderer with an empty cache draws every layer anew, which makes its picture the reference
    // for the cached one.
    LabelRenderer fresh;
    EXPECT_EQ(next, fresh.RenderLabel(s, {}, m).image);

    s.border.colour = 0x123456;
    const QImage recoloured = renderer.RenderLabel(s, {}, m).image;
    EXPECT_EQ(renderer.layersDrawn(), 5) << "a border colour draws the border layer again";
    // Five characters with three layers each make 15: the 5 border layers are drawn again, and the
    // 10 of shadow and fill are reused.
    EXPECT_EQ(renderer.layersReused(), 10);
    LabelRenderer fresh2;
    EXPECT_EQ(recoloured, fresh2.RenderLabel(s, {}, m).image);

    s.fontSize = 120;
    const LabelWindowMetrics smaller = MeasureLabelWindow(s, 96);
    renderer.RenderLabel(s, {}, smaller);
    EXPECT_EQ(renderer.layersReused(), 0) << "a font change drops every layer";
}

// An editor slider changes one field at a time: the layers it touches are drawn again, the rest
// kept, and the picture is always the one a fresh renderer draws.
TEST_F(LabelRendererTest, OneChangedFieldRedrawsOnlyTheLayersItTouches) {
    QImage tile(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            tile.setPixel(x, y, qRgb(x * 16, y * 16, 128));
    LabelStyle s;
    s.labelText = QStringLiteral("-7");
    s.shadow.fillMode = FillMode::Texture;
    s.shadow.textureData = pngOf(tile);
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    renderer.RenderLabel(s, {}, m);
    // The changes pile up, as every one is applied to the style the previous one left, so their
    // order matters. Border width touches border and shadow, because the shadow follows the
    // border's outline: 2 glyphs x 2 layers = 4. Alignment comes after the border was hidden, so
    // there are only two layers left to draw and the count is 4, not 6. Overall transparency is
    // not part of a glyph layer and needs none.
    struct Change {
        const char* what;
        std::function<void(LabelStyle&)> apply;
        int layersDrawn; // of 2 glyphs x 3 layers
    } changes[] = {
        {"text alpha", [](LabelStyle& x) { x.text.alpha = 120; }, 2},
        {"text colour", [](LabelStyle& x) { x.text.colour = 0x00FF00; }, 2},
        {"shadow hue", [](LabelStyle& x) { x.shadow.colourAdjust[0] = 90; }, 2},
        {"shadow alpha", [](LabelStyle& x) { x.shadow.alpha = 200; }, 2},
        {"shadow offset", [](LabelStyle& x) { x.shadowOffsetX = 9; }, 2},
        {"border colour", [](LabelStyle& x) { x.border.colour = 0x0000FF; }, 2},
        {"border width", [](LabelStyle& x) { x.borderWidth = 11; }, 4},
        {"border over text", [](LabelStyle& x) { x.borderUnderText = false; }, 4},
        {"smoothing", [](LabelStyle& x) { x.smoothCorners = 0; }, 4},
        {"border hidden", [](LabelStyle& x) { x.border.visible = false; }, 2},
        {"alignment", [](LabelStyle& x) { x.alignment = 0; }, 4},
        {"overall transparency", [](LabelStyle& x) { x.overallTransparency = 50; }, 0},
    };
    for (const Change& c : changes) {
        c.apply(s);
        // The metrics are measured once, before the loop, as none of the changes touches the font.
        const QImage warm = renderer.RenderLabel(s, {}, m).image;
        EXPECT_EQ(renderer.layersDrawn(), c.layersDrawn) << c.what;
        LabelRenderer fresh;
        EXPECT_EQ(warm, fresh.RenderLabel(s, {}, m).image) << c.what;
    }
}

TEST_F(LabelRendererTest, OverlappingGlyphsAreDrawnAsOneOutline) {
    LabelStyle s = only(false, false, true);
    // Drawn glyph by glyph, two shadows of alpha 100 would add up to about 161 where they overlap,
    // since 100 + 100 - 100 x 100 / 255 = 161. One joint outline keeps it at 100.
    s.shadow.alpha = 100;
    s.fontItalic = true;
    s.labelText = QStringLiteral("WW");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    const QImage image = renderer.RenderLabel(s, {}, m).image;
    LabelStyle single = s;
    single.labelText = QStringLiteral("W");
    // Where the two italic glyphs overlap the shadow is not darker than inside one glyph.
    int darkest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::max(darkest, qAlpha(image.pixel(x, y)));
    // An exact match also rules out a shadow fainter than its setting.
    EXPECT_EQ(darkest, 100);
}

TEST_F(LabelRendererTest, TexturesAreDecodedOnceAcrossRedraws) {
    QImage tile(16, 16, QImage::Format_ARGB32);
    tile.fill(0xFF336699);
    LabelStyle s;
    s.labelText = QStringLiteral("+1");
    // Every element gets its own texture, although the picture bytes are the same.
    for (StyleElement* e : {&s.text, &s.border, &s.shadow}) {
        e->fillMode = FillMode::Texture;
        e->textureData = pngOf(tile);
    }
    for (int i = 0; i < 3; ++i) {
        // A different text in each round forces a real redraw; the same text again would be
        // answered without a pass.
        s.labelText = QString::number(i);
        render(s);
    }
    // One decoding per element; decoding anew on each of the three redraws would give nine.
    EXPECT_EQ(renderer.textureDecodes(), 3);
}

TEST_F(LabelRendererTest, GlyphLayersStayWithinTheirBudget) {
    LabelStyle s;
    s.fontSize = 300;
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    for (int i = 0; i < 60; ++i) {
        // Counts like a clock from "0:0" to "5:9"; i = 37 gives "3:7".
        s.labelText = QStringLiteral("%1:%2").arg(i / 10).arg(i % 10);
        renderer.RenderLabel(s, {}, m);
        // The cache may exceed its budget by a little, here three layers of 400 x 400 pixels at 4
        // bytes each, or 1,920,000 bytes, because layers of the pass in progress are kept.
        ASSERT_LE(renderer.layerBytes(), LabelRenderer::kLayerBudgetBytes + 3 * 4 * 400 * 400) << i;
    }
    s.labelText = QStringLiteral("5:9");
    renderer.RenderLabel(s, {}, m);
    EXPECT_EQ(renderer.layersDrawn(), 0) << "the layers of the last pass survive trimming";
}

TEST_F(LabelRendererTest, AClockKeepsItsGlyphPicturesFlatForAnHour) {
    // The clock's seconds find their digits again, while the digits of minutes and hours gone
    // by leave: what the cache holds after two minutes is what it holds after an hour.
    LabelStyle s;
    s.shadow.visible = true;
    s.border.visible = true;
    s.labelText = QStringLiteral("00:00:00");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    qint64 afterTwoMinutes = 0;
    qint64 most = 0;
    int secondsRedrawn = 0;
    for (int t = 0; t < 3600; ++t) {
        // Starts at 09:55:00, so the hour turns to 10 after 300 seconds, which brings new digits
        // at both of its places.
        s.labelText = QTime(9, 55).addSecs(t).toString(QStringLiteral("hh:mm:ss"));
        renderer.RenderLabel(s, {}, m);
        // The run starts at a full minute, so t % 10 is the last digit of the seconds. Where it is
        // not 0, no other digit has changed and all the pictures should come from the cache. The
        // first minute is left out because the cache is still filling.
        if (t >= 60 && t % 10 != 0 && renderer.layersDrawn() > 0)
            ++secondsRedrawn;
        if (t == 120)
            afterTwoMinutes = renderer.layerBytes();
        if (t > 120)
            most = std::max(most, renderer.layerBytes());
    }
    EXPECT_GT(afterTwoMinutes, 0);
    // Allows growth of five percent, written in whole numbers.
    EXPECT_LE(most, afterTwoMinutes * 21 / 20);
    // A minute whose digits are wider moves the seconds; otherwise their digits are reused.
    EXPECT_LE(secondsRedrawn, 30) << "of 3240 ticks of the seconds alone";
}

TEST_F(LabelRendererTest, AClocksSecondsFindEveryDigitAgainAfterTheFirstMinute) {
    // The program's clock in the default look: each tick after the first minute finds the
    // pictures of its seconds in the cache, however the budget of a few passes falls; a new
    // digit of the minutes or hours is one the seconds have shown, at another place.
    LabelStyle s;
    s.labelText = QStringLiteral("0:00:00");
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    // Starting at 0:20:25, the ten minutes run to 0:30:24 and so include a change of the tens of
    // the minutes, from 2 to 3.
    const QTime start(0, 20, 25);
    for (int t = 0; t < 600; ++t) {
        const QTime now = start.addSecs(t);
        s.labelText = now.toString(QStringLiteral("H:mm:ss"));
        renderer.RenderLabel(s, {}, m);
        // After 60 ticks each second from 00 to 59 has been shown once, so no picture should be
        // missing from here on.
        if (t < 60)
            continue;
        // Covers the minutes as well: a picture cached for a digit of the seconds has to serve at
        // the place of the minutes too.
        ASSERT_EQ(renderer.layersDrawn(), 0) << s.labelText.toStdString();
    }
    EXPECT_LE(renderer.layerBytes(), LabelRenderer::kLayerBudgetBytes);
}

TEST_F(LabelRendererTest, ManyNewGlyphsInOneRedrawDrawTheSameAsCachedOnes) {
    // Enough distinct glyphs that the picture cache grows while one layer is put together.
    LabelStyle s = only(true, true, true);
    s.fontSize = 20;
    s.shadow.alpha = 100;
    // 66 different characters in three layers make up to 198 pictures in a single pass.
    s.labelText =
        QStringLiteral("0123456789+-:.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QImage first = render(s).image;
    // Another text in between, or the same text again would be answered without a pass.
    LabelStyle other = s;
    // Its only glyph is also in the long text, so little is added to the cache in between.
    other.labelText = QStringLiteral("x");
    render(other);
    const QImage cached = render(s).image;
    EXPECT_GT(renderer.layersReused(), 100);
    EXPECT_EQ(renderer.layersDrawn(), 0);
    LabelRenderer fresh;
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    // The first picture was put together while the cache was still growing, the second entirely
    // from finished entries; a picture lost or moved during the growth would make them differ.
    EXPECT_EQ(pngOf(first), pngOf(cached));
    EXPECT_EQ(pngOf(first), pngOf(fresh.RenderLabel(s, {}, m).image));
}

TEST_F(LabelRendererTest, APassThatDrawsWhatTheLastDrewChangesNothing) {
    // The reading of every poll repeats the one on show; with the stale sign and with a layer
    // drawn from its whole outline (translucent shadow under overlapping glyphs) as well.
    struct Case {
        const char* what;
        RenderContext context;
    };
    RenderContext stale;
    stale.readingStale = true;
    const Case cases[] = {{"plain", {}}, {"with the stale sign", stale}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelRenderer r;
        LabelStyle s;
        s.labelText = QStringLiteral("+7°");
        const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
        // A deep copy, so that the comparison does not rest on pixels shared with the renderer's
        // own surface.
        const QImage first = r.RenderLabel(s, c.context, m).image.copy();
        const RenderedLabel again = r.RenderLabel(s, c.context, m);
        EXPECT_TRUE(again.changed.isEmpty());
        // Neither count can be negative, so a sum of zero means that no layer was drawn and none
        // looked up.
        EXPECT_EQ(r.layersDrawn() + r.layersReused(), 0) << "no glyph picture asked for";
        EXPECT_EQ(again.image, first);
        LabelRenderer fresh;
        EXPECT_EQ(again.image, fresh.RenderLabel(s, c.context, m).image);
        // The sign moved: drawn again.
        RenderContext moved = c.context;
        moved.indicatorPos = 0;
        const RenderedLabel after = r.RenderLabel(s, moved, m);
        EXPECT_EQ(after.image, fresh.RenderLabel(s, moved, m).image);
        // With no sign on show its position has no effect and the pass changes nothing; with the
        // stale sign on show something must have changed.
        EXPECT_EQ(after.changed.isEmpty(), !c.context.readingStale);
    }
}

TEST_F(LabelRendererTest, ClockSecondsRedrawOnlyTheChangedDigitsAndMatchAFreshDrawing) {
    LabelStyle s; // the default look: translucent shadow, border and fill in plain colours
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    // The steps are chosen by what they change: one digit, three digits from 9:04:59 to 9:05:00,
    // nothing at all for the repeated 9:05:01, and then one character more and one fewer. The
    // default label is right-aligned, so the added 1 appears at the left.
    const QStringList seconds = {"9:04:58", "9:04:59",  "9:05:00", "9:05:01",
                                 "9:05:01", "19:05:01", "9:05:02"};
    QImage before;
    for (const QString& text : seconds) {
        s.labelText = text;
        const RenderedLabel out = renderer.RenderLabel(s, {}, m);
        LabelRenderer fresh;
        ASSERT_EQ(out.image, fresh.RenderLabel(s, {}, m).image) << text.toStdString();
        // The first pass has no earlier picture to compare with.
        if (!before.isNull()) {
            expectSameOutsideChanged(out, before, text);
        }
        // Copied because the renderer goes on drawing on its surface in the next round.
        before = out.image.copy();
    }
    s.labelText = QStringLiteral("9:05:03");
    const QRect oneDigit = renderer.RenderLabel(s, {}, m).changed;
    EXPECT_FALSE(oneDigit.isEmpty());
    EXPECT_LT(oneDigit.width(), m.size.width() / 4) << "one digit, not the whole label";
    EXPECT_TRUE(renderer.RenderLabel(s, {}, m).changed.isEmpty()) << "the same text again";

    // The stale-reading sign on top, then off again: both passes are whole and correct.
    RenderContext stale;
    stale.readingStale = true;
    const RenderedLabel withSign = renderer.RenderLabel(s, stale, m);
    // When the sign comes on, the whole picture is reported as changed, not just the sign's
    // square.
    EXPECT_EQ(withSign.changed, withSign.image.rect());
    const RenderedLabel without = renderer.RenderLabel(s, {}, m);
    LabelRenderer fresh;
    EXPECT_EQ(without.image, fresh.RenderLabel(s, {}, m).image);
}

// Glyphs whose ink meets (the fours of ":44" under the default look, italic capitals with a
// translucent shadow) are drawn from the whole outline; a change of one of them still redraws
// that glyph's rectangle only, and the pixels are those of a fresh drawing.
TEST_F(LabelRendererTest, GlyphsSharingInkRedrawOnlyTheChangedGlyph) {
    LabelStyle clock;
    LabelStyle italic = only(false, true, true);
    italic.shadow.alpha = 100;
    italic.fontItalic = true;
    struct Case {
        const char* what;
        LabelStyle style;
        QStringList texts;
        double widest; // a change redraws at most this share of the label's width
    };
    // Every text differs from the one before in a single character, so the changed part must stay
    // narrow. The italic limit is wider because one W takes up much more of its label than a digit
    // does of a clock.
    const Case cases[] = {
        {"clock", clock, {"9:04:43", "9:04:44", "9:04:45", "9:04:44", "9:04:54", "9:04:55"}, 0.25},
        {"italic", italic, {"WWA", "WWW", "WWV", "WWW"}, 0.67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelRenderer r;
        LabelStyle s = c.style;
        s.labelText = c.texts.front();
        // Measured once for the case, so all its texts are drawn in a window of the same size.
        const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
        QImage before;
        for (const QString& text : c.texts) {
            s.labelText = text;
            const RenderedLabel out = r.RenderLabel(s, {}, m);
            LabelRenderer fresh;
            const QImage want = fresh.RenderLabel(s, {}, m).image;
            ASSERT_EQ(out.image, want) << text.toStdString();
            if (!before.isNull()) {
                EXPECT_LT(out.changed.width(), c.widest * m.size.width()) << text.toStdString();
                expectSameOutsideChanged(out, before, text);
            }
            before = out.image.copy();
        }
    }
}

// With helpers the renderer keeps the pixels of its surface for the next size of a font-size
// drag: a picture the window still holds is never drawn over, one it let go is reused, and
// closing the editor (no helpers) leaves the picture as it was.
TEST_F(LabelRendererTest, SurfaceKeptForTheNextSizeNeverDrawsOverAPictureStillHeld) {
    // Takes the place of the fixture's renderer, as this one gets helpers.
    LabelRenderer renderer;
    renderer.setPaintThreads(2);
    LabelStyle s;
    s.labelText = QStringLiteral("-12°");
    // Changes the shared style and measures through the renderer under test; the returned picture
    // shares its pixels with the surface for as long as the caller keeps it.
    auto draw = [&](float size) {
        s.fontSize = size;
        const LabelWindowMetrics m = renderer.measureWindow(s, 96);
        return renderer.RenderLabel(s, {}, m).image;
    };
    auto fresh = [&](float size) {
        // Works on a copy so that asking for the reference leaves the style under test alone.
        LabelStyle f = s;
        f.fontSize = size;
        LabelRenderer alone;
        alone.setPaintThreads(0);
        const LabelWindowMetrics m = alone.measureWindow(f, 96);
        return alone.RenderLabel(f, {}, m).image;
    };
    // Holding this picture stops its pixels from being reused. The deep copy on the next line
    // would reveal any later drawing on them.
    const QImage held = draw(150);
    const QImage copyOfHeld = held.copy();
    EXPECT_EQ(draw(149), fresh(149)) << "a picture held: new pixels";
    EXPECT_EQ(held, copyOfHeld) << "the held picture is untouched";
    // These pictures are dropped at once, so their pixels are free for the next size. The sizes go
    // down and up, and 152 exceeds all the earlier ones, so it also covers kept pixels that are
    // too few.
    for (float size : {148.f, 149.f, 147.f, 140.f, 152.f})
        EXPECT_EQ(draw(size), fresh(size)) << size;
    // Only the copy is kept, so the renderer is the sole owner of its surface when the helpers are
    // taken away.
    const QImage last = draw(146).copy();
    renderer.setPaintThreads(0);
    EXPECT_EQ(renderer.surface(), last);
    // Drawing at a new size still works after the helpers have gone.
    EXPECT_EQ(draw(145), fresh(145));
}

// The window may hand the renderer the pixels it shows from (memory the X server reads): they
// are drawn on in place, garbage and all at first, and a size they do not fit falls back to
// pixels of the renderer's own.
TEST(LabelRendererSurface, AGivenSurfaceIsDrawnOnInPlaceAndOnlyWhereItFits) {
    std::vector<QSize> asked;
    // Declared before the renderer and so destroyed after it, as the pictures point into these
    // bytes. When the outer vector grows, the inner ones are moved and their bytes stay where they
    // are.
    std::vector<std::vector<uchar>> buffers;
    bool giveWrongSize = false;
    LabelRenderer renderer;
    renderer.setPaintThreads(0);
    renderer.setSurfaceAllocator([&](QSize size) {
        asked.push_back(size);
        // One pixel too wide, so the returned image does not match the size that was asked for.
        if (giveWrongSize)
            size += QSize(1, 0);
        // Four bytes per pixel, filled with a value that would show wherever the renderer failed
        // to clear or paint.
        buffers.emplace_back(size_t(size.width()) * size_t(size.height()) * 4, uchar(0xAB));
        // A QImage made from a pointer neither copies nor owns the bytes, so drawing on it writes
        // straight into the buffer.
        return QImage(buffers.back().data(), size.width(), size.height(), size.width() * 4,
                      QImage::Format_ARGB32_Premultiplied);
    });
    LabelStyle s;
    const LabelWindowMetrics m = MeasureLabelWindow(s, 96);
    auto fresh = [&](const LabelStyle& style, const LabelWindowMetrics& metrics) {
        LabelRenderer alone;
        alone.setPaintThreads(0);
        return alone.RenderLabel(style, {}, metrics).image;
    };
    for (const char* text : {"9:05:01", "9:05:02", "9:05:12"}) {
        s.labelText = QString::fromLatin1(text);
        const QImage out = renderer.RenderLabel(s, {}, m).image;
        EXPECT_EQ(out, fresh(s, m)) << text;
        // The same address after each text shows that the picture was painted into the given
        // memory, not copied there or replaced.
        EXPECT_EQ(renderer.surface().constBits(), buffers.front().data()) << text;
    }
    // Three texts of one size ask for memory once; later passes keep drawing on the same surface.
    ASSERT_EQ(asked, std::vector<QSize>{m.size});

    giveWrongSize = true;
    s.fontSize = 90;
    const LabelWindowMetrics smaller = MeasureLabelWindow(s, 96);
    // At an equal size the renderer would have no reason to ask again, and the checks below would
    // mean nothing.
    ASSERT_NE(smaller.size, m.size);
    EXPECT_EQ(renderer.RenderLabel(s, {}, smaller).image, fresh(s, smaller));
    EXPECT_EQ(asked.back(), smaller.size);
    // The allocator was asked, but its unsuitable image was turned down and the picture lies in
    // other memory.
    EXPECT_NE(renderer.surface().constBits(), buffers.back().data());
}
