/*
 * Checks AlphaCells, which tracks the grid cells of a picture that hold sufficiently opaque
 * pixels. The tests set single pixels on a transparent image, size the grid with reset, and pass
 * update the rectangle that changed. They then compare its answer, whether the set of cells
 * changed, and the resulting region with cells worked out by hand. Further tests cover growing,
 * where cells are never given up, deriving a coarse grid from a fine one, and scaled regions.
 */
#include "app/alphacells.h"

#include <gtest/gtest.h>

namespace {
// The fill is needed because a new QImage has uninitialised pixels, which could count as occupied.
QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}
} // namespace

TEST(AlphaCells, OccupiedCellsAreThoseHoldingAPixelAtOrAboveTheThreshold) {
    struct Case {
        QPoint pixel;
        QRgb colour;
        int minAlpha;
        QRegion expected;
    };
    // With cells of 4, pixel (5, 6) falls in the cell at (4, 4). Alpha 0x40 against a threshold of
    // 0x41 leaves no cell, so update must answer false there; equal alpha counts.
    const Case cases[] = {
        {{0, 0}, 0xFF000000u, 1, QRegion(0, 0, 4, 4)},
        {{5, 6}, 0x01010101u, 1, QRegion(4, 4, 4, 4)},
        {{5, 6}, 0x40404040u, 0x41, QRegion()},
        {{5, 6}, 0x41414141u, 0x41, QRegion(4, 4, 4, 4)},
        // A cell at the picture's edge is a whole cell.
        {{9, 9}, 0xFFFFFFFFu, 1, QRegion(8, 8, 4, 4)},
    };
    for (const Case& c : cases) {
        QImage image = blank(10, 10);
        image.setPixel(c.pixel, c.colour);
        AlphaCells cells;
        cells.reset(image.size(), 4);
        EXPECT_EQ(cells.update(image, image.rect(), c.minAlpha), !c.expected.isEmpty());
        EXPECT_EQ(cells.region(), c.expected) << c.pixel.x() << "," << c.pixel.y();
    }
}

TEST(AlphaCells, ChangesAreNoticedOnlyWhenTheSetOfCellsChanges) {
    QImage image = blank(40, 20);
    AlphaCells cells;
    cells.reset(image.size(), 4);
    image.setPixel(10, 10, 0xFF000000u);
    EXPECT_TRUE(cells.update(image, QRect(10, 10, 1, 1)));
    // Another pixel of the same cell, the first one gone: the same cells.
    image.setPixel(10, 10, 0);
    image.setPixel(9, 8, 0xFF102030u);
    // The rectangle covers columns 9 to 10 and rows 8 to 10, and so both the erased pixel and the
    // new one.
    EXPECT_FALSE(cells.update(image, QRect(9, 8, 2, 3)));
    EXPECT_EQ(cells.region(), QRegion(8, 8, 4, 4));
    // The changed rectangle only touches the cell: all of the cell's pixels are looked at.
    image.setPixel(9, 8, 0);
    EXPECT_TRUE(cells.update(image, QRect(11, 11, 1, 1)));
    EXPECT_TRUE(cells.region().isEmpty());
    // Pixels outside the cells the rectangle touches are not looked at.
    image.setPixel(30, 2, 0xFF000000u);
    EXPECT_FALSE(cells.update(image, QRect(0, 0, 8, 8)));
    EXPECT_TRUE(cells.update(image, QRect(28, 0, 4, 4)));
    // Columns 29 to 33 touch the cells starting at 28 and 32, which makes a width of 8.
    EXPECT_EQ(cells.cellsAround(QRect(29, 1, 5, 1)), QRect(28, 0, 8, 4));
    EXPECT_EQ(cells.cellsAround(QRect(38, 18, 9, 9)), QRect(36, 16, 4, 4)) << "cut to the picture";
}

TEST(AlphaCells, GrowingCellsStayOccupied) {
    QImage image = blank(32, 32);
    AlphaCells cells;
    cells.reset(image.size(), 16);
    image.setPixel(3, 3, 0xFF000000u);
    EXPECT_TRUE(cells.update(image, image.rect(), 1, true));
    image.setPixel(3, 3, 0);
    image.setPixel(20, 20, 0xFF000000u);
    // The last argument turns growing on: the cell at (0, 0) has lost its pixel but stays, and the
    // change reported is the new cell at (16, 16).
    EXPECT_TRUE(cells.update(image, image.rect(), 1, true));
    EXPECT_EQ(cells.region(), QRegion(0, 0, 16, 16).united(QRegion(16, 16, 16, 16)));
    EXPECT_FALSE(cells.update(image, image.rect(), 1, true));
}

TEST(AlphaCells, CoarseCellsGrowFromFineOnesAsFromThePixels) {
    QImage image = blank(40, 40);
    AlphaCells fine, coarse, direct;
    fine.reset(image.size(), 4);
    coarse.reset(image.size(), 16);
    direct.reset(image.size(), 16);
    // Each pixel lands in another cell of 16: (0, 0), (16, 0), (32, 32) and (16, 16). The image is
    // cleared between them, so the fine grid holds just the latest pixel while the two coarse ones
    // accumulate.
    const QPoint pixels[] = {{3, 3}, {17, 2}, {38, 39}, {20, 20}};
    for (const QPoint& p : pixels) {
        image.fill(Qt::transparent);
        image.setPixel(p, 0x80000000u);
        const QRect changed = image.rect();
        fine.update(image, changed);
        EXPECT_EQ(coarse.growFrom(fine, changed), direct.update(image, changed, 1, true));
        EXPECT_EQ(coarse.region(), direct.region()) << p.x() << "," << p.y();
    }
    EXPECT_FALSE(coarse.growFrom(fine, QRect(20, 20, 1, 1))) << "already occupied";
}

TEST(AlphaCells, RowsOfEqualCellsMergeAndAScaleGivesLargerUnits) {
    QImage image = blank(24, 16);
    // An L: two rows of cells with the same run, then one wider.
    for (int y = 0; y < 8; ++y)
        image.setPixel(5, y, 0xFF000000u);
    for (int x = 4; x < 20; ++x)
        image.setPixel(x, 9, 0xFF000000u);
    AlphaCells cells;
    cells.reset(image.size(), 4);
    cells.update(image, image.rect());
    const QRegion region = cells.region();
    EXPECT_EQ(region, QRegion(4, 0, 4, 8).united(QRegion(4, 8, 16, 4)));
    // Three rows of cells are occupied, but the first two share the run from 4 to 7 and merge into
    // one rectangle.
    EXPECT_EQ(region.rectCount(), 2);
    // A scale of 2 halves the coordinates: (4, 8, 16, 4) becomes (2, 4, 8, 2).
    EXPECT_EQ(cells.region(2), QRegion(2, 0, 2, 4).united(QRegion(2, 4, 8, 2)));
    EXPECT_EQ(cells.region(3), region) << "a scale that does not divide the cell is ignored";
}
