/*
 * Checks where PlaceClearOf puts a 500 by 300 dialog so that it hides none of the glyphs'
 * rectangle on a 1280 by 800 screen. The rows show it going right, left, below or above, with 8
 * pixels between: glyphs from x 100, 500 wide, give 100 + 500 + 8 = 608.
 */
#include "platform/dialogplacement.h"

#include <gtest/gtest.h>

TEST(PlaceClearOf, KeepsAPlaceThatHidesNoGlyphAndMovesOneThatDoesBesideThem) {
    const QRect screen(0, 0, 1280, 800);
    const QSize dialog(500, 300);
    const struct {
        const char* name;
        QPoint wanted;
        QRect glyphs;
        QPoint expected;
    } cases[] = {
        {"beside the glyphs already", {700, 100}, {100, 100, 500, 200}, {700, 100}},
        {"just clear of their edge", {600, 0}, {100, 100, 500, 200}, {600, 0}},
        {"off the screen, and clear of them once brought on",
         {5000, -300},
         {0, 400, 300, 100},
         {5000, -300}},
        {"over them: to their right", {200, 150}, {100, 100, 500, 200}, {608, 100}},
        {"a pixel over their corner", {599, 299}, {100, 100, 500, 200}, {608, 100}},
        {"over them at the right edge: to their left",
         {800, 300},
         {700, 300, 500, 150},
         {192, 300}},
        {"centred over glyphs across the screen: below them",
         {390, 250},
         {0, 200, 1200, 150},
         {700, 358}},
        {"near the bottom, across the screen: above them",
         {390, 400},
         {0, 600, 1200, 150},
         {700, 292}},
        {"off the screen, over them once brought on", {2000, 0}, {900, 0, 300, 200}, {392, 0}},
        {"nothing to keep clear", {200, 150}, {}, {200, 150}},
    };
    for (const auto& c : cases) {
        const QPoint p = PlaceClearOf(c.wanted, dialog, c.glyphs, screen);
        EXPECT_EQ(p, c.expected) << c.name << ": " << p.x() << "," << p.y();
        // A place that is kept comes back exactly as asked, even (5000, -300), which lies off the
        // screen, so only a moved one must fit the screen and miss the glyphs.
        if (p != c.wanted) {
            EXPECT_TRUE(screen.contains(QRect(p, dialog))) << c.name;
            EXPECT_FALSE(QRect(p, dialog).intersects(c.glyphs)) << c.name;
        }
    }
}
