/*
 * Checks how a temperature becomes a tray icon and how clicks on that icon are passed on.
 * TrayDigitsImage picks a digit and a background colour by sign, DrawTrayDigits draws the text in
 * them, and IconFromSurface defines which colour of a drawn surface turns transparent;
 * TrayDigitsIcon offers the result at the size asked for. Colours are numbers with red in the
 * lowest byte, so the tests convert them with RgbFromColourRef before comparing pixels.
 * TrayClickRouter is tested apart from the drawing, with handlers that call back into it.
 */
#include "app/trayicon.h"

#include "core/programstate.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "tests/support/testapplication.h"

#include <gtest/gtest.h>

namespace {

// Each pixel falls into exactly one of the three groups, so they add up to the image's area, 256
// for a 16 by 16 icon.
struct Counts {
    int transparent = 0;
    int ofColour = 0;
    int other = 0;
};

Counts count(const QImage& img, QRgb colour) {
    Counts c;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            // Transparency is tested first, so a see-through pixel is not counted as coloured even
            // if its hidden colour matches. The colour comparison then ignores alpha.
            if (qAlpha(p) == 0)
                ++c.transparent;
            else if ((p | 0xFF000000u) == (colour | 0xFF000000u))
                ++c.ofColour;
            else
                ++c.other;
        }
    }
    return c;
}

class TrayIconTest : public ::testing::Test {
protected:
    // Fonts and painting need a running Qt application, so it has to exist before a test draws.
    void SetUp() override { widgetTestApp(); }
};

} // namespace

// The digits are drawn from the face's file without Qt's font database; they are the pixels Qt's
// own unsmoothed font draws.
TEST_F(TrayIconTest, DigitsAreThePixelsOfQtsUnsmoothedFont) {
    for (const char* text : {" 7°", "12°", "-3", "-25", "+0°", "100"})
        for (const bool bold : {false, true})
            for (const int side : {16, 22, 32, 48}) {
                SCOPED_TRACE(::testing::Message() << text << (bold ? " bold " : " ") << side);
                QImage expected(side, side, QImage::Format_RGB32);
                expected.fill(RgbFromColourRef(0xFFFFFF));
                {
                    QPainter p(&expected);
                    QFont font(QStringLiteral("Liberation Sans"));
                    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
                    // Font size and top margin grow with the icon in whole-number steps. If
                    // kTrayIconSide is 16, a side of 22 gives 242 / 16 = 15 pixels and a margin of
                    // 1, and a side of 48 gives 33 pixels and a margin of 3.
                    font.setPixelSize(std::max(1, 11 * side / kTrayIconSide));
                    font.setBold(bold);
                    font.setStyleStrategy(QFont::NoAntialias);
                    p.setFont(font);
                    p.setPen(QColor(RgbFromColourRef(255)));
                    // drawText expects the baseline, so the font's ascent is added to the top
                    // margin. The painter's block ends right after, which finishes the drawing
                    // before the surface is read.
                    p.drawText(0, std::max(1, side / kTrayIconSide) + QFontMetrics(font).ascent(),
                               QString::fromUtf8(text));
                }
                // The surface holds only red and white, so a mask colour of 0, which is black,
                // clears nothing and the expected icon stays opaque.
                EXPECT_EQ(DrawTrayDigits(QString::fromUtf8(text), 255, 0xFFFFFF, bold, false, side),
                          IconFromSurface(expected, side, side, 0));
            }
}

TEST_F(TrayIconTest, ColourRefIsRedInTheLowestByte) {
    EXPECT_EQ(RgbFromColourRef(255), qRgb(255, 0, 0));
    // 16711680 is 0xFF0000; its highest byte is blue, not red as in a QRgb value.
    EXPECT_EQ(RgbFromColourRef(16711680), qRgb(0, 0, 255));
    EXPECT_EQ(RgbFromColourRef(0x80FF40), qRgb(0x40, 0xFF, 0x80));
}

TEST_F(TrayIconTest, TransparentBackgroundLeavesOnlyTheDigits) {
    const QImage icon = DrawTrayDigits(QStringLiteral(" 7°"), 255, 16776960, false, true);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    const Counts c = count(icon, RgbFromColourRef(255));
    EXPECT_GT(c.ofColour, 5);      // the red digit and unit
    EXPECT_GT(c.transparent, 150); // the cyan background is gone
    // No pixel has a third colour, which shows that the digits have hard edges without blending.
    EXPECT_EQ(c.other, 0);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(qAlpha(icon.pixel(x, 0)), 0) << "row 0 is background";
}

TEST_F(TrayIconTest, PaintedBackgroundAndBlackDigitsBecomeSeeThrough) {
    const QImage painted = DrawTrayDigits(QStringLiteral("12°"), 255, 16776960, false, false);
    const Counts c = count(painted, RgbFromColourRef(16776960));
    EXPECT_EQ(c.transparent, 0);
    EXPECT_GT(c.ofColour, 150);
    // With black digits on a painted background the digits themselves are the holes.
    const QImage black = DrawTrayDigits(QStringLiteral("12°"), 0, 16776960, false, false);
    const Counts b = count(black, RgbFromColourRef(16776960));
    EXPECT_GT(b.transparent, 5);
    // 256 is the whole icon, so apart from the holes only background is left.
    EXPECT_EQ(b.transparent + b.ofColour, 256);
}

