/*
 * Runs KeepOnScreenOffset over a table of screen layouts and visible rectangles. Each row is
 * checked twice: against the exact shift expected, and, where the rectangle can fit, by moving it
 * and asking whether one screen then holds all of it.
 */
#include "platform/screenfit.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QList<QRect> screens;
    // The part of the window that can be seen, in the same coordinates as the screens.
    QRect visible;
    QPoint offset;
};

// Layouts of one and two screens, and a high-density screen that shows 1600 x 900 device pixels
// as 800 x 450 (its geometry is in the scaled units, as the window system reports it).
const QRect kSingle(0, 0, 1280, 800);
const QRect kWide(0, 0, 1600, 900);
const QRect kWideWithPanel(0, 0, 1600, 870);
const QRect kLeft(0, 0, 1280, 1024);
const QRect kRight(1280, 200, 1920, 1080);
const QRect kScaled(0, 0, 800, 450);

// Shifts are written as wanted edge minus present edge. A rectangle at x 5275, 500 wide, ends at
// 5775 and must end at 1280, so it moves by 1280 - 5775 = -4495. Across the seam, x 1200 to 1500
// has 80 pixels on the left screen and 220 on the right, so it moves right by 80.
const Case kCases[] = {
    {"inside stays", {kSingle}, QRect(100, 100, 500, 150), {0, 0}},
    {"far beyond the bottom right",
     {kSingle},
     QRect(5275, 5030, 500, 150),
     {1280 - 5775, 800 - 5180}},
    {"only the transparent edge showed",
     {kWide},
     QRect(2750, 1230, 500, 150),
     {1600 - 3250, 900 - 1380}},
    {"beyond the right edge at scale 2", {kScaled}, QRect(950, 30, 250, 75), {800 - 1200, 0}},
    {"above and left", {kSingle}, QRect(-40, -10, 300, 100), {40, 10}},
    {"under the panel", {kWideWithPanel}, QRect(10, 820, 300, 100), {0, 870 - 920}},
    {"on the right screen", {kLeft, kRight}, QRect(1500, 400, 300, 100), {0, 0}},
    {"across the seam goes to the screen holding more",
     {kLeft, kRight},
     QRect(1200, 400, 300, 100),
     {1280 - 1200, 0}},
    {"in the gap above the right screen", {kLeft, kRight}, QRect(2000, 50, 300, 100), {0, 150}},
    {"far right of both", {kLeft, kRight}, QRect(4000, 600, 300, 100), {3200 - 4300, 0}},
    {"larger than the screen keeps its top-left",
     {kScaled},
     QRect(-100, -20, 1000, 500),
     {100, 20}},
    {"no screens", {}, QRect(5000, 5000, 10, 10), {0, 0}},
    {"nothing visible", {kSingle}, QRect(), {0, 0}},
};

} // namespace

TEST(KeepOnScreenOffset, BringsTheVisiblePartWholeOntoTheNearestScreen) {
    for (const Case& c : kCases) {
        const QPoint offset = KeepOnScreenOffset(c.visible, c.screens);
        EXPECT_EQ(offset, c.offset) << c.name;
        // Rows without a screen, with nothing visible or with a rectangle wider than the first
        // screen cannot meet the containment check.
        if (!c.screens.isEmpty() && !c.visible.isEmpty() &&
            c.visible.width() <= c.screens.front().width()) {
            bool onOne = false;
            for (const QRect& s : c.screens)
                onOne = onOne || s.contains(c.visible.translated(offset));
            EXPECT_TRUE(onOne) << c.name;
        }
    }
}