TEST_F(TrayIconTest, BoldTwoDigitsAreWiderThanPlain) {
    const Counts plain = count(DrawTrayDigits(QStringLiteral("25"), 255, 0xFFFFFF, false, true),
                               RgbFromColourRef(255));
    const Counts bold = count(DrawTrayDigits(QStringLiteral("25"), 255, 0xFFFFFF, true, true),
                              RgbFromColourRef(255));
    // Compares the number of red pixels, not the width of the drawing.
    EXPECT_GT(bold.ofColour, plain.ofColour);
}

TEST_F(TrayIconTest, SignChoosesTheColours) {
    TraySettings tray;
    // With a painted background the corner pixel shows the background colour, which the checks
    // below read at (0, 0).
    tray.transparent = false;
    const QImage warm = TrayDigitsImage(6.5, tray);
    const QImage cold = TrayDigitsImage(-12.4, tray);
    const QImage zero = TrayDigitsImage(0, tray);
    EXPECT_EQ(warm.pixel(0, 0) | 0xFF000000u, RgbFromColourRef(tray.colours[1]));
    // Zero belongs to the warm side: colours 0 and 1 are its digits and background, while 2 and 3
    // serve temperatures below zero.
    EXPECT_EQ(zero.pixel(0, 0) | 0xFF000000u, RgbFromColourRef(tray.colours[1]));
    EXPECT_EQ(cold.pixel(0, 0) | 0xFF000000u, RgbFromColourRef(tray.colours[3]));
    EXPECT_GT(count(cold, RgbFromColourRef(tray.colours[2])).ofColour, 5);
    EXPECT_GT(count(warm, RgbFromColourRef(tray.colours[0])).ofColour, 5);
}

TEST_F(TrayIconTest, IconFromSurfaceMaskRule) {
    QImage surface(4, 2, QImage::Format_RGB32);
    surface.fill(qRgb(1, 2, 3));
    surface.setPixel(1, 1, qRgb(0, 0, 0));
    surface.setPixel(2, 1, qRgb(9, 9, 9));
    // A mask of -1 takes the colour of the top left pixel, so the (1, 2, 3) fill becomes
    // transparent and the black and grey pixels stay. The call with 0 reverses this for black:
    // only the pixel at (1, 1) disappears.
    const QImage byCorner = IconFromSurface(surface, 4, 2, -1);
    EXPECT_EQ(qAlpha(byCorner.pixel(0, 0)), 0);
    EXPECT_EQ(byCorner.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(byCorner.pixel(2, 1), qRgb(9, 9, 9));
    const QImage byBlack = IconFromSurface(surface, 4, 2, 0);
    EXPECT_EQ(qAlpha(byBlack.pixel(1, 1)), 0);
    EXPECT_EQ(byBlack.pixel(0, 0), qRgb(1, 2, 3));
}

TEST_F(TrayIconTest, ClickThatArrivesWhileTheMenuIsOpenIsDropped) {
    int shows = 0;
    int menus = 0;
    // The menu handler needs the router, which does not exist yet when the handler is written. The
    // pointer is filled in before the first event, so it is set by the time the handler runs.
    TrayClickRouter* router = nullptr;
    TrayClickRouter r([&] { ++shows; },
                      [&](int m) {
                          ++menus;
                          EXPECT_EQ(m, 3);
                          router->leftPressed(); // re-entrant, e.g. while the menu is shown
                          router->menuRequested(0);
                      });
    router = &r;
    r.menuRequested(3);
    // Both calls made inside the handler are dropped and not kept for later: one menu, no show. A
    // nested menu would also have failed the check for 3, as it passes 0.
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(r.busy());
    // The router must accept clicks again once the menu handler has returned.
    r.leftPressed();
    EXPECT_EQ(shows, 1);
}

TEST(TrayDigitsIcon, DrawsItsDigitsAtTheSizeTheTrayAsksFor) {
    widgetTestApp();
    TraySettings tray;
    const QIcon icon = TrayDigitsIcon(6.5, tray);
    // Counts fully opaque pixels and grows the bounds around them. That measures the digits only
    // while the background is transparent.
    auto digitPixels = [](const QImage& image, QRect* bounds) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ++n;
                    *bounds = bounds->united(QRect(x, y, 1, 1));
                }
        return n;
    };
    QRect small, large;
    const QImage at16 = icon.pixmap(16, 16).toImage();
    const QImage at32 = icon.pixmap(32, 32).toImage();
    ASSERT_EQ(at32.size(), QSize(32, 32));
    // Image comparison also looks at the pixel format, and a pixmap may hand back another one,
    // hence the conversion.
    EXPECT_EQ(at16.convertToFormat(QImage::Format_ARGB32), TrayDigitsImage(6.5, tray))
        << "the 16-pixel icon is the one of the record";
    const int n16 = digitPixels(at16, &small);
    const int n32 = digitPixels(at32, &large);
    // Drawn anew, not blown up: about four times the ink, with strokes of single pixels too.
    EXPECT_GT(n32, 2 * n16);
    EXPECT_NE(at32, at16.scaled(32, 32));
    // The degree ring stays inside the icon.
    EXPECT_LT(large.right(), 32);
    // The ink has to reach well into the right half, so digits left at their 16-pixel size in a
    // corner would fail.
    EXPECT_GE(large.right(), 20);
    EXPECT_GE(large.top(), 2) << "the top rows stay background";
}
